// DDS files at the compressor's 2 GiB input limit, as sparse files: the size
// check must see the real 64-bit size on every target, also where long and
// size_t are 32-bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "pack_test_support.h"
#include "sparse_file.h"
#include "texture_pack.h"

namespace {

// The largest accepted DDS file: its pixels plus the TextureInfo record fill
// the compressor's signed 32-bit length exactly.
constexpr uint64_t kLargestDds =
    uint64_t{kDdsHeaderSize} + uint64_t{std::numeric_limits<int32_t>::max()} - uint64_t{kTextureInfoSize};

TEST(DdsSizeLimits, SparseFilesAroundTheCompressorLimit) {
    TempFolder folder;
    LogRecorder log;
    TexturePack pack;
    pack.log = log.sink();
    const std::vector<uint8_t> header = ddsBytes(8, 8, kDxt1, 0);
    ASSERT_EQ(header.size(), kDdsHeaderSize);

    const struct {
        const char* name;
        uint64_t size;
        bool accepted;
    } cases[] = {
        {"largest.dds", kLargestDds, true},
        {"one_more.dds", kLargestDds + 1, false},
        {"two_gib.dds", 2 * kGiB, false},
        {"four_gib.dds", 4 * kGiB, false},
        // Cut to 32 bits this size would be a small, valid one.
        {"wraps.dds", 4 * kGiB + kDdsHeaderSize + 64, false},
        {"five_gib.dds", 5 * kGiB, false},
    };
    for (const auto& c : cases) {
        const std::string path = folder.path + c.name;
        ASSERT_TRUE(makeSparseFile(path, c.size, 0, header)) << c.name;
        log.lines.clear();
        EXPECT_EQ(pack.checkDds(path), c.accepted) << c.name;
        const std::vector<std::string> expected =
            c.accepted ? std::vector<std::string>{}
                       : std::vector<std::string>{std::string("ERROR: Invalid size: ") + c.name};
        EXPECT_EQ(log.lines, expected) << c.name;
    }
}

}  // namespace
