// What a name is, looked at without following a link or opening what is
// behind it, and whether a path stays inside a folder once its links are
// resolved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(FileIdentity, EachKindIsToldWithoutFollowingOrOpening) {
    TempFolder dir;
    const std::string file = dir.write("file", "12345");
    fs::create_hard_link(file, dir / "second");
    fs::create_symlink(file, dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    dir.makeFolder("folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        FileKind kind;
        uint64_t links;
    } cases[] = {
        {file, FileKind::regularFile, 2},       {dir / "second", FileKind::regularFile, 2},
        {dir / "link", FileKind::link, 1},      {dir / "dangling", FileKind::link, 1},
        {dir / "folder", FileKind::folder, 2},  {dir / "fifo", FileKind::other, 1},
        {"/dev/null", FileKind::other, 1},      {dir / "missing", FileKind::none, 0},
        {dir / "missing/below", FileKind::none, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileIdentity identity;
        std::string error;
        ASSERT_TRUE(identityOfPath(c.path, identity, &error)) << error;
        EXPECT_EQ(identity.kind, c.kind);
        if (c.kind != FileKind::none && c.kind != FileKind::other) {
            EXPECT_EQ(identity.links, c.links);
        }
    }

    // Both names are one file; the handle says the same as the name.
    FileIdentity first, second, held;
    ASSERT_TRUE(identityOfPath(file, first, nullptr));
    ASSERT_TRUE(identityOfPath(dir / "second", second, nullptr));
    EXPECT_TRUE(sameFile(first, second));
    EXPECT_EQ(first.size, 5u);
    const NativeFile opened = openWithoutLinks(dir / "second", nullptr);
    ASSERT_NE(opened, kNoFile);
    ASSERT_TRUE(identityOfFile(opened, held, nullptr));
    closeFile(opened, nullptr);
    EXPECT_TRUE(sameFile(held, first));
    EXPECT_EQ(held.links, 2u);

    // A link is not opened; a FIFO is, without waiting for a writer.
    std::string error;
    EXPECT_EQ(openWithoutLinks(dir / "link", &error), kNoFile);
    EXPECT_EQ(error, "is a symbolic link");
    const NativeFile fifo = openWithoutLinks(dir / "fifo", &error);
    ASSERT_NE(fifo, kNoFile) << error;
    ASSERT_TRUE(identityOfFile(fifo, held, nullptr));
    closeFile(fifo, nullptr);
    EXPECT_EQ(held.kind, FileKind::other);
    FileIdentity none;
    EXPECT_FALSE(sameFile(none, none));
}

TEST(FileIdentity, APathInsideAFolderStaysInsideOnceLinksAreResolved) {
    TempFolder game, outside;
    game.makeFolder("cars/ZONDA");
    game.makeFolder("global");
    fs::create_directory_symlink(outside.path, game / "cars/AWAY");
    fs::create_directory_symlink(game / "cars/ZONDA", game / "cars/ALIAS");
    fs::create_symlink(game / "gone", game / "cars/DANGLING");
    struct Case {
        std::string path;
        bool inside;
        std::string error;  // its start
    } cases[] = {
        {game / "cars/ZONDA/geometry.bin", true, ""},
        {game / "cars/ZONDA", true, ""},
        {game / "global/GlobalMemoryFile.bin", true, ""},
        {game / "cars/NEW/sub/file", true, ""},  // nothing of it exists yet
        {game / "cars/ALIAS/geometry.bin", true, ""},
        {game / "cars/AWAY/geometry.bin", false, "leads out of " + game.path + " (to "},
        {game / "cars/AWAY", false, "leads out of " + game.path + " (to "},
        {game / "cars/NEW/../../../x", false, "leads out of " + game.path + " through \"..\""},
        {game / "cars/DANGLING", false, game / "cars/DANGLING is a link to nothing"},
        {outside / "file", false, "leads out of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(pathInsideFolder(c.path, game.path, &error), c.inside);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

}  // namespace
