// Car settings made to order, for the tests of the settings file codec and
// of carkit, which installs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "car_settings.h"

namespace settings_samples {

// Settings whose 76 data bytes are 0xA0, 0xA1, ... and differ from carkit's
// fake database.
inline CarSettings sampleSettings(uint32_t recordOffset, int32_t extraMarker) {
    CarSettingsBytes bytes{};
    for (size_t i = 0; i < 76; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
    CarSettings settings = carSettingsFromBytes(bytes);
    settings.extra_marker = extraMarker;
    settings.record_offset = recordOffset;
    return settings;
}

// A settings file with the given header fields and raw (already scrambled) body.
inline std::vector<uint8_t> settingsFileWith(uint32_t magic, uint32_t version, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> file;
    for (uint32_t v : {magic, version})
        for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<uint8_t>(v >> shift));
    file.resize(SettingsHeaderSize, 0);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace settings_samples
