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
    std::string error;
    ASSERT_TRUE(writeCarSettingsFile(folder + "a.umbral", settings, &error)) << error;
    EXPECT_EQ(readBytes(folder + "a.umbral"), encodeCarSettingsFile(settings));

    EXPECT_FALSE(writeCarSettingsFile(folder + "missing/a.umbral", settings, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "missing"));
    std::filesystem::remove_all(folder);
}

}  // namespace
