// The car settings file and the game database beyond 2 and 4 GiB, as sparse
// files: every size and position must be the real 64-bit one on every target,
// also where long and size_t are 32-bit.
#include <string>
#include <vector>

#include "carkit_fixture.h"
#include "record_patch.h"
#include "sparse_file.h"

namespace carkit_test {
namespace {

using SizeLimits = CarkitFixture;

// Only the first SettingsFileMaxSize + 1 bytes are ever read: a huge file is
// refused as too large, not as unopenable.
TEST_F(SizeLimits, HugeSettingsFileIsTooLarge) {
    const std::vector<uint8_t> valid = readBytes(modDir + "mycar.umbral");
    for (const uint64_t size : {2 * kGiB + 1, 4 * kGiB + valid.size()}) {
        ASSERT_TRUE(makeSparseFile(modDir + "mycar.umbral", size, 0, valid));
        CarMod mod;
        EXPECT_FALSE(tryLoad(mod)) << size;
        EXPECT_EQ(takeMessages(), std::vector<std::string>{"mycar.umbral:\r\nFile data corrupted."}) << size;
    }
}

// A database past 4 GiB with the record at its known offset: it fits, is
// patched in place and read back, and keeps its size.
TEST_F(SizeLimits, DatabaseBeyondFourGiB) {
    CarMod mod;
    loadMod(mod);
    const RecordPatch patch = recordPatchFor(mod.car_settings);
    const std::vector<uint8_t> start = fakeDatabase();
    const std::string big = root + "big.bin";
    for (const uint64_t size : {2 * kGiB + 1, 4 * kGiB, 4 * kGiB + 1 + start.size()}) {
        ASSERT_TRUE(makeSparseFile(big, size, 0, start)) << size;
        const CarSettingsBytes written = carSettingsToBytes(mod.car_settings);
        const Status patched = writeRecordPatch(big, patch, written);
        EXPECT_TRUE(patched.ok()) << size << ": " << patched.problem.text;
        const Result<CarSettingsBytes> read = readRecordPatch(big, patch);
        EXPECT_TRUE(read.ok()) << size << ": " << read.problem.text;
        CarSettingsBytes expected{};
        for (size_t i = 0; i < patch.count; ++i) {
            const RecordRange& r = patch.ranges[i];
            std::copy(written.begin() + static_cast<std::ptrdiff_t>(r.settings_offset),
                      written.begin() + static_cast<std::ptrdiff_t>(r.settings_offset + r.length),
                      expected.begin() + static_cast<std::ptrdiff_t>(r.settings_offset));
        }
        EXPECT_EQ(read.value, expected) << size;
        EXPECT_EQ(fileSize(big), size);
    }
}

}  // namespace
}  // namespace carkit_test
