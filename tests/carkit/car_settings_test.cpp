/*
 * Checks the settings file format from the inside out: the 84 plain bytes and their fields, the
 * encoded file, and writing it to disk. A file is a header with magic and version, followed by a
 * JDLZ stream without its own header, each byte lowered by a fixed addend. The helpers build such
 * bodies apart from the writer, either by compressing plain bytes or from hand-made streams, so
 * that writer and reader are each tested against something other than the other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "settings_file.h"
#include "carkit_fixture.h"
#include "jdlz.h"

namespace {

using carkit_test::sampleSettings;
using carkit_test::settingsFileWith;

// The scrambled body of a JDLZ block made from plain bytes.
std::vector<uint8_t> scrambledBody(const std::vector<uint8_t>& plain) {
    // The buffer has the codec's worst-case size; only the first size bytes that compress()
    // reports are the block.
    std::vector<uint8_t> block(JdlzCodec::maxCompressedSize(plain.size()));
    const size_t size = JdlzCodec::compress(plain.data(), static_cast<int32_t>(plain.size()), block.data());
    std::vector<uint8_t> body;
    // The JDLZ header is left out, since the settings file has its own. The subtraction wraps
    // modulo 256, so adding the same value restores every byte.
    for (size_t i = JdlzCodec::kHeaderSize; i < size; ++i)
        body.push_back(static_cast<uint8_t>(block[i] - SettingsBodyAddend));
    return body;
}

// For streams written by hand, which start directly with the flag bytes and have no JDLZ header to
// strip. The parameter is a copy, so the caller's bytes stay as they are.
std::vector<uint8_t> scramble(std::vector<uint8_t> plainStream) {
    for (uint8_t& b : plainStream) b = static_cast<uint8_t>(b - SettingsBodyAddend);
    return plainStream;
}

SettingsFileStatus decode(const std::vector<uint8_t>& file, CarSettings& settings, uint32_t& version) {
    return decodeCarSettingsFile(file.data(), file.size(), settings, version);
}

TEST(CarSettingsBytes, FieldsAreLittleEndianAtTheirOffsets) {
    CarSettingsBytes bytes{};
    // Each byte holds its offset plus one, so a field's first value tells where it was read: 65
    // means offset 64, and 71 means offset 70.
    for (size_t i = 0; i < 76; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    const uint8_t marker[] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Lowest byte first: 50 DF 07 00 reads as 0x0007DF50.
    const uint8_t offset[] = {0x50, 0xDF, 0x07, 0x00};
    std::memcpy(bytes.data() + 76, marker, 4);
    std::memcpy(bytes.data() + 80, offset, 4);

    const CarSettings s = carSettingsFromBytes(bytes);
    EXPECT_EQ(s.data_at_16[0], 1);
    EXPECT_EQ(s.data_at_16[63], 64);
    EXPECT_EQ(s.data_at_296[0], 65);
    EXPECT_EQ(s.data_at_296[5], 70);
    EXPECT_EQ(s.data_at_310[0], 71);
    EXPECT_EQ(s.data_at_310[5], 76);
    EXPECT_EQ(s.extra_marker, -1);
    EXPECT_EQ(s.record_offset, 0x7DF50u);
    EXPECT_EQ(carSettingsToBytes(s), bytes);
}

TEST(CarSettingsFile, WriterOutputHasHeaderAndScrambledJdlzBody) {
    const CarSettings settings = sampleSettings(0x7DF50, 0);
    const std::vector<uint8_t> file = encodeCarSettingsFile(settings);
    const CarSettingsBytes plain = carSettingsToBytes(settings);
    const std::vector<uint8_t> expected =
        settingsFileWith(SettingsFileMagic, 1, scrambledBody(std::vector<uint8_t>(plain.begin(), plain.end())));
    // Fatal, so that the four magic bytes read next are sure to exist.
    ASSERT_GT(file.size(), SettingsHeaderSize + 2);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "CCFG");
    EXPECT_EQ(file, expected);
}

TEST(CarSettingsFile, RoundTripsThroughTheReader) {
    // The marker is signed and -1 has a meaning of its own, so it must come back unchanged, and so
    // must the other fields that go with it.
    for (int32_t marker : {-1, 0, 7}) {
        CarSettings in = sampleSettings(0x85180, marker);
        in.data_at_16[10] = 0;  // zero bytes and repeats compress into matches
        in.data_at_16[11] = 0;
        const std::vector<uint8_t> file = encodeCarSettingsFile(in);
        CarSettings out{};
        uint32_t version = 0;
        ASSERT_EQ(decode(file, out, version), SettingsFileStatus::ok) << marker;
        EXPECT_EQ(version, 1u);
        EXPECT_EQ(carSettingsToBytes(out), carSettingsToBytes(in)) << marker;
    }
}

TEST(CarSettingsFile, ShortStreamLeavesTheRestZero) {
    const std::vector<uint8_t> plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Starts from filled settings, so any byte that the decoder left alone would show up as
    // non-zero below.
    CarSettings out = sampleSettings(0x7DF50, 0);
    uint32_t version = 0;
    ASSERT_EQ(decode(settingsFileWith(SettingsFileMagic, 1, scrambledBody(plain)), out, version),
              SettingsFileStatus::ok);
    const CarSettingsBytes bytes = carSettingsToBytes(out);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), bytes.begin()));
    for (size_t i = plain.size(); i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// version is what the decoder must report along with the status: 0 when the type is refused,
// otherwise the number found in the file, even an unsupported one.
struct BadFileCase {
    const char* what;
    std::vector<uint8_t> file;
    SettingsFileStatus status;
    uint32_t version;
};

// The cases fix the order of the checks: type, then version, then body. Wrong magic with version 9
// reports only the type, and a wrong version with an empty body reports only the version. A file
// above the cap still reports version 1, so its header is read before its size is judged.
TEST(CarSettingsFile, RejectsBadFilesInCheckOrder) {
    const std::vector<uint8_t> goodBody = scrambledBody(std::vector<uint8_t>(84, 0x11));
    // Overwrites the first four bytes with text, leaving a good version and body, so only the
    // magic can be the cause of the refusal.
    auto withMagicText = [&](const char* magic) {
        std::vector<uint8_t> file = settingsFileWith(0, 1, goodBody);
        std::memcpy(file.data(), magic, 4);
        return file;
    };
    // The body is valid and only zeros are appended, which leaves the size as the reason for the
    // refusal.
    std::vector<uint8_t> tooLarge = settingsFileWith(SettingsFileMagic, 1, goodBody);
    tooLarge.resize(SettingsFileMaxSize + 1, 0);
    // Zero bytes are a stream of zero literals whose flag bytes (every ninth
    // byte) are zero too; 2 + 9k bytes end right after a flag byte.
    const size_t literalGroups = (SettingsFileMaxSize - SettingsHeaderSize - 2) / 9;
    const std::vector<uint8_t> nearCap =
        settingsFileWith(SettingsFileMagic, 1, scramble(std::vector<uint8_t>(2 + 9 * literalGroups, 0)));

    // Flag bits are taken from the lowest up, and a set bit means a match. In the stream FE FF 41
    // 00 the first flag byte gives a literal, 41, and then a match, for which only the byte 00 is
    // left.
    const BadFileCase cases[] = {
        {"empty", {}, SettingsFileStatus::invalidType, 0},
        {"23 bytes", std::vector<uint8_t>(23, 0), SettingsFileStatus::invalidType, 0},
        {"magic in lower case", withMagicText("ccfg"), SettingsFileStatus::invalidType, 0},
        {"magic reversed", withMagicText("GFCC"), SettingsFileStatus::invalidType, 0},
        {"JDLZ magic", withMagicText("JDLZ"), SettingsFileStatus::invalidType, 0},
        {"bad magic and version", settingsFileWith(0x12345678, 9, goodBody), SettingsFileStatus::invalidType, 0},
        {"version 0", settingsFileWith(SettingsFileMagic, 0, goodBody), SettingsFileStatus::unsupportedVersion, 0},
        {"version 2", settingsFileWith(SettingsFileMagic, 2, goodBody), SettingsFileStatus::unsupportedVersion, 2},
        {"version all bits", settingsFileWith(SettingsFileMagic, 0xFFFFFFFFu, {}),
         SettingsFileStatus::unsupportedVersion, 0xFFFFFFFFu},
        {"header only", settingsFileWith(SettingsFileMagic, 1, {}), SettingsFileStatus::corrupted, 1},
        {"one body byte", settingsFileWith(SettingsFileMagic, 1, {0x42}), SettingsFileStatus::corrupted, 1},
        // First item a near match of distance 1 while nothing has been written yet.
        {"match before the start", settingsFileWith(SettingsFileMagic, 1, scramble({0x01, 0x01, 0x00, 0x00})),
         SettingsFileStatus::corrupted, 1},
        // A match flagged but only one of its two bytes present.
        {"stream past the end", settingsFileWith(SettingsFileMagic, 1, scramble({0xFE, 0xFF, 0x41, 0x00})),
         SettingsFileStatus::corrupted, 1},
        {"larger than the cap", tooLarge, SettingsFileStatus::corrupted, 1},
    };
    for (const BadFileCase& c : cases) {
        CarSettings out{};
        // An arbitrary start value that no case expects, so a decoder that failed to set version
        // would be noticed.
        uint32_t version = 12345;
        EXPECT_EQ(decode(c.file, out, version), c.status) << c.what;
        EXPECT_EQ(version, c.version) << c.what;
    }
    // A file just below the cap is decoded; literals past 84 bytes are skipped.
    CarSettings out = sampleSettings(0x7DF50, 0);
    uint32_t version = 0;
    // Rounding down to whole groups of nine bytes leaves the file at most 8 bytes short of the
    // cap.
    ASSERT_GT(nearCap.size() + 9, SettingsFileMaxSize);
    EXPECT_EQ(decode(nearCap, out, version), SettingsFileStatus::ok);
    // out held sample values before, so the zeros can only come from the decoded stream.
    EXPECT_EQ(carSettingsToBytes(out), CarSettingsBytes{});
}

TEST(CarSettingsFile, WriteReplacesTheFileAndFailsCleanly) {
    const std::string folder = testing::TempDir() + "carkit_settings_write/";
    // A fatal failure below skips the clean-up at the end, so remains of an earlier run are
    // cleared first.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const CarSettings settings = sampleSettings(0x7DF50, -1);
    const Status written = writeCarSettingsFile(folder + "a.umbral", settings);
    ASSERT_TRUE(written.ok()) << written.problem.text;
    EXPECT_EQ(readBytes(folder + "a.umbral"), encodeCarSettingsFile(settings));

    const Status failed = writeCarSettingsFile(folder + "missing/a.umbral", settings);
    EXPECT_EQ(failed.problem.code, ProblemCode::notFound);  // the folder it would go in
    EXPECT_FALSE(failed.problem.text.empty());
    // The writer must not create the missing folder on its way to failing.
    EXPECT_FALSE(std::filesystem::exists(folder + "missing"));
    std::filesystem::remove_all(folder);
}

}  // namespace
