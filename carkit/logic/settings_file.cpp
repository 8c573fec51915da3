/*
 * Saves a car's settings to disk and loads them back, giving each failure a problem. Encoding
 * finishes in memory before the target is touched, and decoding starts only once the whole file
 * has been read.
 */
#include "settings_file.h"

#include <cstdint>
#include <vector>

#include "file_ops.h"

Status writeCarSettingsFile(const std::string& path, const CarSettings& settings) {
    const std::vector<uint8_t> file = encodeCarSettingsFile(settings);
    // An empty result means the encoder failed. Returning here keeps an existing settings file
    // from being replaced by an empty one.
    if (file.empty()) return Problem{Severity::error, ProblemCode::cannotWrite, "compression failed", path};
    return writeFileReplacing(path, file.data(), file.size());
}

Result<CarSettings> readCarSettingsFile(const std::string& path) {
    const Result<std::vector<uint8_t>> read = readWholeFile(path, SettingsFileMaxSize);
    // The special codes are tested before the general failure, which words whatever remains as a
    // file that cannot be opened. No version has been read yet, hence the 0.
    if (read.problem.code == ProblemCode::tooLarge)
        return Problem{Severity::error, ProblemCode::damaged, settingsFileProblem(SettingsFileStatus::corrupted, 0),
                       path};
    if (read.problem.code == ProblemCode::cannotRead)
        return Problem{Severity::error, ProblemCode::cannotRead, "Failed to read file: " + path, path};
    if (!read) return Problem{Severity::error, ProblemCode::cannotOpen, failedToOpenText(path), path};
    const std::vector<uint8_t>& bytes = read.value;
    CarSettings settings{};
    uint32_t version = 0;
    const SettingsFileStatus status = decodeCarSettingsFile(bytes.data(), bytes.size(), settings, version);
    if (status != SettingsFileStatus::ok)
        return Problem{Severity::error, ProblemCode::damaged, settingsFileProblem(status, version), path};
    return settings;
}
