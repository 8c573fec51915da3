#include "settings_file.h"

#include <cstdint>
#include <vector>

#include "file_bytes.h"
#include "file_ops.h"

bool writeCarSettingsFile(const std::string& path, const CarSettings& settings, std::string* error) {
    const std::vector<uint8_t> file = encodeCarSettingsFile(settings);
    if (file.empty()) {
        if (error) *error = "compression failed";
        return false;
    }
    return writeFileReplacing(path, file.data(), file.size(), error);
}

bool readCarSettingsFile(const std::string& path, CarSettings& settings, std::string& problem) {
    problem.clear();
    std::vector<uint8_t> bytes;
    switch (readFileBytes(path, SettingsFileMaxSize, bytes)) {
        case FileBytesStatus::ok:
            break;
        case FileBytesStatus::tooLarge:
            problem = settingsFileProblem(SettingsFileStatus::corrupted, 0);
            return false;
        case FileBytesStatus::readFailed:
            problem = "Failed to read file: " + path;
            return false;
        case FileBytesStatus::missing:
        case FileBytesStatus::notAFile:
            problem = "Failed to open file: " + path;
            return false;
    }
    uint32_t version = 0;
    const SettingsFileStatus status = decodeCarSettingsFile(bytes.data(), bytes.size(), settings, version);
    problem = settingsFileProblem(status, version);
    return status == SettingsFileStatus::ok;
}
