#include "settings_file.h"

#include <cstdint>
#include <vector>

#include "file_ops.h"

Status writeCarSettingsFile(const std::string& path, const CarSettings& settings) {
    const std::vector<uint8_t> file = encodeCarSettingsFile(settings);
    if (file.empty()) return Problem{Severity::error, ProblemCode::cannotWrite, "compression failed", path};
    return writeFileReplacing(path, file.data(), file.size());
}

Result<CarSettings> readCarSettingsFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    switch (readWholeFile(path, bytes, SettingsFileMaxSize).status) {
        case ReadStatus::ok:
            break;
        case ReadStatus::tooLarge:
            return Problem{Severity::error, ProblemCode::damaged, settingsFileProblem(SettingsFileStatus::corrupted, 0),
                           path};
        case ReadStatus::readFailed:
            return Problem{Severity::error, ProblemCode::cannotRead, "Failed to read file: " + path, path};
        case ReadStatus::missing:
        case ReadStatus::notAFile:
        case ReadStatus::openFailed:
            return Problem{Severity::error, ProblemCode::cannotOpen, "Failed to open file: " + path, path};
    }
    CarSettings settings{};
    uint32_t version = 0;
    const SettingsFileStatus status = decodeCarSettingsFile(bytes.data(), bytes.size(), settings, version);
    if (status != SettingsFileStatus::ok)
        return Problem{Severity::error, ProblemCode::damaged, settingsFileProblem(status, version), path};
    return settings;
}
