// The compile run as the window starts it, with the folder browser and the
// shell scripted through the platform's UI hooks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"
#include "pack_test_support.h"
#include "compile.h"
#include "dds_reader.h"
#include "texture_pack.h"

namespace {

// One request to the shell. Of the owner window only its absence is kept.
struct ShellCall {
    bool ownerIsNull;
    std::string path, workingFolder;
};

// What the scripted hooks saw and answer; reset by the fixture.
std::vector<std::string> browseTitles;
// The folder the scripted browser gives back. Left empty, it stands for a browser that was
// cancelled.
std::string browseAnswer;
std::vector<ShellCall> shellCalls;

// The hook is a plain function with no fixture to write to, so what it sees and answers lives in
// the variables above.
std::string scriptedBrowse(WindowHandle, const std::string& title, unsigned) {
    browseTitles.push_back(title);
    return browseAnswer;
}

// Starts nothing, so the contents of a tc.cmd in these tests never matter, only that the file is
// there.
void recordedShellOpen(WindowHandle owner, const std::string& path, const std::string& workingFolder) {
    shellCalls.push_back({owner == nullptr, path, workingFolder});
}

// Gives each test a program folder of its own and replaces browser and shell by the recorders
// above. Messages go through run.log into log.lines, so a test can compare the whole conversation
// in order. GoogleTest makes a new fixture for each test, but the recorders' variables outlive it
// and are cleared in SetUp.
struct CompileTest : ::testing::Test {
    TempFolder program;
    LogRecorder log;
    TexturePack pack;
    RunHooks run;
    std::string textures;  // the default texture folder, with its final separator

    void SetUp() override {
        browseTitles.clear();
        browseAnswer.clear();
        shellCalls.clear();
        // This has to come before any call of windowCompileOptions, which builds its paths from
        // the program folder.
        setProgramFolderOverride(program.path);
        UiHooks hooks;
        hooks.browseForFolder = scriptedBrowse;
        hooks.shellOpen = recordedShellOpen;
        setUiHooks(hooks);
        run.log = log.sink();
        textures = program.path + "textures/";
    }
    // Hooks and override belong to the whole process, so they are put back here. Otherwise later
    // tests would use a program folder that is deleted together with this fixture.
    void TearDown() override {
        setUiHooks(consoleUiHooks());
        setProgramFolderOverride("");
    }

    // The window's options, with the pause before the script logged instead of slept.
    CompileOptions windowOptions() {
        CompileOptions options = windowCompileOptions();
        // The pause becomes a line in the log, such as "<pause 500>", which shows its place among
        // the messages and costs no time. The function holds a pointer to the fixture, so the
        // options must not outlive it.
        options.sleep = [this](unsigned ms) { log.lines.push_back("<pause " + std::to_string(ms) + ">"); };
        return options;
    }

    // folder must end in a separator, since the name is simply appended. The pixel data has at
    // least 64 bytes: an 8 x 8 DXT1 image needs only 4 blocks of 8 bytes, 32 in all, and is
    // padded. A different seed gives different data.
    void putTexture(const std::string& folder, const std::string& name, uint32_t width = 8, uint32_t height = 8,
                    uint8_t seed = 1) {
        makeFolder(folder);
        writeBytes(folder + name,
                   ddsBytes(width, height, kDxt1, std::max<size_t>(64, topImageBytes(width, height, kDxt1)), seed));
    }

    // The file names the folder search yields, in its order.
    static std::vector<std::string> searchOrder(const std::string& folder) {
        // Asks the library's own directory listing, so a test can expect the search order without
        // fixing it itself.
        std::vector<DirEntry> entries;
        listDirectory(folder, "*.dds", entries);
        std::vector<std::string> names;
        for (const DirEntry& e : entries) names.push_back(e.name);
        return names;
    }

    // The run to its end (summary.completed), its summary in summary when given.
    bool compile(const CompileOptions& options, CompileSummary* summary = nullptr) {
        // The pack is the fixture's and is handed to each run again, so a second run in one test
        // meets the textures of the first. A true result only says that the run reached its end:
        // the save or the script may still have failed, which the summary tells.
        const CompileSummary result = compileTextureFolder(pack, options, run);
        if (summary) *summary = result;
        return result.completed;
    }

    std::string packPath() const { return program.path + "textures.bin"; }
};

// These are the untouched options of the window, without the logged pause that windowOptions()
// adds.
TEST_F(CompileTest, WindowOptionsAnchorEverythingInTheProgramFolder) {
    const CompileOptions o = windowCompileOptions();
    // The program folder ends in a separator, so the folder name holds a doubled one.
    EXPECT_EQ(o.textureFolder, program.path + "/textures");
    EXPECT_TRUE(o.askWhenFolderMissing);
    EXPECT_EQ(o.outputPath, program.path + "textures.bin");
    EXPECT_EQ(o.scriptPath, program.path + "tc.cmd");
    EXPECT_EQ(o.scriptWorkingFolder, program.path);
    EXPECT_EQ(o.scriptDelayMilliseconds, 500u);
    // With runScript left empty the script goes to the shellOpen hook, as the script tests below
    // show. With sleep empty too, a test that reaches the pause has to supply its own.
    EXPECT_FALSE(o.runScript);
    EXPECT_FALSE(o.sleep);
}

TEST_F(CompileTest, FolderBesideTheProgramIsUsedWithoutAQuestion) {
    putTexture(textures, "wall.dds");
    // The plain options are enough here: there is no tc.cmd, so the run never comes to the pause.
    EXPECT_TRUE(compile(windowCompileOptions()));
    EXPECT_TRUE(browseTitles.empty());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Compiled texture: WALL", "Saving: " + packPath(), "Done."}));
    const ParsedPack p = parsePack(readBytes(packPath()));
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.hashes, std::vector<uint32_t>{referenceHash("WALL")});
    EXPECT_TRUE(shellCalls.empty());  // no tc.cmd
}

TEST_F(CompileTest, MissingFolderAsksAndCancelEndsSilently) {
    // Nothing was put in browseAnswer, so the browser is cancelled. The question is asked once,
    // and neither a message nor a pack follows.
    EXPECT_FALSE(compile(windowOptions()));
    EXPECT_EQ(browseTitles, std::vector<std::string>{"Select folder with textures to compile."});
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(std::filesystem::exists(packPath()));
}

// Only the source of the textures changes with the answer. The pack is still written to the
// program folder, and the chosen folder gets no file.
TEST_F(CompileTest, ChosenFolderIsCompiledIntoTheProgramFolder) {
    TempFolder elsewhere;
    putTexture(elsewhere.path, "sky.dds");
    browseAnswer = elsewhere.path;  // ends in a separator, as the browser answers
    EXPECT_TRUE(compile(windowOptions()));
    EXPECT_EQ(browseTitles.size(), 1u);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Compiled texture: SKY", "Saving: " + packPath(), "Done."}));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path + "textures.bin"));
}

TEST_F(CompileTest, NoUsableFileIsAWarningAndNoSave) {
    struct Case {
        const char* label;
        std::vector<std::string> folders, files;
        std::vector<std::string> lines;  // before the warning, one per file that is no texture
    };
    const std::string leftOut = ": not a DDS file or a picture texforge reads; left out";
    // Each file is written below with valid DDS bytes, so its name alone decides. A wrong
    // extension earns a warning, while the hidden .x.dds and the folder old.dds are passed over
    // without a line.
    const std::vector<Case> cases = {
        {"empty folder", {}, {}, {}},
        {"no dds at all",
         {},
         {"notes.txt", "tex.dds.bak"},
         {"WARNING: notes.txt" + leftOut, "WARNING: tex.dds.bak" + leftOut}},
        {"a subfolder and a hidden file", {"old.dds"}, {".x.dds"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears what the case before left behind; its files would otherwise add lines to this
        // one.
        std::filesystem::remove_all(textures);
        makeFolder(textures);
        for (const std::string& f : c.folders) makeFolder(textures + f);
        for (const std::string& f : c.files) writeBytes(textures + f, ddsBytes(8, 8, kDxt1, 64));
        log.lines.clear();
        EXPECT_FALSE(compile(windowOptions()));
        std::vector<std::string> expected = c.lines;
        expected.push_back("WARNING: No files found.");
        EXPECT_EQ(log.lines, expected);
        EXPECT_FALSE(std::filesystem::exists(packPath()));
    }
}

TEST_F(CompileTest, RejectedFilesAreSkippedInSearchOrder) {
    putTexture(textures, "a.dds", 8, 8, 1);
    putTexture(textures, "b.dds", 640, 480, 2);
    putTexture(textures, "c.dds", 16, 4, 3);
    std::vector<std::string> expected;
    // The expected lines are put together in the order the search really gives, so the test checks
    // that the run follows the search and not that the search sorts in a certain way.
    for (const std::string& name : searchOrder(textures)) {
        if (name == "a.dds") expected.push_back("Compiled texture: A");
        if (name == "b.dds")
            // The window's log says what was found and what to do, as the console does.
            expected.insert(expected.end(), {"ERROR: Height and width must be power of 2: b.dds", "  found 640 x 480",
                                             "  resize the picture to 512 x 512 and save it as DDS again"});
        if (name == "c.dds") expected.push_back("Compiled texture: C");
    }
    // One line each for A and C and three for b.dds make five. A search that lost a file would
    // shorten the expectation and the log alike, and only this check would notice.
    ASSERT_EQ(expected.size(), 5u);
    expected.push_back("Saving: " + packPath());
    expected.push_back("Done.");

    CompileSummary summary;
    EXPECT_TRUE(compile(windowOptions(), &summary));
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(summary.filesFound, 3u);
    ASSERT_EQ(summary.rejected.size(), 1u);
    // The summary holds the bare file name, as the messages do, and not the full path.
    EXPECT_EQ(summary.rejected[0].path, "b.dds");
    EXPECT_EQ(summary.rejected[0].code, ProblemCode::unsupported);
    EXPECT_EQ(summary.filesAccepted, 2u);
    EXPECT_TRUE(summary.saved);
    const ParsedPack p = parsePack(readBytes(packPath()));
    ASSERT_EQ(p.error, "");
    std::vector<uint32_t> hashes = {referenceHash("A"), referenceHash("C")};
    // The pack's hashes are compared in ascending order, which need not be the order of the names.
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(p.hashes, hashes);
}

TEST_F(CompileTest, FolderIsReadCaseInsensitivelyByNameAndTheLaterOfOneHashIsRejected) {
    // The files are made in a mixed order, so a listing in order of creation would fail. "A.dds"
    // and "a.dds" are two files only on a file system that tells case apart.
    for (const char* name : {"b.dds", "_under.dds", "A.dds", "a.dds", "C.DDS", "Z9.dds"}) putTexture(textures, name);
    CompileSummary summary;
    // The underscore lies between the upper-case and the lower-case letters in ASCII. Its place
    // after Z9 therefore shows that names are compared in upper case; in lower case it would come
    // before A.
    EXPECT_TRUE(compile(windowOptions(), &summary));
    // "A.dds" and "a.dds" tie without case; the upper-case byte comes first.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Compiled texture: A",
                                                   "ERROR: Texture name hash 0x" +
                                                       [] {
                                                           // Eight hex digits and the closing null.
                                                           char hex[9];
                                                           std::snprintf(hex, sizeof hex, "%08X", referenceHash("A"));
                                                           return std::string(hex);
                                                       }() +
                                                       " already taken by A.dds: a.dds",
                                                   "Compiled texture: B", "Compiled texture: C", "Compiled texture: Z9",
                                                   "Compiled texture: _UNDER", "Saving: " + packPath(), "Done."}));
    // All six files count as found, also the refused a.dds, whose upper-case name equals that of
    // A.dds and so gives the same hash.
    EXPECT_EQ(summary.filesFound, 6u);
    EXPECT_EQ(summary.filesAccepted, 5u);
    EXPECT_EQ(summary.bytesWritten, readBytes(packPath()).size());
    EXPECT_EQ(parsePack(readBytes(packPath())).hashes.size(), 5u);
}

TEST_F(CompileTest, CutOffFilesAndEntriesThatAreNoFilesNeverReachThePack) {
    putTexture(textures, "good.dds");
    // 129 bytes that claim 2048 x 2048.
    writeBytes(textures + "huge.dds", ddsBytes(2048, 2048, kDxt5, 1));
    // Opening a FIFO to read waits until someone writes to it, so the run has to look at the kind
    // of an entry before it opens it.
    ASSERT_EQ(::mkfifo((textures + "pipe.dds").c_str(), 0600), 0);
    // A link may be made to a target that does not exist, and nowhere.dds never does.
    std::filesystem::create_symlink(textures + "nowhere.dds", textures + "dangling.dds");
    std::filesystem::create_symlink("/dev/null", textures + "device.dds");
    std::filesystem::create_symlink(textures + "good.dds", textures + "linked.dds");
    // Files are read on worker threads ahead of the run; the lines and the
    // pack are the run's own, in the folder's order, for any number.
    for (unsigned threads : {1u, 2u, 5u}) {
        // With one thread as well as several, the lines must come out in the same order, whichever
        // file was read first.
        run.threads = threads;
        log.lines.clear();
        CompileSummary summary;
        // A FIFO opened for reading would wait here for a writer that never comes.
        EXPECT_TRUE(compile(windowOptions(), &summary));
        // huge.dds has one byte of pixel data. The size it claims needs 512 x 512 blocks of 16
        // bytes, which is the 4194304 in the message.
        EXPECT_EQ(log.lines, (std::vector<std::string>{
                                 "WARNING: Not a regular file, skipped: dangling.dds",
                                 "WARNING: Not a regular file, skipped: device.dds",
                                 "Compiled texture: GOOD",
                                 "ERROR: Pixel data shorter than the top image (1 of 4194304 bytes): huge.dds",
                                 "Compiled texture: LINKED",  // a link to a file is read as that file
                                 "WARNING: Not a regular file, skipped: pipe.dds",
                                 "Saving: " + packPath(),
                                 "Done.",
                             }))
            << threads;
        // The entries skipped with a warning count as found too: six in all, of which only the
        // good file and the link to it are accepted.
        EXPECT_EQ(summary.filesFound, 6u);
        EXPECT_EQ(summary.filesAccepted, 2u);
        std::vector<uint32_t> hashes = {referenceHash("GOOD"), referenceHash("LINKED")};
        std::sort(hashes.begin(), hashes.end());
        EXPECT_EQ(parsePack(readBytes(packPath())).hashes, hashes);
    }

    // The checks of a single file say the same.
    log.lines.clear();
    EXPECT_FALSE(log.take(checkDds(textures + "pipe.dds")));
    EXPECT_FALSE(log.take(checkDds(textures + "dangling.dds")));
    // For the dangling link the check of a single file reports an error on opening, where the run
    // skips the entry with a warning.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"WARNING: Not a regular file, skipped: pipe.dds",
                                                   "ERROR: Failed to open file: dangling.dds"}));
}

TEST_F(CompileTest, LongNamesAreCutWithAWarning) {
    // The name has 50 characters, so the last four, "olds", are cut and the stored name ends in H.
    // The warning shows the cut name, while the line "Compiled texture" still gives the full one.
    const std::string name = "a_texture_name_that_is_longer_than_the_field_holds";
    putTexture(textures, name + ".dds");
    EXPECT_TRUE(compile(windowOptions()));
    const std::string stored = "A_TEXTURE_NAME_THAT_IS_LONGER_THAN_THE_FIELD_H";
    ASSERT_EQ(stored.size(), 46u);
    EXPECT_EQ(
        log.lines,
        (std::vector<std::string>{
            "WARNING: Texture name longer than 46 characters, stored cut to " + stored + ": " + name + ".dds",
            "Compiled texture: A_TEXTURE_NAME_THAT_IS_LONGER_THAN_THE_FIELD_HOLDS", "Saving: " + packPath(), "Done."}));
}

TEST_F(CompileTest, AFileWhereTheFolderShouldBeSaysSo) {
    writeText(program.path + "textures", "not a folder");
    EXPECT_FALSE(compile(windowOptions()));
    // The browser is offered only when nothing stands at the path. A file in the folder's place is
    // an error and ends the run without a question.
    EXPECT_TRUE(browseTitles.empty());
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR: Not a folder: " + program.path + "/textures"});
}

TEST_F(CompileTest, TwoRunsWriteTheSameFile) {
    putTexture(textures, "one.dds", 8, 8, 1);
    putTexture(textures, "two.dds", 32, 8, 2);
    putTexture(textures, "three.dds", 4, 4, 3);
    ASSERT_TRUE(compile(windowOptions()));
    const std::vector<uint8_t> first = readBytes(packPath());
    // The second run replaces an existing pack and starts with a pack object that is already full.
    // Equal bytes mean that neither leaves a trace, and that nothing in the file depends on when
    // it was written.
    ASSERT_TRUE(compile(windowOptions()));
    EXPECT_EQ(pack.entries.size(), 3u);  // the first run's textures are gone
    EXPECT_EQ(readBytes(packPath()), first);
}

TEST_F(CompileTest, AnyNumberOfThreadsGivesTheSameFile) {
    makeFolder(textures);
    // From a few KB to many times larger; each holds at least its top image
    // (32 x 32), so none is refused.
    const size_t sizes[] = {3000, 4100, 4300, 9000, 30000, 70000};
    // Even numbers become DXT1 and odd ones DXT5. At 32 x 32 their top images take 512 and 1024
    // bytes, so even the smallest size, 3000, is enough.
    for (size_t k = 0; k < 6; ++k)
        writeBytes(textures + "t" + std::to_string(k) + ".dds",
                   ddsBytes(32, 32, k % 2 ? kDxt5 : kDxt1, sizes[k], static_cast<uint8_t>(k + 2)));
    std::vector<uint8_t> single;
    for (unsigned threads : {1u, 2u, 5u}) {
        run.threads = threads;
        ASSERT_TRUE(compile(windowOptions())) << threads;
        // The run with one thread must stay first in the list, because it supplies the file the
        // others are compared with.
        if (threads == 1)
            single = readBytes(packPath());
        else
            EXPECT_EQ(readBytes(packPath()), single) << threads;
    }
    ASSERT_EQ(parsePack(single).error, "");
}

TEST_F(CompileTest, ScriptRunsAfterAPauseInTheProgramFolder) {
    putTexture(textures, "road.dds");
    writeText(program.path + "tc.cmd", "copy textures.bin somewhere\r\n");
    EXPECT_TRUE(compile(windowOptions()));
    // The pause lies between the finished save and the start of the script, and its 500 comes from
    // the window's options.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Compiled texture: ROAD", "Saving: " + packPath(), "Done.",
                                                   "<pause 500>", "Executed tc.cmd"}));
    ASSERT_EQ(shellCalls.size(), 1u);
    EXPECT_TRUE(shellCalls[0].ownerIsNull);
    EXPECT_EQ(shellCalls[0].path, program.path + "tc.cmd");
    EXPECT_EQ(shellCalls[0].workingFolder, program.path);
}

TEST_F(CompileTest, NoScriptWithoutASavedPack) {
    writeText(program.path + "tc.cmd", "echo\r\n");
    makeFolder(textures);
    // The only file is refused for its format, so the save is called with an empty pack and fails.
    writeBytes(textures + "bad.dds", ddsBytes(8, 8, kDxt3, 64));
    EXPECT_TRUE(compile(windowOptions()));  // the save was called
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"ERROR: Supported compression are: DXT1 and DXT5: bad.dds", "  found DXT3",
                                        "Saving: " + packPath(), "ERROR: 0 textures to save."}));

    // A pack that cannot be written: its place is taken by a folder.
    log.lines.clear();
    // bad.dds is still in the folder, but now there is one texture to save, so only the folder at
    // the pack's path can make the save fail.
    putTexture(textures, "good.dds");
    makeFolder(packPath());
    CompileSummary summary;
    EXPECT_TRUE(compile(windowOptions(), &summary));
    EXPECT_FALSE(summary.saved);
    // The two checks below index from the end of the log and need at least two lines.
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[log.lines.size() - 2], "Saving: " + packPath());
    EXPECT_EQ(log.lines.back(), "ERROR: Failed to write file (it is a folder): " + packPath());
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Done."), 0);
    EXPECT_TRUE(std::filesystem::is_directory(packPath()));
    // Nothing clears the calls between the two runs, so this covers both, although tc.cmd was
    // there all the time.
    EXPECT_TRUE(shellCalls.empty());
}

TEST_F(CompileTest, ConsoleOptionsReportAMissingFolderAndAFailedScript) {
    // Built by hand as a console program would, not from the window's options: a missing folder is
    // an error here instead of a question.
    CompileOptions options;
    options.textureFolder = program.path + "nowhere";
    options.askWhenFolderMissing = false;
    options.outputPath = program.path + "out.bin";
    EXPECT_FALSE(compile(options));
    EXPECT_TRUE(browseTitles.empty());
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR: Folder not found: " + program.path + "nowhere"});

    log.lines.clear();
    putTexture(program.path + "in/", "x.dds");
    writeText(program.path + "post.sh", "exit 3\n");
    std::vector<std::pair<std::string, std::string>> runs;
    options.textureFolder = program.path + "in";
    options.scriptPath = program.path + "post.sh";
    options.scriptWorkingFolder = program.path;
    options.scriptDelayMilliseconds = 0;
    // Takes the place of the shell, so the text of post.sh is never run; the false returned here
    // is what makes the script count as failed. The call is recorded to show which script and
    // folder were passed.
    options.runScript = [&](const std::string& script, const std::string& folder) {
        runs.emplace_back(script, folder);
        return false;
    };
    CompileSummary summary;
    // The run still counts as complete, because the pack was saved before the script started. The
    // failure shows in scriptFailed and in the last line of the log.
    EXPECT_TRUE(compile(options, &summary));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"Compiled texture: X", "Saving: " + program.path + "out.bin", "Done.",
                                        "Executed post.sh", "ERROR: Script failed: " + program.path + "post.sh"}));
    EXPECT_EQ(runs, (std::vector<std::pair<std::string, std::string>>{{program.path + "post.sh", program.path}}));
    EXPECT_TRUE(summary.scriptFailed);
    // A runScript function replaces the shell hook entirely; the script is not started a second
    // time through it.
    EXPECT_TRUE(shellCalls.empty());
}

}  // namespace
