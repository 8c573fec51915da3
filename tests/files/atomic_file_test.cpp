// Files appear complete or not at all, never through a planted link, and
// nothing is read from a pipe or a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "file_ops.h"
#include "planted_files.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct AtomicFiles : ::testing::Test {
    TempFolder dir;
    TempFolder outside;  // where a planted link points
    void TearDown() override { failIoStep(0); }
};

TEST_F(AtomicFiles, LinksAtTheTargetOrTheOldTemporaryNameNeverRedirectAWrite) {
    const std::string victim = outside.write("victim.txt", "keep me");
    const std::string target = dir / "textures.bin";
    // The fixed temporary name earlier versions used, planted as a link.
    planted::plantLink(victim, target + ".partial");
    const Status written = writeFileReplacing(target, "new pack", 8);
    ASSERT_TRUE(written) << written.problem.text;
    EXPECT_EQ(readText(target), "new pack");
    EXPECT_EQ(readText(victim), "keep me");

    // A link at the target itself is neither written through nor replaced.
    const std::string linked = dir / "linked.bin";
    planted::plantLink(victim, linked);
    EXPECT_EQ(writeFileReplacing(linked, "new", 3).problem.code, ProblemCode::notAFile);
    EXPECT_TRUE(planted::isLink(linked));
    EXPECT_EQ(readText(victim), "keep me");

    // A backup copy never lands on a dangling link's destination.
    const std::string source = dir.write("geometry.bin", "original");
    const std::string dangling = dir / "geometry.bin.bak";
    planted::plantLink(outside / "planted", dangling);
#ifndef _WIN32
    // Wine shows no Unix link to nothing: to a Windows program the name is
    // free, and the copy replaces the link itself.
    EXPECT_FALSE(copyFile(source, dangling, false));
#endif
    EXPECT_FALSE(fs::exists(outside / "planted"));

    // Nor does an exclusive create follow one.
    EXPECT_EQ(createExclusive(dangling).problem.code, ProblemCode::cannotWrite);
    EXPECT_FALSE(fs::exists(outside / "planted"));
}

// What stands at an output's name is checked before it is replaced: only a
// regular file with no other name may go, and nothing planted is touched.
TEST_F(AtomicFiles, ATargetThatIsNotAPlainFileIsRefusedAndKept) {
    const std::string victim = outside.write("victim.txt", "keep me");
    SKIP_WITHOUT_FIFOS();
    const std::string fifo = dir / "fifo.bin";
    ASSERT_TRUE(planted::makeFifo(fifo));
    const std::string hardLinked = dir / "hard.bin";
    fs::create_hard_link(victim, hardLinked);
    planted::plantLink(victim, dir / "soft.bin");
    planted::plantLink(dir / "nowhere", dir / "dangling.bin");
    dir.makeFolder("folder.bin");
    struct Case {
        const char* name;
        std::string error;
    } cases[] = {
        {"fifo.bin", "is not a regular file (a device, FIFO or socket); it is not replaced"},
        {"hard.bin", "is a file with 2 names (hard links); it is not replaced"},
        {"soft.bin", "is a symbolic link; it is not replaced"},
        {"dangling.bin", "is a symbolic link; it is not replaced"},
        {"folder.bin", "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = fs::symlink_status(dir / c.name).type();
        const Status written = writeFileReplacing(dir / c.name, "new", 3);
        EXPECT_EQ(written.problem.code, ProblemCode::notAFile);
        EXPECT_EQ(written.problem.text, c.error);
        EXPECT_EQ(written.problem.path, dir / c.name);
        EXPECT_EQ(fs::symlink_status(dir / c.name).type(), before);
    }
    EXPECT_EQ(readText(victim), "keep me");
    EXPECT_EQ(fs::hard_link_count(victim), 2u);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"dangling.bin", "fifo.bin", "folder.bin", "hard.bin", "soft.bin"}));

    // A plain file and a missing name are fine.
    dir.write("plain.bin", "old");
    EXPECT_TRUE(writeFileReplacing(dir / "plain.bin", "new", 3).ok());
    EXPECT_TRUE(writeFileReplacing(dir / "fresh.bin", "new", 3).ok());
    EXPECT_EQ(readText(dir / "plain.bin"), "new");
}

// The target checked at the start must be the one replaced at the end.
TEST_F(AtomicFiles, ATargetSwappedWhileWritingIsNotReplaced) {
    const std::string victim = outside.write("victim.txt", "keep me");
    struct Case {
        const char* what;
        void (*swap)(const std::string& target, const std::string& victim);
        ProblemCode code;
        std::string error;
    } cases[] = {
        // Made before the old one goes, so it cannot reuse its inode.
        {"another file",
         [](const std::string& t, const std::string&) { writeText(t + "2", "other"), fs::rename(t + "2", t); },
         ProblemCode::changedMeanwhile,
         "was replaced by another file while the new one was written; it is not replaced"},
        {"a link", [](const std::string& t, const std::string& v) { fs::remove(t), planted::plantLink(v, t); },
         ProblemCode::notAFile, "is a symbolic link; it is not replaced"},
        {"a hard link", [](const std::string& t, const std::string& v) { fs::remove(t), fs::create_hard_link(v, t); },
         ProblemCode::notAFile, "is a file with 2 names (hard links); it is not replaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = dir.write("out.bin", "old");
        AtomicFile out;
        ASSERT_TRUE(atomicCreate(target, out));
        ASSERT_TRUE(atomicWrite(out, "new", 3));
        c.swap(target, victim);
        const auto planted = fs::symlink_status(target).type();
        const Status committed = atomicCommit(out, true);
        EXPECT_EQ(committed.problem.code, c.code);
        EXPECT_EQ(committed.problem.text, c.error);
        EXPECT_EQ(fs::symlink_status(target).type(), planted);
        EXPECT_EQ(readText(victim), "keep me");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"out.bin"});  // the temporary file is gone
        planted::removeName(target);
    }
}

TEST_F(AtomicFiles, PipesDevicesAndFoldersAreRefusedWithoutBlocking) {
    SKIP_WITHOUT_FIFOS();
    const std::string fifo = dir / "pipe";
    ASSERT_TRUE(planted::makeFifo(fifo));
    const std::string zero = dir / "zero";
    planted::plantLink("/dev/zero", zero);
    const std::string folder = dir.makeFolder("folder");
    struct Case {
        std::string path, error;
        ProblemCode code;
    } cases[] = {
        {fifo, "not a regular file (a device, pipe or socket)", ProblemCode::notAFile},
        {zero, "not a regular file (a device, pipe or socket)", ProblemCode::notAFile},
        {folder, "is a folder", ProblemCode::notAFile},
        {dir / "missing", "No such file or directory", ProblemCode::notFound},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readWholeFile(c.path).problem.code, c.code) << c.path;
        EXPECT_FALSE(fileDigest(c.path)) << c.path;
        const Result<FileDigest> copied = copyFileDigest(c.path, dir / "copy", true);
        EXPECT_EQ(copied.problem.code, c.code) << c.path;
        EXPECT_EQ(copied.problem.text, c.error) << c.path;
        EXPECT_FALSE(fileExists(c.path)) << c.path;
        EXPECT_FALSE(isRegularFile(c.path)) << c.path;
    }
    EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST_F(AtomicFiles, ReadingStopsAtTheLimitItIsGiven) {
    const std::string file = dir.write("mod.ini", std::string(1000, 'x'));
    const Result<std::vector<uint8_t>> over = readWholeFile(file, 999);
    EXPECT_EQ(over.problem.code, ProblemCode::tooLarge);
    EXPECT_EQ(fileReadProblem(over.problem, file, 999), "File larger than 999 bytes: " + file);
    EXPECT_TRUE(over.value.empty());
    // examineFile keeps the size for a message that names it.
    const Result<uint64_t> examined = examineFile(file, 999);
    EXPECT_EQ(examined.problem.code, ProblemCode::tooLarge);
    EXPECT_EQ(examined.value, 1000u);
    const Result<std::vector<uint8_t>> whole = readWholeFile(file, 1000);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole.value.size(), 1000u);
}

// A backup exists complete or not at all, whichever step of the copy fails.
TEST_F(AtomicFiles, ACopyCutShortAtAnyStepLeavesNoTarget) {
    std::string big(3 << 20, '\0');  // several chunks
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    const std::string source = dir.write("textures.bin", big);
    const std::string backup = dir / "textures.bin.bak";
    for (long step = 1;; ++step) {
        SCOPED_TRACE(step);
        failIoStep(step);
        const Result<FileDigest> copied = copyFileDigest(source, backup, false);
        const long steps = ioStepCount();
        failIoStep(0);
        if (copied) {
            EXPECT_LT(steps, step);
            EXPECT_EQ(readText(backup), big);
            EXPECT_EQ(copied.value.size, big.size());
            EXPECT_EQ(copied.value.crc, fileCrc32(source));
            break;
        }
        EXPECT_EQ(copied.problem.text, "injected fault");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"textures.bin"});
    }
    // An existing backup is never replaced.
    dir.write("other", "other bytes");
    EXPECT_FALSE(copyFile(dir / "other", backup, false));
    EXPECT_EQ(readText(backup), big);
}

TEST_F(AtomicFiles, PatchesStayInsideTheFile) {
    const std::string file = dir.write("GlobalMemoryFile.bin", "0123456789");
    const FilePatch inside[] = {{2, "ab", 2}, {8, "yz", 2}};
    ASSERT_TRUE(patchFile(file, inside, 2));
    EXPECT_EQ(readText(file), "01ab4567yz");
    // One patch past the end refuses the whole call before any byte is written.
    const FilePatch past[] = {{0, "AA", 2}, {9, "ZZ", 2}};
    const Status patched = patchFile(file, past, 2);
    EXPECT_EQ(patched.problem.code, ProblemCode::damaged);
    EXPECT_EQ(patched.problem.text, "file too small for the data written");
    EXPECT_EQ(readText(file), "01ab4567yz");
}

TEST_F(AtomicFiles, ALargeFileSentOutWhileWrittenCommitsWhole) {
    // Over 8 MiB in uneven pieces: the system is asked to write parts out
    // early, and a patch afterwards lands in place.
    std::vector<uint8_t> bytes(21 << 20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    const std::string target = dir.path + "textures.bin";
    AtomicFile out;
    ASSERT_TRUE(atomicCreate(target, out));
    for (size_t at = 0; at < bytes.size();) {
        const size_t piece = std::min<size_t>(bytes.size() - at, 1000003);
        ASSERT_TRUE(atomicWrite(out, bytes.data() + at, piece));
        at += piece;
    }
    EXPECT_GE(out.writingOut, uint64_t(16) << 20);
    const uint8_t patch[4] = {1, 2, 3, 4};
    ASSERT_TRUE(writeFileAt(out.file, 4, patch, 4));
    std::copy(patch, patch + 4, bytes.begin() + 4);
    ASSERT_TRUE(atomicCommit(out, true));
    const Result<std::vector<uint8_t>> read = readWholeFile(target, bytes.size());
    ASSERT_TRUE(read.ok());
    EXPECT_TRUE(read.value == bytes);
}

TEST_F(AtomicFiles, TemporaryNamesAreRecognised) {
    EXPECT_TRUE(isTemporaryFileName("textures.bin.~0123456789ab0001.tmp"));
    EXPECT_FALSE(isTemporaryFileName("textures.bin"));
    EXPECT_FALSE(isTemporaryFileName("textures.bin.tmp"));
    EXPECT_FALSE(isTemporaryFileName(".~.tmp"));
}

}  // namespace
