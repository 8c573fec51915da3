/*
 * Converts car settings between the CarSettings struct, a fixed 84-byte layout and the scrambled,
 * compressed file. Decoding checks the header, rebuilds the JDLZ header the file leaves out,
 * undoes the byte shift on the body, decompresses, and only then splits the bytes into fields.
 * Encoding takes the same steps in reverse. The functions share no state, and a status from
 * decoding becomes a message through settingsFileProblem.
 */
#include "car_settings.h"

#include <cstring>

#include "byte_io.h"
#include "jdlz.h"
#include "text.h"

// The field offsets cover the record without gaps: 64 + 6 + 6 + 4 + 4 = 84. The two numbers go
// through loadU32, so the result does not depend on the machine's byte order.
CarSettings carSettingsFromBytes(const CarSettingsBytes& bytes) {
    CarSettings settings;
    std::memcpy(settings.data_at_16, bytes.data() + kDataAt16Offset, sizeof settings.data_at_16);
    std::memcpy(settings.data_at_296, bytes.data() + kDataAt296Offset, sizeof settings.data_at_296);
    std::memcpy(settings.data_at_310, bytes.data() + kDataAt310Offset, sizeof settings.data_at_310);
    // Four bytes of 0xFF load as 0xFFFFFFFF, which the cast turns into -1, the NoExtraRanges
    // value.
    settings.extra_marker = static_cast<int32_t>(loadU32(bytes.data() + kExtraMarkerOffset));
    settings.record_offset = loadU32(bytes.data() + kRecordOffsetOffset);
    return settings;
}

CarSettingsBytes carSettingsToBytes(const CarSettings& settings) {
    CarSettingsBytes bytes{};
    std::memcpy(bytes.data() + kDataAt16Offset, settings.data_at_16, sizeof settings.data_at_16);
    std::memcpy(bytes.data() + kDataAt296Offset, settings.data_at_296, sizeof settings.data_at_296);
    std::memcpy(bytes.data() + kDataAt310Offset, settings.data_at_310, sizeof settings.data_at_310);
    storeU32(bytes.data() + kExtraMarkerOffset, static_cast<uint32_t>(settings.extra_marker));
    storeU32(bytes.data() + kRecordOffsetOffset, settings.record_offset);
    return bytes;
}

SettingsFileStatus decodeCarSettingsFile(const uint8_t* bytes, size_t size, CarSettings& settings, uint32_t& version) {
    // Cleared first, so the caller gets 0 when the header is too short or the magic differs.
    version = 0;
    if (size < SettingsHeaderSize) return SettingsFileStatus::invalidType;
    ByteReader header(bytes, SettingsHeaderSize);
    if (header.u32() != SettingsFileMagic) return SettingsFileStatus::invalidType;
    version = header.u32();
    if (version != SettingsFileVersion) return SettingsFileStatus::unsupportedVersion;

    const size_t bodySize = size - SettingsHeaderSize;
    // The lower limit applies to the body, the upper one to the whole file. The upper limit also
    // keeps the block size below within 32 bits.
    if (bodySize < SettingsMinBodySize || size > SettingsFileMaxSize) return SettingsFileStatus::corrupted;

    // Rebuild the JDLZ block whose header the file leaves out: the block is
    // the 16-byte header followed by the unscrambled body.
    std::vector<uint8_t> block(JdlzCodec::kHeaderSize + bodySize);
    storeU32(block.data(), JdlzCodec::kMagic);
    block[4] = JdlzCodec::kVersion;
    block[5] = 0x10;
    storeU32(block.data() + 8, static_cast<uint32_t>(CarSettingsSize));
    // This size counts the header too: a body of 106 bytes gives 122.
    storeU32(block.data() + 12, static_cast<uint32_t>(block.size()));
    // The sum wraps modulo 256: a stored 0xB0 plus 0x5A is 0x10A, kept as 0x0A.
    for (size_t i = 0; i < bodySize; ++i)
        block[JdlzCodec::kHeaderSize + i] = static_cast<uint8_t>(bytes[SettingsHeaderSize + i] + SettingsBodyAddend);

    // A stream that stops before 84 bytes is accepted: the rest stays zero.
    CarSettingsBytes decoded{};
    if (JdlzCodec::decompress(block.data(), block.size(), decoded.data(), decoded.size()) == 0)
        return SettingsFileStatus::corrupted;
    // Assigned only after the stream has decoded, so any other status leaves the caller's settings
    // as they were.
    settings = carSettingsFromBytes(decoded);
    return SettingsFileStatus::ok;
}

std::vector<uint8_t> encodeCarSettingsFile(const CarSettings& settings) {
    const CarSettingsBytes plain = carSettingsToBytes(settings);
    std::vector<uint8_t> block(JdlzCodec::maxCompressedSize(plain.size()));
    const size_t blockSize = JdlzCodec::compress(plain.data(), static_cast<int32_t>(plain.size()), block.data());
    if (blockSize < JdlzCodec::kMinBlockSize || blockSize > block.size()) return {};

    std::vector<uint8_t> file;
    file.reserve(SettingsHeaderSize + blockSize - JdlzCodec::kHeaderSize);
    appendU32(file, SettingsFileMagic);
    appendU32(file, SettingsFileVersion);
    appendZeros(file, SettingsHeaderSize - 8);  // reserved
    // Starts after the block header, which decodeCarSettingsFile rebuilds from constants and the
    // body's length.
    for (size_t i = JdlzCodec::kHeaderSize; i < blockSize; ++i)
        file.push_back(static_cast<uint8_t>(block[i] - SettingsBodyAddend));
    return file;
}

std::string settingsFileProblem(SettingsFileStatus status, uint32_t version) {
    switch (status) {
        case SettingsFileStatus::ok:
            return std::string();
        case SettingsFileStatus::invalidType:
            return "Invalid file type.";
        case SettingsFileStatus::unsupportedVersion:
            return "Unsupported version: " + decimalText(version);
        case SettingsFileStatus::corrupted:
            break;
    }
    return "File data corrupted.";
}

