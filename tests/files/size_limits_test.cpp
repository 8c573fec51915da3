// Sizes and positions past 2 and 4 GiB, as sparse files: the file helpers
// must use 64-bit offsets on every target, also where long is 32-bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file_ops.h"
#include "sparse_file.h"
#include "temp_folder.h"

namespace {

TEST(FileSizeLimits, SparseFilesPastTwoAndFourGiB) {
    TempFolder dir;
    const std::vector<uint8_t> marker = {'e', 'n', 'd'};
    for (const uint64_t size : {2 * kGiB + 3, 4 * kGiB + 3, 5 * kGiB}) {
        const std::string path = dir / "big.bin";
        const uint64_t at = size - marker.size();
        ASSERT_TRUE(makeSparseFile(path, size, at, marker)) << size;
        EXPECT_TRUE(fileExists(path)) << size;
        EXPECT_EQ(fileSize(path), size);

        uint8_t got[3] = {};
        EXPECT_TRUE(readAt(path, got, sizeof got, at)) << size;
        EXPECT_EQ(std::vector<uint8_t>(got, got + 3), marker) << size;
        uint8_t hole[4] = {1, 1, 1, 1};
        EXPECT_TRUE(readAt(path, hole, sizeof hole, at - 4)) << size;
        EXPECT_EQ(std::vector<uint8_t>(hole, hole + 4), std::vector<uint8_t>(4, 0)) << size;
        EXPECT_FALSE(readAt(path, got, sizeof got, at + 1)) << "past the end, " << size;
        EXPECT_FALSE(readAt(path, got, sizeof got, size + 4 * kGiB)) << size;
    }
}

}  // namespace
