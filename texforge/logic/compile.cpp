// The compile run: pick the folder, read its DDS files, write the pack, hand
// over the user's script.
#include <algorithm>
#include <string>
#include <vector>

#include "file_ops.h"
#include "ordered_work.h"
#include "platform.h"
#include "text.h"
#include "texture_intake.h"
#include "texture_pack.h"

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
    if (intake.isPicture) {
        const PictureIntake& picture = intake.picture;
        if (!picture.accepted) {
            pack.logLine(picture.refusal);
            if (pack.explainRefusals && !picture.found.text.empty()) pack.logLine(picture.found);
            return false;
        }
        if (!picture.note.text.empty()) pack.logLine(picture.note);
    } else if (!pack.checkDdsFile(path, intake.read, intake.dds)) {
        return false;
    }
    return pack.addDdsBytes(path, std::move(intake.dds));
}

}  // namespace

std::string summaryLine(const CompileSummary& summary, const std::string& outputPath) {
    const size_t rejected = summary.filesFound - summary.filesAccepted;
    std::string line = "Summary: " + std::to_string(summary.filesAccepted) + " accepted, " +
                       std::to_string(rejected) + " rejected, ";
    if (summary.saved) return line + std::to_string(summary.bytesWritten) + " bytes written to " + outputPath;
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
    return options;
}

bool TexturePack::compileFolder() { return compileFolder(windowCompileOptions()); }

bool TexturePack::compileFolder(const CompileOptions& options, CompileSummary* summary) {
    CompileSummary ignored;
    CompileSummary& result = summary ? *summary : ignored;
    result = CompileSummary();

    clear();
    explainRefusals = options.explainRefusals;

    std::string folder;
    if (pathExists(options.textureFolder) && !isDirectory(options.textureFolder)) {
        logLine(LogSeverity::error, "Not a folder: " + options.textureFolder);
        return false;
    }
    if (pathExists(options.textureFolder)) {
        folder = options.textureFolder;
        if (folder.back() != kPathSeparator) folder += kPathSeparator;
    } else if (options.askWhenFolderMissing) {
        folder = browseForFolder(nullptr, kFolderQuestion, 0);
    } else {
        logLine(LogSeverity::error, "Folder not found: " + options.textureFolder);
        return false;
    }
    if (folder.empty()) return false;  // the user cancelled: nothing to say

    std::vector<DirEntry> matches;
    if (!listDirectory(folder, kEveryEntry, matches)) {
        logLine(LogSeverity::warning, "No files found.");
        return false;
    }
    // One order on every platform, the one a Windows folder listing has, so
    // the log and which of two clashing names comes first never differ.
    std::sort(matches.begin(), matches.end(), [](const DirEntry& a, const DirEntry& b) {
        const std::string upperA = toUpperAscii(a.name), upperB = toUpperAscii(b.name);
        return upperA != upperB ? upperA < upperB : a.name < b.name;
    });
    std::vector<std::string> files;
    for (const DirEntry& match : matches)
        if (!match.isDirectory && !match.isHidden && isTextureFileName(match.name)) files.push_back(folder + match.name);
    if (files.empty()) {
        logLine(LogSeverity::warning, "No files found.");
        return false;
    }
    result.filesFound = files.size();

    // Worker threads read the files and turn pictures into DDS, a few files
    // ahead; each file is checked, logged and kept here, in the folder's
    // order, so the log and the pack are the same for any number of threads.
    // No block is compressed before every file is in: each block ends with
    // its texture's record, whose offsets depend on every texture, and
    // compressing beginnings early cost more in memory and page faults than
    // it gained once reading itself ran on every core.
    runInOrder<TextureIntake>(
        files.size(), workerThreads(compressThreads),
        [&](size_t i, TextureIntake& intake) { intake = takeInTextureFile(files[i], options.pictures); },
        [&](size_t i, TextureIntake& intake) {
            if (enterTexture(*this, files[i], intake)) ++result.filesAccepted;
            return true;
        },
        whileWaiting);

    if (!options.keepGoing && result.filesAccepted < result.filesFound) {
        // The old pack stays as it was: a pack missing textures would send
        // the game looking for them.
        result.withheld = true;
        return true;
    }

    result.saved = save(options.outputPath);
    if (result.saved) result.bytesWritten = fileSize(options.outputPath);
    if (result.saved && !options.scriptPath.empty() && fileExists(options.scriptPath)) {
        if (options.sleep)
            options.sleep(options.scriptDelayMilliseconds);
        else if (options.scriptDelayMilliseconds)
            sleepMilliseconds(options.scriptDelayMilliseconds);
        logLine(LogSeverity::info, "Executed " + fileNameOf(options.scriptPath));
        if (options.runScript) {
            if (!options.runScript(options.scriptPath, options.scriptWorkingFolder)) {
                logLine(LogSeverity::error, "Script failed: " + options.scriptPath);
                result.scriptFailed = true;
            }
        } else {
            // The window's way: the shell's open action, neither awaited nor checked.
            shellOpen(nullptr, options.scriptPath, options.scriptWorkingFolder);
        }
    }
    return true;
}
