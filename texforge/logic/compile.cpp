// The compile run: pick the folder, read its DDS files, write the pack, hand
// over the user's script.
#include <algorithm>
#include <string>
#include <vector>

#include "file_ops.h"
#include "platform.h"
#include "text.h"
#include "texture_pack.h"

namespace {

const char kFolderQuestion[] = "Select folder with textures to compile.";
const char kTexturePattern[] = "*.dds";

}  // namespace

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
    return options;
}

bool TexturePack::compileFolder() { return compileFolder(windowCompileOptions()); }

bool TexturePack::compileFolder(const CompileOptions& options, CompileSummary* summary) {
    CompileSummary ignored;
    CompileSummary& result = summary ? *summary : ignored;
    result = CompileSummary();

    clear();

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
    if (!listDirectory(folder, kTexturePattern, matches)) {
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
        if (!match.isDirectory && !match.isHidden) files.push_back(folder + match.name);
    if (files.empty()) {
        logLine("WARNING: No files found.");
        return false;
    }
    result.filesFound = files.size();

    for (const std::string& path : files) {
        if (!isRegularFile(path)) {
            logLine(notRegularFileMessage(fileNameOf(path)));
            continue;
        }
        if (checkDds(path) && addDds(path)) {
            ++result.filesAccepted;
            compressEarly(entries.back());  // compressing overlaps reading the next files
        }
    }

    result.saved = save(options.outputPath);
    if (result.saved) result.bytesWritten = static_cast<uint64_t>(std::max<int64_t>(0, fileSizeOf(options.outputPath)));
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
