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
        {file, FileKind::regularFile, 2},           {dir / "second", FileKind::regularFile, 2},
        {dir / "link", FileKind::link, 1},          {dir / "dangling", FileKind::link, 1},
        {dir / "folder", FileKind::folder, 2},      {dir / "fifo", FileKind::other, 1},
        {planted::kNullDevice, FileKind::other, 1}, {dir / "missing", FileKind::none, 0},
        {dir / "missing/below", FileKind::none, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (!planted::kHasFifos && c.path == dir / "fifo") continue;
#ifdef _WIN32
        // Wine lists no Unix link to nothing: to a Windows program no name is there.
        if (c.path == dir / "dangling") continue;
#endif
        const Result<FileIdentity> found = identityOfPath(c.path);
        ASSERT_TRUE(found) << found.problem.text;
        const FileIdentity& identity = found.value;
        EXPECT_EQ(identity.kind, c.kind);
        // A Windows folder counts no names of its own below it.
        if (c.kind != FileKind::none && c.kind != FileKind::other &&
            !(kPathSeparator == '\\' && c.kind == FileKind::folder)) {
            EXPECT_EQ(identity.links, c.links);
        }
    }

    // Both names are one file; the handle says the same as the name.
    const FileIdentity first = identityOfPath(file).value;
    const FileIdentity second = identityOfPath(dir / "second").value;
    EXPECT_TRUE(sameFile(first, second));
    EXPECT_EQ(first.size, 5u);
    const Result<NativeFile> opened = openWithoutLinks(dir / "second");
    ASSERT_TRUE(opened);
    Result<FileIdentity> held = identityOfFile(opened.value);
    ASSERT_TRUE(held);
    closeFile(opened.value);
    EXPECT_TRUE(sameFile(held.value, first));
    EXPECT_EQ(held.value.links, 2u);

    // A link is not opened; a FIFO is, without waiting for a writer.
    const Result<NativeFile> link = openWithoutLinks(dir / "link");
    EXPECT_EQ(link.problem.code, ProblemCode::notAFile);
    EXPECT_EQ(link.problem.text, "is a symbolic link");
    if (!planted::kHasFifos) return;
    const Result<NativeFile> fifo = openWithoutLinks(dir / "fifo");
    ASSERT_TRUE(fifo) << fifo.problem.text;
    held = identityOfFile(fifo.value);
    ASSERT_TRUE(held);
    closeFile(fifo.value);
    EXPECT_EQ(held.value.kind, FileKind::other);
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
        const Status inside = pathInsideFolder(c.path, game.path);
        EXPECT_EQ(inside.ok(), c.inside);
        EXPECT_EQ(inside.problem.code, c.inside ? ProblemCode::none : ProblemCode::refused);
        EXPECT_EQ(inside.problem.text.substr(0, c.error.size()), c.error);
    }
}

}  // namespace
