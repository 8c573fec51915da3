// The compile run: pick the folder, read its texture files, write the pack,
// hand over the user's script.
#include "compile.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dds_reader.h"
#include "file_ops.h"
#include "ordered_work.h"
#include "platform.h"
#include "text.h"
#include "texture_intake.h"
#include "write_pack.h"

namespace {

const char kFolderQuestion[] = "Select folder with textures to compile.";
// Every entry is listed and the texture files picked by their extension
// (isTextureFileName): .dds and the pictures.
const char kEveryEntry[] = "*";

// A refusal as the run says it: with what was found and what to do, or its
// first line alone.
Status sayRefusal(const RunHooks& run, Problem problem, bool explain, const std::string& path) {
    if (!explain) problem.text = problem.text.substr(0, problem.text.find('\n'));
    problem.path = fileNameOf(path);
    run.say(problem);
    return problem;
}

// What admitting a texture came to, said.
Status admitted(const TexturePack& pack, const std::string& path, const Status& admission, bool explain,
                const RunHooks& run) {
    if (!admission) return sayRefusal(run, admission.problem, explain, path);
    for (const LogLine& line : admittedLines(pack.entries.back())) run.say(line);
    return {};
}

// Checks one file's intake, says what the run says about it and keeps it as
// a new entry; the refusal when it did not enter the pack.
Status enterTexture(TexturePack& pack, const std::string& path, TextureIntake& intake, bool explain,
                    const RunHooks& run) {
    if (intake.notRegular) return sayRefusal(run, notRegularFileProblem(fileNameOf(path)), explain, path);
    // A name the pack cannot carry is refused whatever the file holds.
    const std::string nameProblem = textureNameProblem(textureNameOf(path));
    if (!nameProblem.empty())
        return sayRefusal(
            run,
            Problem{Severity::error, ProblemCode::refused, nameProblem + ": " + printableText(fileNameOf(path)), ""},
            explain, path);
    if (intake.isPicture) {
        PictureIntake& picture = intake.picture;
        if (!picture.accepted) return sayRefusal(run, picture.refusal, explain, path);
        if (!picture.note.text.empty()) run.say(picture.note);
        return admitted(pack, path, pack.admit(path, picture.texture.image, std::move(picture.texture.pixelData)),
                        explain, run);
    }
    const Status checked = checkDdsFile(path, intake.dds, explain);
    if (!checked) return sayRefusal(run, checked.problem, explain, path);
    return admitted(pack, path, admitDdsBytes(pack, path, std::move(intake.dds.value)), explain, run);
}

CompileSummary stoppedRun(const RunHooks& run, CompileSummary& result, const std::string& outputPath) {
    run.say(Severity::warning, "Stopped: nothing written, " + printableText(outputPath) + " left as it was.");
    result.stopped = true;
    return result;
}

// The folder of the run, ending in a separator; "" when there is none (said,
// unless the user cancelled the question).
std::string textureFolderOf(const CompileOptions& options, const RunHooks& run) {
    if (pathExists(options.textureFolder) && !isDirectory(options.textureFolder)) {
        run.say(Severity::error, "Not a folder: " + printableText(options.textureFolder));
        return "";
    }
    if (pathExists(options.textureFolder)) {
        std::string folder = options.textureFolder;
        if (folder.back() != kPathSeparator) folder += kPathSeparator;
        return folder;
    }
    if (options.askWhenFolderMissing) return browseForFolder(nullptr, kFolderQuestion, 0);
    // A name the system would take for another is said as such.
    const std::string problem = pathNameProblem(options.textureFolder);
    run.say(Severity::error,
            (problem.empty() ? "Folder not found: " : "Folder can't be used (" + printableText(problem) + "): ") +
                printableText(options.textureFolder));
    return "";
}

// The files of a folder, in one order on every platform.
struct FolderFiles {
    std::vector<std::string> paths;
    std::vector<bool> isTexture;
    size_t textureFiles = 0;
};

FolderFiles filesOf(const std::string& folder, std::vector<DirEntry> matches) {
    // The order a Windows folder listing has, so the log and which of two
    // clashing names comes first never differ.
    std::sort(matches.begin(), matches.end(), [](const DirEntry& a, const DirEntry& b) {
        const std::string upperA = toUpperAscii(a.name), upperB = toUpperAscii(b.name);
        return upperA != upperB ? upperA < upperB : a.name < b.name;
    });
    // Every file is accounted for: a texture file is read, anything else is
    // named with what to do about it, in the same order, so a picture
    // saved as WebP never goes missing without a word. Hidden files (the
    // system's own) and subfolders are passed over.
    FolderFiles files;
    for (const DirEntry& match : matches) {
        if (match.isDirectory || match.isHidden) continue;
        files.paths.push_back(folder + match.name);
        files.isTexture.push_back(isTextureFileName(match.name));
        if (files.isTexture.back()) ++files.textureFiles;
    }
    return files;
}

// A file that is no texture file: said, and counted as rejected when it is
// a picture texforge does not read.
void leaveOut(const std::string& path, CompileSummary& result, const RunHooks& run) {
    const LogLine line = leftOutLine(fileNameOf(path));
    run.say(line);
    if (line.severity != Severity::error) return;
    ++result.filesFound;
    result.rejected.push_back(Problem{line.severity, ProblemCode::unsupported, line.text, fileNameOf(path)});
}

// Worker threads read the files and turn pictures into DDS, a few files
// ahead; each file is checked, said and kept here, in the folder's order, so
// the log and the pack are the same for any number of threads. No block is
// compressed before every file is in: each block ends with its texture's
// record, whose offsets depend on every texture, and compressing beginnings
// early cost more in memory and page faults than it gained once reading
// itself ran on every core.
void takeInFiles(TexturePack& pack, const FolderFiles& files, const CompileOptions& options, const RunHooks& run,
                 CompileSummary& result) {
    runInOrder<TextureIntake>(
        files.paths.size(), workerThreads(run.threads),
        [&](size_t i, TextureIntake& intake) {
            if (files.isTexture[i]) intake = takeInTextureFile(files.paths[i], options.pictures);
        },
        [&](size_t i, TextureIntake& intake) {
            if (run.stopNow()) return false;
            if (!files.isTexture[i]) {
                leaveOut(files.paths[i], result, run);
                return true;
            }
            ++result.filesFound;
            const Status entered = enterTexture(pack, files.paths[i], intake, options.explainRefusals, run);
            if (entered)
                ++result.filesAccepted;
            else
                result.rejected.push_back(entered.problem);
            return true;
        },
        run.whileWaiting);
}

// After a pack was written: the user's script, when there is one.
void runScript(const CompileOptions& options, const RunHooks& run, CompileSummary& result) {
    if (options.scriptPath.empty() || !fileExists(options.scriptPath)) return;
    if (options.sleep)
        options.sleep(options.scriptDelayMilliseconds);
    else if (options.scriptDelayMilliseconds)
        sleepMilliseconds(options.scriptDelayMilliseconds);
    run.say(Severity::note, "Executed " + printableText(fileNameOf(options.scriptPath)));
    if (!options.runScript) {
        // The window's way: the shell's open action, neither awaited nor checked.
        shellOpen(nullptr, options.scriptPath, options.scriptWorkingFolder);
    } else if (!options.runScript(options.scriptPath, options.scriptWorkingFolder)) {
        run.say(Severity::error, "Script failed: " + printableText(options.scriptPath));
        result.scriptFailed = true;
    }
}

}  // namespace

std::vector<std::string> texturesLeftOut(const CompileSummary& summary, const TexturePack& pack) {
    std::vector<std::string> names;
    for (const Problem& rejection : summary.rejected) {
        const std::string name = textureNameOf(rejection.path);
        // A refused second file of a name already in the pack leaves no
        // texture out.
        const bool inPack = std::any_of(pack.entries.begin(), pack.entries.end(), [&](const TextureEntry& entry) {
            return toUpperAscii(storedName(entry.textureInfo)) == toUpperAscii(name);
        });
        if (!inPack && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

std::string summaryLine(const CompileSummary& summary, const std::string& outputPath) {
    const size_t rejected = summary.filesFound - summary.filesAccepted;
    std::string line =
        "Summary: " + std::to_string(summary.filesAccepted) + " accepted, " + std::to_string(rejected) + " rejected, ";
    if (summary.saved)
        return line + std::to_string(summary.bytesWritten) + " bytes written to " + printableText(outputPath);
    if (summary.withheld) return line + "nothing written: a rejected file would leave the pack incomplete";
    return line + "nothing written";
}

CompileOptions windowCompileOptions() {
    const std::string program = programFolder();
    CompileOptions options;
    // programFolder() ends in a separator, so this path holds a doubled one;
    // the file system accepts it and it stays in every path built from it.
    options.textureFolder = program + nativePath("\\textures");
    options.askWhenFolderMissing = true;
    options.outputPath = program + "textures.bin";
    options.scriptPath = program + "tc.cmd";
    options.scriptWorkingFolder = program;
    options.keepGoing = true;
    options.explainRefusals = true;
    return options;
}

CompileSummary compileTextureFolder(TexturePack& pack, const CompileOptions& options, const RunHooks& run) {
    CompileSummary result;
    pack = TexturePack();
    const std::string folder = textureFolderOf(options, run);
    if (folder.empty()) return result;  // said, or the user cancelled: nothing to say

    std::vector<DirEntry> matches;
    if (!listDirectory(folder, kEveryEntry, matches)) {
        run.say(Severity::warning, "No files found.");
        return result;
    }
    const FolderFiles files = filesOf(folder, std::move(matches));
    if (files.textureFiles == 0) {
        // Pictures the run cannot read still count as rejected files.
        for (const std::string& path : files.paths) leaveOut(path, result, run);
        // Pictures named as rejected above are files found; the summary says the rest.
        if (result.filesFound == 0) run.say(Severity::warning, "No files found.");
        return result;
    }

    takeInFiles(pack, files, options, run, result);
    if (run.stopNow()) return stoppedRun(run, result, options.outputPath);
    if (!options.keepGoing && result.filesAccepted < result.filesFound) {
        // The old pack stays as it was: a pack missing textures would send
        // the game looking for them.
        result.withheld = true;
        result.completed = true;
        return result;
    }

    const Result<uint64_t> saved = savePack(pack, options.outputPath, run);
    result.saved = saved.ok();
    if (!result.saved && (saved.problem.code == ProblemCode::cancelled || run.stopNow()))
        return stoppedRun(run, result, options.outputPath);
    if (result.saved) {
        result.bytesWritten = saved.value;
        runScript(options, run, result);
    }
    result.completed = true;
    return result;
}
