/*
 * Runs the file helpers on real files in a temporary folder and checks both what they return and
 * what is left on disk. Failures are provoked with missing names, folders where files belong, a
 * parent that is a regular file, and a counter that makes a chosen I/O step fail. That counter is
 * not part of the fixture, so a test that sets it has to put it back to 0 itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "file_ops.h"
#include "temp_folder.h"

namespace {

// Running as root defeats permission bits, so "cannot write here" is made
// with a path whose parent is a regular file: no one can create anything
// below it.
struct FileOps : ::testing::Test {
    TempFolder dir;
    // Each call also leaves the file not_a_folder in the test's folder, so a test that compares
    // the folder's names afterwards has to expect it.
    std::string blockedFolder() const { return dir.write("not_a_folder", "x") + kPathSeparator; }
};

TEST_F(FileOps, ExistenceOfFilesAndFolders) {
    const std::string file = dir.write("a.txt", "abc");
    const std::string folder = dir.makeFolder("sub");
    const struct {
        std::string path;
        // The answers expected from fileExists and pathExists, in that order.
        bool file, path_;
    } cases[] = {
        {file, true, true},
        {folder, false, true},  // a folder is no file, but the search finds it
        {dir / "missing", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileExists(c.path), c.file) << c.path;
        EXPECT_EQ(pathExists(c.path), c.path_) << c.path;
    }
}

TEST_F(FileOps, CopyFileHonoursOverwrite) {
    const std::string source = dir.write("source", "new bytes");
    const std::string target = dir.write("target", "old");

    // Without overwrite an existing target makes the copy fail and keeps its content; the same
    // call succeeds further down, where the name is free.
    EXPECT_FALSE(copyFile(source, target, false));
    EXPECT_EQ(readText(target), "old");

    EXPECT_TRUE(copyFile(source, target, true));
    EXPECT_EQ(readText(target), "new bytes");

    const std::string fresh = dir / "fresh";
    EXPECT_TRUE(copyFile(source, fresh, false));
    EXPECT_EQ(readText(fresh), "new bytes");
}

TEST_F(FileOps, CopyFileFailures) {
    const std::string source = dir.write("source", "bytes");
    const std::string folder = dir.makeFolder("folder");
    EXPECT_FALSE(copyFile(dir / "missing", dir / "t1", true));
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(fileExists(dir / "t1"));
    EXPECT_FALSE(copyFile(folder, dir / "t2", true));
    // Permission to overwrite covers files only: a folder at the target's name stays a folder.
    EXPECT_FALSE(copyFile(source, folder, true));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(copyFile(source, blockedFolder() + "t3", true));
    EXPECT_FALSE(copyFile(source, blockedFolder() + "t4", false));
    EXPECT_FALSE(pathExists(folder + ".partial"));
}

TEST_F(FileOps, WriteFileReplacingWritesAndReplaces) {
    const std::string target = dir / "out.bin";
    const Status first = writeFileReplacing(target, "first", 5);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.problem.code, ProblemCode::none);
    EXPECT_EQ(first.problem.text, "");
    EXPECT_EQ(readText(target), "first");
    ASSERT_TRUE(writeFileReplacing(target, "second!", 7));
    EXPECT_EQ(readText(target), "second!");
    // A null pointer is accepted together with length 0 and empties the file, here from 7 bytes to
    // none.
    ASSERT_TRUE(writeFileReplacing(target, nullptr, 0));
    EXPECT_EQ(readText(target), "");
    EXPECT_FALSE(pathExists(target + ".partial"));
}

TEST_F(FileOps, WriteFileReplacingKeepsTheOldFileOnFailure) {
    const std::string target = dir.write("kept.bin", "old content");
    Status written;

    // The target folder cannot hold files.
    const std::string blocked = blockedFolder() + "out.bin";
    written = writeFileReplacing(blocked, "new", 3);
    // The system's words: a file on the way is "not a directory" to POSIX and
    // a path that is not found to Windows.
    EXPECT_EQ(written.problem.code, ProblemCode::notFound);
    // The separator tells the platforms apart: a slash means the POSIX wording is expected.
    EXPECT_EQ(written.problem.text, kPathSeparator == '/' ? "Not a directory" : "Path not found");

    // The target is a folder: refused before anything is written.
    const std::string folder = dir.makeFolder("target_folder");
    dir.write("target_folder/inside", "x");
    written = writeFileReplacing(folder, "new", 3);
    EXPECT_EQ(written.problem.code, ProblemCode::notAFile);
    EXPECT_EQ(written.problem.text, "is a folder");
    EXPECT_EQ(readText(folder + kPathSeparator + "inside"), "x");

    // Every step of the write failing in turn: the old content stays and no
    // temporary file is left behind.
    for (long step = 1; step <= 4; ++step) {
        // The fault is set to hit the first counted I/O step, then the second, up to the fourth.
        // This relies on the write passing at least four such steps; with fewer, the last round
        // would succeed and the checks below would fail.
        SCOPED_TRACE(step);
        failIoStep(step);
        written = writeFileReplacing(target, "new", 3);
        // Switched off before the checks, so that the fault cannot reach any later call.
        failIoStep(0);
        EXPECT_EQ(written.problem.code, ProblemCode::cannotWrite);
        EXPECT_EQ(written.problem.text, "injected fault");
        EXPECT_EQ(written.problem.path, target);
        EXPECT_EQ(readText(target), "old content");
        // The list is exact: the two extra names come from the earlier parts of this test, and
        // anything else would be a leftover temporary file.
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"kept.bin", "not_a_folder", "target_folder"}));
    }
}

TEST_F(FileOps, ReadWholeFileAndReadAt) {
    const std::string file = dir.write("data", std::string("0123456789"));
    const Result<std::vector<uint8_t>> whole = readWholeFile(file);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(std::string(whole.value.begin(), whole.value.end()), "0123456789");
    // Why a read failed, and the words for it.
    const std::string folder = dir.makeFolder("folder");
    const std::string locked = dir.write("locked", std::string("x"));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // Probes whether the permission bits have any effect here. If the file opens anyway, the last
    // case expects success and an empty message instead of a refusal.
    const bool asRoot = std::ifstream(locked).good();  // root reads it all the same
    const struct {
        std::string path;
        ProblemCode code;
        std::string problem;
    } cases[] = {
        {dir / "missing", ProblemCode::notFound, "File not found: " + (dir / "missing")},
        {folder, ProblemCode::notAFile, "Not a regular file: " + folder},
        {file, ProblemCode::tooLarge, "File larger than 9 bytes: " + file},
        {locked, asRoot ? ProblemCode::none : ProblemCode::cannotOpen,
         asRoot ? "" : "Failed to open file (Permission denied): " + locked},
    };
    for (const auto& c : cases) {
        // The limit of 9 is one byte less than the 10 in the data file, which is therefore too
        // large, while the one-byte locked file fits and can fail only on its permissions.
        const Result<std::vector<uint8_t>> read = readWholeFile(c.path, 9);
        EXPECT_EQ(read.problem.code, c.code) << c.path;
        EXPECT_EQ(fileReadProblem(read.problem, c.path, 9), c.problem) << c.path;
        if (c.code != ProblemCode::none) {
            EXPECT_TRUE(read.value.empty()) << c.path;
            EXPECT_EQ(read.problem.path, c.path);
        }
    }

    char part[4] = {};
    // The count comes before the offset: 3 bytes from offset 7 end exactly at the file's size of
    // 10, while 4 bytes would need an eleventh and fail as a whole.
    ASSERT_TRUE(readAt(file, part, 3, 7));
    EXPECT_EQ(std::string(part, 3), "789");
    EXPECT_FALSE(readAt(file, part, 4, 7)) << "a read past the end must fail";
    EXPECT_FALSE(readAt(file, part, 1, 100));
    EXPECT_FALSE(readAt(dir / "missing", part, 1, 0));
}

TEST_F(FileOps, SmallHelpers) {
    const std::string file = dir.write("f", "123456789");
    EXPECT_EQ(fileSize(file), 9u);
    // A missing file reports 0, the same as an empty one, so the size alone does not show that a
    // file exists.
    EXPECT_EQ(fileSize(dir / "missing"), 0u);
    // The usual CRC-32 check value for the text 123456789.
    EXPECT_EQ(fileCrc32(file), 0xCBF43926u);
    // An empty file gives all bits set, not the 0 of the common CRC-32, and a missing file gives
    // the same, so a caller cannot tell the two apart by this value.
    EXPECT_EQ(fileCrc32(dir.write("empty", "")), 0xFFFFFFFFu);
    EXPECT_EQ(fileCrc32(dir / "missing"), 0xFFFFFFFFu);

    EXPECT_TRUE(appendToFile(file, "ab", 2));
    EXPECT_EQ(readText(file), "123456789ab");
    EXPECT_TRUE(appendToFile(dir / "created", "x", 1));
    EXPECT_EQ(readText(dir / "created"), "x");
    EXPECT_FALSE(appendToFile(blockedFolder() + "log", "x", 1));

    // An older backup is in the way on purpose: the rename has to replace it, and afterwards the
    // original name is free.
    dir.write("f.bak", "stale backup");
    EXPECT_TRUE(backupByRename(file));
    EXPECT_FALSE(fileExists(file));
    EXPECT_EQ(readText(file + ".bak"), "123456789ab");

    EXPECT_TRUE(deleteFileIfExists(file + ".bak"));
    // True means that something was deleted, so the second call on the same name answers false.
    EXPECT_FALSE(deleteFileIfExists(file + ".bak"));
    EXPECT_FALSE(deleteFileIfExists(dir.makeFolder("keep")));
    EXPECT_TRUE(pathExists(dir / "keep"));
}

TEST_F(FileOps, ListDirectoryMatchesWithoutCaseAndMarksEntries) {
    dir.write("a.dds", "");
    dir.write("B.DDS", "");
    dir.write("c.Dds", "");
    dir.write("d.txt", "");
    // Contains .dds but does not end with it, so the pattern must not match.
    dir.write("e.dds.bak", "");
    dir.write(".hidden.dds", "");
    dir.makeFolder("folder.dds");

    std::vector<DirEntry> entries;
    ASSERT_TRUE(listDirectory(dir.path, "*.dds", entries));
    // Sorted here so that the test does not depend on the order of the listing. Bytes are
    // compared, which puts the dot before capitals and capitals before small letters.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& x, const DirEntry& y) { return x.name < y.name; });
    const struct {
        const char* name;
        bool isDirectory, isHidden;
    } expected[] = {
        {".hidden.dds", false, true}, {"B.DDS", false, false},     {"a.dds", false, false},
        {"c.Dds", false, false},      {"folder.dds", true, false},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t k = 0; k < entries.size(); ++k) {
        EXPECT_EQ(entries[k].name, expected[k].name);
        EXPECT_EQ(entries[k].isDirectory, expected[k].isDirectory) << expected[k].name;
        EXPECT_EQ(entries[k].isHidden, expected[k].isHidden) << expected[k].name;
    }

    // Unlike listDirectory, this gives full paths and leaves out the folder and the hidden file,
    // so three of the five matches remain.
    std::vector<std::string> files = listFolder(dir.path, "*.dds");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{dir / "B.DDS", dir / "a.dds", dir / "c.Dds"}));

    // No match counts as false, just like a missing folder. The five entries of the first call are
    // still in the vector, so finding it empty shows that the call cleared it.
    EXPECT_FALSE(listDirectory(dir.path, "*.png", entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(listDirectory(dir / "missing" + kPathSeparator, "*", entries));
    EXPECT_TRUE(listFolder(dir / "missing" + kPathSeparator, "*").empty());
}

}  // namespace
