// The car settings file (".umbral"): the bytes a mod writes into its car's
// record of the game database. Layout in docs/car-settings.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t SettingsFileMagic = 0x47464343u;  // "CCFG"
inline constexpr uint32_t SettingsFileVersion = 1;
// Magic, version and 16 reserved bytes.
inline constexpr size_t SettingsHeaderSize = 24;
// Every body byte is stored as the plain byte minus this value (modulo 256).
inline constexpr uint8_t SettingsBodyAddend = 0x5A;
// A JDLZ stream begins with one item-flag and one form-flag byte.
inline constexpr size_t SettingsMinBodySize = 2;
// Real files are about 130 bytes (84 bytes compressed); anything larger than
// this is not a settings file and is refused without being read in whole.
inline constexpr size_t SettingsFileMaxSize = 64 * 1024;
// CarSettings::extra_marker value saying the two 6-byte ranges are unused.
inline constexpr int32_t NoExtraRanges = -1;

// The decoded body, 84 bytes. Decoded from bytes field by field
// (little-endian), never by casting a buffer.
struct CarSettings {
    uint8_t data_at_16[64];  // written at record offset + 16
    uint8_t data_at_296[6];  // at record offset + 296, unless extra_marker is -1
    uint8_t data_at_310[6];  // at record offset + 310, unless extra_marker is -1
    int32_t extra_marker;    // -1: the two 6-byte ranges are not used
    uint32_t record_offset;  // the car's record in global\GlobalMemoryFile.bin
};
inline constexpr size_t CarSettingsSize = 84;
static_assert(sizeof(CarSettings) == CarSettingsSize, "CarSettings is an 84-byte record");

// Byte offsets of the fields inside the 84 bytes.
inline constexpr size_t kDataAt16Offset = 0;
inline constexpr size_t kDataAt296Offset = 64;
inline constexpr size_t kDataAt310Offset = 70;
inline constexpr size_t kExtraMarkerOffset = 76;
inline constexpr size_t kRecordOffsetOffset = 80;

using CarSettingsBytes = std::array<uint8_t, CarSettingsSize>;

CarSettings carSettingsFromBytes(const CarSettingsBytes& bytes);
CarSettingsBytes carSettingsToBytes(const CarSettings& settings);

enum class SettingsFileStatus {
    ok,
    invalidType,         // shorter than the header, or not "CCFG"
    unsupportedVersion,  // version is not 1
    corrupted,           // body too short or too long, or the stream does not decode
};

// Decodes a whole settings file held in memory. Checks in a fixed order:
// header size, magic, version, body size, then the JDLZ stream. On ok,
// settings holds the decoded 84 bytes (bytes a short stream does not reach
// are zero); version is set as soon as the header has been read.
SettingsFileStatus decodeCarSettingsFile(const uint8_t* bytes, size_t size, CarSettings& settings, uint32_t& version);

// The file for settings: header, then the JDLZ block without its 16-byte
// header, each byte minus SettingsBodyAddend. Empty when compression failed.
std::vector<uint8_t> encodeCarSettingsFile(const CarSettings& settings);
// The reader's words for a status other than ok, without the file-name
// prefix: "Invalid file type.", "Unsupported version: 2", "File data corrupted.".
std::string settingsFileProblem(SettingsFileStatus status, uint32_t version);
