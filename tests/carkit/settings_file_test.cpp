// Settings files on disk: written through a temporary file, so a failure
// leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "byte_files.h"
#include "settings_file.h"
#include "settings_samples.h"

namespace {

using settings_samples::sampleSettings;

TEST(CarSettingsFile, WriteReplacesTheFileAndFailsCleanly) {
    const std::string folder = testing::TempDir() + "carkit_settings_write/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const CarSettings settings = sampleSettings(0x7DF50, -1);
    const Status written = writeCarSettingsFile(folder + "a.umbral", settings);
    ASSERT_TRUE(written.ok()) << written.problem.text;
    EXPECT_EQ(readBytes(folder + "a.umbral"), encodeCarSettingsFile(settings));

    const Status failed = writeCarSettingsFile(folder + "missing/a.umbral", settings);
    EXPECT_EQ(failed.problem.code, ProblemCode::notFound);  // the folder it would go in
    EXPECT_FALSE(failed.problem.text.empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "missing"));
    std::filesystem::remove_all(folder);
}

}  // namespace
