// What a name is, looked at without following a link or opening what is
// behind it, and whether a path stays inside a folder once its links are
// resolved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "planted_files.h"
#include "platform.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(FileIdentity, EachKindIsToldWithoutFollowingOrOpening) {
    TempFolder dir;
    const std::string file = dir.write("file", "12345");
    fs::create_hard_link(file, dir / "second");
    planted::plantLink(file, dir / "link");
    planted::plantLink(dir / "nowhere", dir / "dangling");
    dir.makeFolder("folder");
    if (planted::kHasFifos) {
        ASSERT_TRUE(planted::makeFifo(dir / "fifo"));
    }
    struct Case {
        std::string path;
        FileKind kind;
        uint64_t links;
    } cases[] = {
        {file, FileKind::regularFile, 2},       {dir / "second", FileKind::regularFile, 2},
        {dir / "link", FileKind::link, 1},      {dir / "dangling", FileKind::link, 1},
        {dir / "folder", FileKind::folder, 2},  {dir / "fifo", FileKind::other, 1},
        {planted::kNullDevice, FileKind::other, 1},      {dir / "missing", FileKind::none, 0},
        {dir / "missing/below", FileKind::none, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (!planted::kHasFifos && c.path == dir / "fifo") continue;
#ifdef _WIN32
        // Wine lists no Unix link to nothing: to a Windows program no name is there.
        if (c.path == dir / "dangling") continue;
#endif
        FileIdentity identity;
        std::string error;
        ASSERT_TRUE(identityOfPath(c.path, identity, &error)) << error;
        EXPECT_EQ(identity.kind, c.kind);
        // A Windows folder counts no names of its own below it.
        if (c.kind != FileKind::none && c.kind != FileKind::other && !(kPathSeparator == '\\' && c.kind == FileKind::folder)) {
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
    if (!planted::kHasFifos) return;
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
    planted::plantLink(outside.path, game / "cars/AWAY");
    planted::plantLink(game / "cars/ZONDA", game / "cars/ALIAS");
    planted::plantLink(game / "gone", game / "cars/DANGLING");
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
#ifdef _WIN32
        // Windows resolves ".." by name before anything is reached, and Wine
        // shows no Unix link to nothing: both stay outside or absent.
        if (c.path == game / "cars/NEW/../../../x" || c.path == game / "cars/DANGLING") continue;
#endif
        std::string error;
        EXPECT_EQ(pathInsideFolder(c.path, game.path, &error), c.inside);
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    }
}

}  // namespace
