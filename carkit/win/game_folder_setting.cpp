/*
 * Keeps one folder name in a small INI file and refuses on write what the INI reader would hand
 * back changed. Reading turns a failure into an empty string, while writing reports it as a
 * Status. Both take the settings path as an argument, and an empty path means there is no settings
 * folder.
 */
#include "game_folder_setting.h"

#include <cstdint>
#include <vector>

#include "file_ops.h"
#include "ini_text.h"
#include "platform.h"

namespace {

const char kSettingsName[] = "carkit.ini";
const char kSection[] = "carkit";
const char kKey[] = "game_folder";

// Drops the last separator too: on Windows "C:\a\carkit.ini" gives "C:\a", and a bare file name
// gives an empty string.
std::string parentFolder(const std::string& path) {
    const size_t slash = path.find_last_of(kPathSeparator == '\\' ? "\\/" : "/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

Problem fail(ProblemCode code, const std::string& why, const std::string& path) {
    return Problem{Severity::error, code, why, path};
}

}  // namespace

std::string carkitSettingsPath() {
    const std::string folder = userSettingsFolder();
    return folder.empty() ? std::string() : folder + kSettingsName;
}

std::string readRememberedGameFolder(const std::string& settingsPath) {
    if (settingsPath.empty()) return std::string();
    const Result<std::vector<uint8_t>> read = readWholeFile(settingsPath, kIniMaxFileSize);
    return read ? iniLookup(iniLines(read.value), kSection, kKey, std::string()) : std::string();
}

Status rememberGameFolder(const std::string& settingsPath, const std::string& folder) {
    if (settingsPath.empty()) return fail(ProblemCode::notFound, "no settings folder for this user", "");
    // iniLookup would cut a longer value, drop blanks around it and a pair
    // of quotes: the folder read back would be another one.
    if (folder.empty() || folder.size() > kIniMaxValue)
        return fail(ProblemCode::refused, "folder name empty or too long to keep", settingsPath);
    // A lone quote character is no pair, hence the size test: front and back would be the same
    // character.
    const bool quoted =
        folder.size() >= 2 && (folder.front() == '"' || folder.front() == '\'') && folder.back() == folder.front();
    // A line break would end the value early and leave the rest to be read as further lines.
    if (folder.find_first_of("\r\n") != std::string::npos || quoted || iniTrimBlanks(folder) != folder)
        return fail(ProblemCode::refused, "folder name cannot be kept in a settings file", settingsPath);
    const std::string settingsFolder = parentFolder(settingsPath);
    // A path without a folder part has nothing to create.
    if (!settingsFolder.empty() && !isDirectory(settingsFolder)) {
        if (const Status created = createFolder(settingsFolder); !created)
            return fail(created.problem.code, "cannot create " + settingsFolder + ": " + created.problem.text,
                        settingsFolder);
    }
    const std::string text = std::string("[") + kSection + "]\r\n" + kKey + "=" + folder + "\r\n";
    return writeFileReplacing(settingsPath, text.data(), text.size());
}
