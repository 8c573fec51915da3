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
    ASSERT_TRUE(holdFolderRoot(game, root));
    const std::string path = game + "sub/file.bin";

    const Result<NativeFile> opened = openForReading(path);
    EXPECT_EQ(opened.problem.code, ProblemCode::refused);
    EXPECT_NE(opened.problem.text.find("symbolic link"), std::string::npos) << opened.problem.text;
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(nameKind(path), NameKind::link);
    EXPECT_FALSE(identityOfPath(path));
    EXPECT_FALSE(openForUpdate(path));
    EXPECT_FALSE(writeFileReplacing(path, "new", 3));
    EXPECT_FALSE(deleteFileIfExists(path));
    EXPECT_FALSE(renameFile(game + "sub.moved/file.bin", path, true));
    EXPECT_EQ(pathInsideFolder(game + "sub/", game).problem.code, ProblemCode::refused);
    EXPECT_FALSE(createFolder(game + "sub/new"));

    EXPECT_EQ(readText(outside / "file.bin"), "outside");
    EXPECT_EQ(outside.names(), std::vector<std::string>{"file.bin"});
    // Without the root the same link is followed, as the user's own paths are.
    releaseFolderRoot(root);
    EXPECT_TRUE(fileExists(path));
}

TEST_F(FolderRoots, ALinkAtTheFileItselfIsRefusedAndDotDotLeavesNothing) {
    fs::create_symlink(outside / "file.bin", game + "link.bin");
    FolderRoot root;
    ASSERT_TRUE(holdFolderRoot(game, root));
    EXPECT_EQ(openForReading(game + "link.bin").problem.code, ProblemCode::notAFile);
    EXPECT_EQ(nameKind(game + "link.bin"), NameKind::link);
    const Result<NativeFile> above =
        openForReading(game + "sub/../../../" + fs::path(outside.path).parent_path().filename().string() + "/file.bin");
    EXPECT_EQ(above.problem.code, ProblemCode::refused);
    EXPECT_NE(above.problem.text.find(".."), std::string::npos) << above.problem.text;
    EXPECT_EQ(readText(outside / "file.bin"), "outside");
}

// The folder renamed away and another put in its place: the held root
// still reaches the folder that was checked.
TEST_F(FolderRoots, TheHeldFolderIsTheOneCheckedWhateverItsNameHoldsLater) {
    FolderRoot root;
    ASSERT_TRUE(holdFolderRoot(game, root));
    fs::rename(dir / "game", dir / "game.moved");
    fs::create_directory_symlink(outside.path, dir / "game");
    ASSERT_TRUE(writeFileReplacing(game + "sub/file.bin", "changed", 7));
    EXPECT_EQ(readText(dir / "game.moved/sub/file.bin"), "changed");
    EXPECT_EQ(readText(outside / "file.bin"), "outside");
}

TEST_F(FolderRoots, CallsWorkBeneathTheRootAsWithout) {
    FolderRoot root;
    ASSERT_TRUE(holdFolderRoot(game, root));
    EXPECT_TRUE(fileExists(game + "sub/file.bin"));
    EXPECT_TRUE(isDirectory(game + "sub"));
    EXPECT_TRUE(createFolder(game + "sub/new"));
    EXPECT_TRUE(writeFileReplacing(game + "sub/new/a.bin", "a", 1));
    EXPECT_TRUE(renameFile(game + "sub/new/a.bin", game + "b.bin", false));
    EXPECT_EQ(renameFile(game + "b.bin", game + "sub/file.bin", false).problem.code, ProblemCode::cannotWrite);
    EXPECT_EQ(listFolder(game, "*.bin"), std::vector<std::string>{game + "b.bin"});
    EXPECT_TRUE(deleteFileIfExists(game + "b.bin"));
    EXPECT_TRUE(removeEmptyFolder(game + "sub/new"));
    EXPECT_TRUE(folderTakesFiles(game));
    EXPECT_TRUE(canReplaceFile(game + "sub/file.bin"));
}

// A name that was empty when the atomic helper looked is created, never
// replaced: a file another program put there meanwhile stays.
TEST_F(FolderRoots, AFileThatAppearsWhileTheNewOneIsWrittenStays) {
    const std::string target = dir / "out.bin";
    AtomicFile out;
    ASSERT_TRUE(atomicCreate(target, out));
    ASSERT_TRUE(atomicWrite(out, "new", 3));
    writeText(target, "someone else's");
    const Status committed = atomicCommit(out, true);
    EXPECT_EQ(committed.problem.code, ProblemCode::changedMeanwhile);
    EXPECT_EQ(committed.problem.text, "appeared while the new file was written; it is not replaced");
    EXPECT_EQ(readText(target), "someone else's");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"game", "out.bin"}));
}

// A copy made from a checked file refuses a file swapped in for it, and a
// patch refuses a second name.
TEST_F(FolderRoots, CopiesAndPatchesActOnlyOnTheCheckedFile) {
    const std::string source = game + "sub/file.bin";
    const Result<FileIdentity> checked = identityOfPath(source);
    ASSERT_TRUE(checked) << checked.problem.text;
    writeText(game + "other.bin", "swapped in");
    fs::rename(game + "other.bin", source);
    const CopyChecks checks{&checked.value, nullptr};
    EXPECT_EQ(copyFileDigest(source, game + "copy.bin", false, &checks).problem.code, ProblemCode::changedMeanwhile);
    EXPECT_FALSE(fs::exists(game + "copy.bin"));

    const Result<FileIdentity> now = identityOfPath(source);
    ASSERT_TRUE(now) << now.problem.text;
    fs::create_hard_link(source, outside / "second.bin");
    const FilePatch patch{0, "X", 1};
    const Status secondName = patchFile(source, &patch, 1, &now.value);
    EXPECT_EQ(secondName.problem.code, ProblemCode::refused);
    EXPECT_NE(secondName.problem.text.find("hard links"), std::string::npos) << secondName.problem.text;
    EXPECT_EQ(readText(outside / "second.bin"), "swapped in");
    EXPECT_EQ(patchFile(source, &patch, 1, &checked.value).problem.code, ProblemCode::changedMeanwhile);
}

}  // namespace
