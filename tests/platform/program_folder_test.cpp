// The folder beside the program, where carkit and texforge keep what they
// read and write.
#include <gtest/gtest.h>

#include <string>

#include "platform.h"
#include "text.h"

namespace {

TEST(ProgramFolder, EndsInOneSeparator) {
    const std::string folder = programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), kPathSeparator);
    EXPECT_NE(folder[folder.size() - 2], kPathSeparator);
}

TEST(ProgramFolder, OverrideGainsSeparator) {
    setProgramFolderOverride(nativePath("C:\\Tools"));
    EXPECT_EQ(programFolder(), nativePath("C:\\Tools\\"));
    setProgramFolderOverride("");
}

}  // namespace
