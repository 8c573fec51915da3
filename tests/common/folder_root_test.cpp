// A folder held as a root: every name beneath it is reached from the held
// handle, links are never followed on the way, and renaming the folder
// itself meanwhile does not redirect anything. Plus the targets the atomic
// helper creates: a file that appears meanwhile is never replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "file_ops.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct FolderRoots : ::testing::Test {
    TempFolder dir;
    TempFolder outside;
    std::string game;  // dir/game/, with sub/file.bin
    void SetUp() override {
        game = dir.makeFolder("game") + "/";
        fs::create_directories(game + "sub");
        writeText(game + "sub/file.bin", "inside");
        writeText(outside / "file.bin", "outside");
    }
};

// Each call on a name below a linked folder is refused (or finds nothing),
// and nothing outside changes.
TEST_F(FolderRoots, ALinkedFolderBeneathTheRootIsNeverFollowed) {
    fs::rename(game + "sub", game + "sub.moved");
    fs::create_directory_symlink(outside.path, game + "sub");
    FolderRoot root;
    std::string error;
    ASSERT_TRUE(holdFolderRoot(game, root, &error)) << error;
    const std::string path = game + "sub/file.bin";

    EXPECT_EQ(openForReading(path, &error), kNoFile);
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(nameKind(path), NameKind::link);
    FileIdentity identity;
    EXPECT_FALSE(identityOfPath(path, identity, &error));
    EXPECT_EQ(openForUpdate(path, &error), kNoFile);
    EXPECT_FALSE(writeFileReplacing(path, "new", 3, &error));
    EXPECT_FALSE(deleteFileIfExists(path));
    EXPECT_FALSE(renameFile(game + "sub.moved/file.bin", path, true, &error));
    EXPECT_FALSE(pathInsideFolder(game + "sub/", game, &error));
    EXPECT_FALSE(createFolder(game + "sub/new", &error));

    EXPECT_EQ(readText(outside / "file.bin"), "outside");
    EXPECT_EQ(outside.names(), std::vector<std::string>{"file.bin"});
    // Without the root the same link is followed, as the user's own paths are.
    releaseFolderRoot(root);
    EXPECT_TRUE(fileExists(path));
}

TEST_F(FolderRoots, ALinkAtTheFileItselfIsRefusedAndDotDotLeavesNothing) {
    fs::create_symlink(outside / "file.bin", game + "link.bin");
    FolderRoot root;
    std::string error;
    ASSERT_TRUE(holdFolderRoot(game, root, &error)) << error;
    EXPECT_EQ(openForReading(game + "link.bin", &error), kNoFile);
    EXPECT_EQ(nameKind(game + "link.bin"), NameKind::link);
    EXPECT_EQ(openForReading(game + "sub/../../../" + fs::path(outside.path).parent_path().filename().string() +
                                 "/file.bin",
                             &error),
              kNoFile);
    EXPECT_NE(error.find(".."), std::string::npos) << error;
    EXPECT_EQ(readText(outside / "file.bin"), "outside");
}

// The folder renamed away and another put in its place: the held root
// still reaches the folder that was checked.
TEST_F(FolderRoots, TheHeldFolderIsTheOneCheckedWhateverItsNameHoldsLater) {
    FolderRoot root;
    std::string error;
    ASSERT_TRUE(holdFolderRoot(game, root, &error)) << error;
    fs::rename(dir / "game", dir / "game.moved");
    fs::create_directory_symlink(outside.path, dir / "game");
    ASSERT_TRUE(writeFileReplacing(game + "sub/file.bin", "changed", 7, &error)) << error;
    EXPECT_EQ(readText(dir / "game.moved/sub/file.bin"), "changed");
    EXPECT_EQ(readText(outside / "file.bin"), "outside");
}

TEST_F(FolderRoots, CallsWorkBeneathTheRootAsWithout) {
    FolderRoot root;
    std::string error;
    ASSERT_TRUE(holdFolderRoot(game, root, &error)) << error;
    EXPECT_TRUE(fileExists(game + "sub/file.bin"));
    EXPECT_TRUE(isDirectory(game + "sub"));
    EXPECT_TRUE(createFolder(game + "sub/new", &error)) << error;
    EXPECT_TRUE(writeFileReplacing(game + "sub/new/a.bin", "a", 1, &error)) << error;
    EXPECT_TRUE(renameFile(game + "sub/new/a.bin", game + "b.bin", false, &error)) << error;
    EXPECT_FALSE(renameFile(game + "b.bin", game + "sub/file.bin", false, &error));
    EXPECT_EQ(listFolder(game, "*.bin"), std::vector<std::string>{game + "b.bin"});
    EXPECT_TRUE(deleteFileIfExists(game + "b.bin"));
    EXPECT_TRUE(removeEmptyFolder(game + "sub/new"));
    EXPECT_TRUE(folderTakesFiles(game, &error)) << error;
    EXPECT_TRUE(canReplaceFile(game + "sub/file.bin", &error)) << error;
}

// A name that was empty when the atomic helper looked is created, never
// replaced: a file another program put there meanwhile stays.
TEST_F(FolderRoots, AFileThatAppearsWhileTheNewOneIsWrittenStays) {
    const std::string target = dir / "out.bin";
    AtomicFile out;
    std::string error;
    ASSERT_TRUE(atomicCreate(target, out, &error)) << error;
    ASSERT_TRUE(atomicWrite(out, "new", 3, &error)) << error;
    writeText(target, "someone else's");
    EXPECT_FALSE(atomicCommit(out, true, &error));
    EXPECT_EQ(error, "appeared while the new file was written; it is not replaced");
    EXPECT_EQ(readText(target), "someone else's");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"game", "out.bin"}));
}

// A copy made from a checked file refuses a file swapped in for it, and a
// patch refuses a second name.
TEST_F(FolderRoots, CopiesAndPatchesActOnlyOnTheCheckedFile) {
    const std::string source = game + "sub/file.bin";
    FileIdentity checked;
    std::string error;
    ASSERT_TRUE(identityOfPath(source, checked, &error)) << error;
    writeText(game + "other.bin", "swapped in");
    fs::rename(game + "other.bin", source);
    const CopyChecks checks{&checked, nullptr};
    EXPECT_FALSE(copyFileDigest(source, game + "copy.bin", false, nullptr, &error, &checks));
    EXPECT_NE(error.find("replaced after it was checked"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(game + "copy.bin"));

    FileIdentity now;
    ASSERT_TRUE(identityOfPath(source, now, &error)) << error;
    fs::create_hard_link(source, outside / "second.bin");
    const FilePatch patch{0, "X", 1};
    EXPECT_FALSE(patchFile(source, &patch, 1, &error, &now));
    EXPECT_NE(error.find("hard links"), std::string::npos) << error;
    EXPECT_EQ(readText(outside / "second.bin"), "swapped in");
    EXPECT_FALSE(patchFile(source, &patch, 1, &error, &checked));
    EXPECT_NE(error.find("replaced after it was checked"), std::string::npos) << error;
}

}  // namespace
