#include "settings_file.h"

#include <cstdint>
#include <vector>

#include "file_ops.h"

bool writeCarSettingsFile(const std::string& path, const CarSettings& settings, std::string* error) {
    const std::vector<uint8_t> file = encodeCarSettingsFile(settings);
    if (file.empty()) {
        if (error) *error = "compression failed";
        return false;
    }
    const Status written = writeFileReplacing(path, file.data(), file.size());
    if (!written && error) *error = written.problem.text;
    return written.ok();
}

bool readCarSettingsFile(const std::string& path, CarSettings& settings, std::string& problem) {
    problem.clear();
    std::vector<uint8_t> bytes;
    switch (readWholeFile(path, bytes, SettingsFileMaxSize).status) {
        case ReadStatus::ok:
            break;
        case ReadStatus::tooLarge:
            problem = settingsFileProblem(SettingsFileStatus::corrupted, 0);
            return false;
        case ReadStatus::readFailed:
            problem = "Failed to read file: " + path;
            return false;
        case ReadStatus::missing:
        case ReadStatus::notAFile:
        case ReadStatus::openFailed:
            problem = "Failed to open file: " + path;
            return false;
    }
    uint32_t version = 0;
    const SettingsFileStatus status = decodeCarSettingsFile(bytes.data(), bytes.size(), settings, version);
    problem = settingsFileProblem(status, version);
    return status == SettingsFileStatus::ok;
}
