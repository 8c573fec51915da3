// DDS files around the largest accepted size and far beyond it, as sparse
// files: the size check must see the real 64-bit size on every target, also
// where long and size_t are 32-bit, and must refuse a file before reading it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "pack_test_support.h"
#include "sparse_file.h"
#include "dds_reader.h"

namespace {

// The largest accepted DDS file: the header and a 2048 x 2048 DXT5 image
// with its whole mip chain, the most pixel data a texture has.
constexpr uint64_t kLargestDds = uint64_t{kDdsHeaderSize} + kMaxPixelDataSize;

TEST(DdsSizeLimits, TheLargestTextureIsA2048DXT5WithAllItsMips) {
    uint64_t chain = 0;
    for (uint32_t side = 2048; side >= 1; side /= 2) chain += bcLevelBytes(side, side, BcFormat::bc3);
    EXPECT_EQ(kMaxPixelDataSize, chain);
    EXPECT_EQ(kMaxBlockPayload, chain + kTextureInfoSize);
}

TEST(DdsSizeLimits, SparseFilesAroundTheLargestTexture) {
    TempFolder folder;
    LogRecorder log;
    const std::vector<uint8_t> header = ddsBytes(8, 8, kDxt1, 0);
    ASSERT_EQ(header.size(), kDdsHeaderSize);

    const struct {
        const char* name;
        uint64_t size;
        bool accepted;
    } cases[] = {
        {"largest.dds", kLargestDds, true},
        {"one_more.dds", kLargestDds + 1, false},
        {"compressor_limit.dds", uint64_t{kDdsHeaderSize} + 0x7FFFFFFFu - kTextureInfoSize, false},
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
        EXPECT_EQ(log.take(checkDds(path)), c.accepted) << c.name;
        const std::vector<std::string> expected =
            c.accepted ? std::vector<std::string>{}
                       : std::vector<std::string>{std::string("ERROR: Invalid size: ") + c.name};
        EXPECT_EQ(log.lines, expected) << c.name;
    }
}

}  // namespace
