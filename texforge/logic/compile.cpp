// The compile run: pick the folder, read its DDS files, write the pack, hand
// over the user's script.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "file_ops.h"
#include "picture_codec.h"
#include "platform.h"
#include "text.h"
#include "texture_pack.h"

namespace {

const char kFolderQuestion[] = "Select folder with textures to compile.";
// Every entry is listed and the texture files picked by their extension
// (isTextureFileName): .dds and the pictures.
const char kEveryEntry[] = "*";

unsigned threadsFor(unsigned wanted) {
    if (wanted) return wanted;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? cores : 1;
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
        logLine("ERROR: Not a folder: " + options.textureFolder);
        return false;
    }
    if (pathExists(options.textureFolder)) {
        folder = options.textureFolder;
        if (folder.back() != kPathSeparator) folder += kPathSeparator;
    } else if (options.askWhenFolderMissing) {
        folder = browseForFolder(nullptr, kFolderQuestion, 0);
    } else {
        logLine("ERROR: Folder not found: " + options.textureFolder);
        return false;
    }
    if (folder.empty()) return false;  // the user cancelled: nothing to say

    std::vector<DirEntry> matches;
    if (!listDirectory(folder, kEveryEntry, matches)) {
        logLine("WARNING: No files found.");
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
        logLine("WARNING: No files found.");
        return false;
    }
    result.filesFound = files.size();

    // Pictures are decoded and encoded on worker threads ahead of this loop,
    // a few at a time; each enters the pack here, in the folder's order, as
    // the DDS file it became.
    std::vector<std::string> picturePaths;
    for (const std::string& path : files)
        if (pictureKindOfName(fileNameOf(path)) != PictureKind::none) picturePaths.push_back(path);
    PictureStage pictures(picturePaths, options.pictures, threadsFor(compressThreads));
    size_t nextPicture = 0;

    for (const std::string& path : files) {
        const bool isPicture = pictureKindOfName(fileNameOf(path)) != PictureKind::none;
        if (!isRegularFile(path)) {
            if (isPicture) pictures.take(nextPicture++);
            logLine(notRegularFileMessage(fileNameOf(path)));
            continue;
        }
        if (isPicture) {
            const PictureIntake intake = pictures.take(nextPicture++);
            if (!intake.accepted) {
                logLine(intake.refusal);
                if (explainRefusals && !intake.found.empty()) logLine(intake.found);
                continue;
            }
            if (!intake.note.empty()) logLine(intake.note);
            if (addDdsBytes(path, intake.dds)) {
                ++result.filesAccepted;
                compressEarly(entries.back());
            }
            continue;
        }
        if (checkDds(path) && addDds(path)) {
            ++result.filesAccepted;
            compressEarly(entries.back());  // compressing overlaps reading the next files
        }
    }

    if (!options.keepGoing && result.filesAccepted < result.filesFound) {
        // The old pack stays as it was: a pack missing textures would send
        // the game looking for them.
        result.withheld = true;
        earlyCompression.reset();
        return true;
    }

    result.saved = save(options.outputPath);
    if (result.saved) result.bytesWritten = fileSize(options.outputPath);
    if (result.saved && !options.scriptPath.empty() && fileExists(options.scriptPath)) {
        if (options.sleep)
            options.sleep(options.scriptDelayMilliseconds);
        else if (options.scriptDelayMilliseconds)
            sleepMilliseconds(options.scriptDelayMilliseconds);
        logLine("Executed " + fileNameOf(options.scriptPath));
        if (options.runScript) {
            if (!options.runScript(options.scriptPath, options.scriptWorkingFolder)) {
                logLine("ERROR: Script failed: " + options.scriptPath);
                result.scriptFailed = true;
            }
        } else {
            // The window's way: the shell's open action, neither awaited nor checked.
            shellOpen(nullptr, options.scriptPath, options.scriptWorkingFolder);
        }
    }
    return true;
}
