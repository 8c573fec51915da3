// The compile run: pick the folder, read its DDS files, write the pack, hand
// over the user's script.
#include <algorithm>
#include <string>
#include <vector>

#include "compile.h"
#include "file_ops.h"
#include "ordered_work.h"
#include "platform.h"
#include "text.h"
#include "texture_intake.h"
#include "texture_pack.h"
#include "texture_pack_format.h"

namespace {

const char kFolderQuestion[] = "Select folder with textures to compile.";
// Every entry is listed and the texture files picked by their extension
// (isTextureFileName): .dds and the pictures.
const char kEveryEntry[] = "*";

// Checks one file's intake, logs what the run says about it and keeps it as
// a new entry; true when it entered the pack.
bool enterTexture(TexturePack& pack, const std::string& path, TextureIntake& intake) {
    if (intake.notRegular) {
        pack.logLine(notRegularFileMessage(fileNameOf(path)));
        return false;
    }
    // A name the pack cannot carry is refused whatever the file holds.
    const std::string nameProblem = textureNameProblem(textureNameOf(path));
    if (!nameProblem.empty()) {
        pack.logLine(LogSeverity::error, nameProblem + ": " + printableText(fileNameOf(path)));
        return false;
    }
    if (intake.isPicture) {
        const PictureIntake& picture = intake.picture;
        if (!picture.accepted) {
            pack.logLine(picture.refusal);
            if (pack.explainRefusals && !picture.found.text.empty()) pack.logLine(picture.found);
            if (pack.explainRefusals && !picture.hint.text.empty()) pack.logLine(picture.hint);
            return false;
        }
        if (!picture.note.text.empty()) pack.logLine(picture.note);
        return pack.addTexture(path, picture.texture.image, std::move(intake.picture.texture.pixelData));
    }
    if (!pack.checkDdsFile(path, intake.read, intake.dds)) return false;
    return pack.addDdsBytes(path, std::move(intake.dds));
}

CompileSummary stoppedRun(TexturePack& pack, CompileSummary& result, const std::string& outputPath) {
    pack.logLine(LogSeverity::warning, "Stopped: nothing written, " + printableText(outputPath) + " left as it was.");
    result.stopped = true;
    return result;
}

}  // namespace

std::vector<std::string> texturesLeftOut(const CompileSummary& summary, const TexturePack& pack) {
    std::vector<std::string> names;
    for (const std::string& file : summary.rejectedFiles) {
        const std::string name = textureNameOf(file);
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
    std::string line = "Summary: " + std::to_string(summary.filesAccepted) + " accepted, " +
                       std::to_string(rejected) + " rejected, ";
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

bool TexturePack::compileFolder() { return compileFolder(windowCompileOptions()); }

bool TexturePack::compileFolder(const CompileOptions& options, CompileSummary* summary) {
    const CompileSummary result = compileTextureFolder(*this, options);
    if (summary) *summary = result;
    return result.completed;
}

CompileSummary compileTextureFolder(TexturePack& pack, const CompileOptions& options) {
    CompileSummary result;
    pack.clear();
    pack.explainRefusals = options.explainRefusals;

    std::string folder;
    if (pathExists(options.textureFolder) && !isDirectory(options.textureFolder)) {
        pack.logLine(LogSeverity::error, "Not a folder: " + printableText(options.textureFolder));
        return result;
    }
    if (pathExists(options.textureFolder)) {
        folder = options.textureFolder;
        if (folder.back() != kPathSeparator) folder += kPathSeparator;
    } else if (options.askWhenFolderMissing) {
        folder = browseForFolder(nullptr, kFolderQuestion, 0);
    } else {
        // A name the system would take for another is said as such.
        const std::string problem = pathNameProblem(options.textureFolder);
        pack.logLine(LogSeverity::error, (problem.empty() ? "Folder not found: " : "Folder can't be used (" + printableText(problem) + "): ") +
                                             printableText(options.textureFolder));
        return result;
    }
    if (folder.empty()) return result;  // the user cancelled: nothing to say

    std::vector<DirEntry> matches;
    if (!listDirectory(folder, kEveryEntry, matches)) {
        pack.logLine(LogSeverity::warning, "No files found.");
        return result;
    }
    // One order on every platform, the one a Windows folder listing has, so
    // the log and which of two clashing names comes first never differ.
    std::sort(matches.begin(), matches.end(), [](const DirEntry& a, const DirEntry& b) {
        const std::string upperA = toUpperAscii(a.name), upperB = toUpperAscii(b.name);
        return upperA != upperB ? upperA < upperB : a.name < b.name;
    });
    // Every file is accounted for: a texture file is read, anything else is
    // named with what to do about it, in the same order, so a picture
    // saved as WebP never goes missing without a word. Hidden files (the
    // system's own) and subfolders are passed over.
    std::vector<std::string> files;
    std::vector<bool> isTexture;
    size_t textureFiles = 0;
    for (const DirEntry& match : matches) {
        if (match.isDirectory || match.isHidden) continue;
        files.push_back(folder + match.name);
        isTexture.push_back(isTextureFileName(match.name));
        if (isTexture.back()) ++textureFiles;
    }
    if (textureFiles == 0) {
        // Pictures the run cannot read still count as rejected files.
        for (const std::string& file : files) {
            const LogLine line = leftOutLine(fileNameOf(file));
            pack.logLine(line);
            if (line.severity == LogSeverity::error) {
                ++result.filesFound;
                result.rejectedFiles.push_back(fileNameOf(file));
            }
        }
        // Pictures named as rejected above are files found; the summary says the rest.
        if (result.filesFound == 0) pack.logLine(LogSeverity::warning, "No files found.");
        return result;
    }

    // Worker threads read the files and turn pictures into DDS, a few files
    // ahead; each file is checked, logged and kept here, in the folder's
    // order, so the log and the pack are the same for any number of threads.
    // No block is compressed before every file is in: each block ends with
    // its texture's record, whose offsets depend on every texture, and
    // compressing beginnings early cost more in memory and page faults than
    // it gained once reading itself ran on every core.
    runInOrder<TextureIntake>(
        files.size(), workerThreads(pack.compressThreads),
        [&](size_t i, TextureIntake& intake) {
            if (isTexture[i]) intake = takeInTextureFile(files[i], options.pictures);
        },
        [&](size_t i, TextureIntake& intake) {
            if (pack.stopNow()) return false;
            if (!isTexture[i]) {
                const LogLine line = leftOutLine(fileNameOf(files[i]));
                pack.logLine(line);
                if (line.severity != LogSeverity::error) return true;
                ++result.filesFound;
            } else {
                ++result.filesFound;
                if (enterTexture(pack, files[i], intake)) {
                    ++result.filesAccepted;
                    return true;
                }
            }
            result.rejectedFiles.push_back(fileNameOf(files[i]));
            return true;
        },
        pack.whileWaiting);

    if (pack.stopNow()) return stoppedRun(pack, result, options.outputPath);
    if (!options.keepGoing && result.filesAccepted < result.filesFound) {
        // The old pack stays as it was: a pack missing textures would send
        // the game looking for them.
        result.withheld = true;
        result.completed = true;
        return result;
    }

    result.saved = pack.save(options.outputPath);
    if (!result.saved && pack.stopNow()) return stoppedRun(pack, result, options.outputPath);
    if (result.saved) result.bytesWritten = fileSize(options.outputPath);
    if (result.saved && !options.scriptPath.empty() && fileExists(options.scriptPath)) {
        if (options.sleep)
            options.sleep(options.scriptDelayMilliseconds);
        else if (options.scriptDelayMilliseconds)
            sleepMilliseconds(options.scriptDelayMilliseconds);
        pack.logLine(LogSeverity::info, "Executed " + printableText(fileNameOf(options.scriptPath)));
        if (options.runScript) {
            if (!options.runScript(options.scriptPath, options.scriptWorkingFolder)) {
                pack.logLine(LogSeverity::error, "Script failed: " + printableText(options.scriptPath));
                result.scriptFailed = true;
            }
        } else {
            // The window's way: the shell's open action, neither awaited nor checked.
            shellOpen(nullptr, options.scriptPath, options.scriptWorkingFolder);
        }
    }
    result.completed = true;
    return result;
}
