// The game folder's lock is carkit's own file or nothing: whatever else
// stands at its name (a link to the database, a second name of it, a
// folder, a FIFO) is refused with what to do, and left exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "byte_files.h"
#include "game_lock.h"
#include "game_paths.h"
#include "platform.h"
#include "window_text.h"
#include "planted_files.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct Lock : ::testing::Test {
    TempFolder game;
    // The name as the system writes it: carkit\lock on Windows.
    std::string lockPath() const { return gameLockPath(game.path); }
    std::string database() const { return game / "global/GlobalMemoryFile.bin"; }
    void SetUp() override {
        game.makeFolder("carkit");
        game.makeFolder("global");
        game.write("global/GlobalMemoryFile.bin", "the database, 40 bytes of car records...");
    }
};

TEST_F(Lock, SomethingElseAtTheLocksNameIsRefusedAndKept) {
    struct Case {
        const char* what;
        void (*plant)(const std::string& lock, const std::string& database);
        const char* reason;
    } cases[] = {
        {"a hard link to the database", [](const std::string& l, const std::string& d) { fs::create_hard_link(d, l); },
         "is a file with more than one name (a hard link), not a lock file carkit made"},
        {"a link to the database", [](const std::string& l, const std::string& d) { planted::plantLink(d, l); },
         "is a symbolic link, not a lock file carkit made"},
        {"a dangling link", [](const std::string& l, const std::string& d) { planted::plantLink(d + ".gone", l); },
         "is a symbolic link, not a lock file carkit made"},
        {"a folder", [](const std::string& l, const std::string&) { fs::create_directory(l); },
         "is a folder, not a lock file carkit made"},
        {"a FIFO", [](const std::string& l, const std::string&) { ASSERT_TRUE(planted::makeFifo(l)); },
         "is a device, pipe or socket, not a lock file carkit made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!planted::kHasFifos && std::string(c.what) == "a FIFO") continue;
#ifdef _WIN32
        // Wine shows no Unix link to nothing: for a Windows program the name is free.
        if (std::string(c.what) == "a dangling link") continue;
#endif
        c.plant(lockPath(), database());
        const auto kind = fs::symlink_status(lockPath()).type();
        GameLock lock;
        std::string note;
        const Status locked = lockGameFolder(game.path, Command::install, lock, note, 0);
        EXPECT_EQ(locked.problem.code, ProblemCode::notAFile);
        EXPECT_EQ(locked.problem.path, lockPath());
        // As the window's message box shows it.
        EXPECT_EQ(windowText(locked.problem.text),
                  "Installation stopped, the lock file\r\n" + lockPath() + "\r\n" + c.reason +
                      ".\r\nRemove it when no carkit is running, then try again. Nothing was changed.");
        EXPECT_EQ(fs::symlink_status(lockPath()).type(), kind);
        EXPECT_EQ(readText(database()), "the database, 40 bytes of car records...");
        EXPECT_FALSE(fs::exists(database() + ".gone"));
        planted::removeName(lockPath());
    }
}

TEST_F(Lock, ALeftoverLockIsTakenOverAndItsContentShownAsPlainText) {
    struct Case {
        std::string left, shown;
    } cases[] = {
        {"pid=12 time=2010-05-03 09:05:07\n", "pid=12 time=2010-05-03 09:05:07"},
        {std::string("\x1b]0;owned\x07\x00\xff", 12), "\\x1B]0;owned\\x07\\x00\\xFF"},
        {std::string(300, 'a'), std::string(120, 'a') + "..."},
    };
    for (const Case& c : cases) {
        game.makeFolder("carkit");
        game.write("carkit/lock", c.left);
        GameLock lock;
        std::string note;
        const Status locked = lockGameFolder(game.path, Command::install, lock, note, 0);
        ASSERT_TRUE(locked.ok()) << locked.problem.text;
        EXPECT_EQ(note, "A lock left by an interrupted carkit run (" + c.shown + ") was taken over: " + lockPath());
        // Now it says who holds it (Windows locks the bytes themselves while
        // the lock is held, so only other systems can read them meanwhile).
        if (kPathSeparator == '/') {
            EXPECT_EQ(readText(lockPath()).rfind("pid=" + std::to_string(::getpid()) + " ", 0), 0u)
                << readText(lockPath());
        }
    }
    // Released: the lock file and the empty record folder are gone.
    EXPECT_FALSE(fs::exists(game / "carkit"));
}

}  // namespace
