// texforge-cli as a user runs it: its command line, compile's folders, outputs,
// jobs and script, and progress on a terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "json_check.h"
#include "dds_reader.h"
#include "texture_pack.h"
#include "write_pack.h"
#include "utf8.h"
#include "vkr_version.h"

namespace texforge_test {
namespace {

// rfind is told to start at index 0, so it can only match at the very beginning of the output. The
// expected 0 therefore means that the help opens with these usage lines, while whatever follows
// them is left free.
TEST_F(CliTest, HelpAndVersion) {
    const CliResult help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(
        help.out.rfind("Usage: texforge-cli compile [FOLDER] [-o FILE|DIR] [--script FILE] [-j N] [--resize] "
                       "[--format F] [--fast] [--keep-going] [-q]\n"
                       "       texforge-cli list PACK [--json]\n"
                       "       texforge-cli verify PACK... [-q]\n"
                       "       texforge-cli extract PACK [-o DIR] [-y] [--png] [-q] [NAME...]\n"
                       "       texforge-cli convert FILE... [-o DIR] [-y] [--resize] [--format F] [--fast] [-j N] "
                       "[-q]\n",
                       0),
        0u)
        << help.out;
    // Each needle starts with a line break and exactly two spaces, so it finds the entry that
    // explains a command or option. The same words in the usage lines above do not match, since
    // those lines go on with the program's name.
    for (const char* line : {"\n  compile ", "\n  list ", "\n  verify ", "\n  extract ", "\n  -o, --output PATH ",
                             "\n  -y, --overwrite ", "\n  --json "})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(run("compile --help").exitCode, 0);

    const CliResult version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    // VKR_VERSION has to be a string literal, because it is joined to its neighbours when the test
    // is compiled.
    EXPECT_EQ(version.out, "texforge-cli " VKR_VERSION "\n");
}

// A usage error is told apart from a failed run by its exit code: 2 here, 1 where the command line
// was fine but the work was not.
TEST_F(CliTest, UsageErrorsExitWithTwoAndDoNothing) {
    struct Case {
        std::string args, message;
    };
    // The shell parses args first, so '' reaches the tool as an empty argument and must be refused
    // like a missing one. The -j messages name the option as it was typed (-j or --jobs), while -y
    // is reported under its long name --overwrite. The thread limits are probed just outside the
    // range at 0 and 1025, and with text that merely begins with a digit, 2x.
    const std::vector<Case> cases = {
        {"", "texforge-cli: missing command (compile, list, verify, extract or convert)\n"},
        {"build", "texforge-cli: unknown command: build\n"},
        {"compile --bogus", "texforge-cli: unknown option: --bogus\n"},
        {"compile -x", "texforge-cli: unknown option: -x\n"},
        {"compile a b", "texforge-cli: too many arguments: b\n"},
        {"compile -o", "texforge-cli: option -o needs a PATH\n"},
        {"compile --script", "texforge-cli: option --script needs a FILE\n"},
        {"compile -o ''", "texforge-cli: option -o needs a PATH\n"},
        {"compile --output=", "texforge-cli: option --output needs a PATH\n"},
        {"compile --quiet=yes", "texforge-cli: option --quiet takes no value\n"},
        {"compile --json", "texforge-cli: option --json does not apply to compile\n"},
        {"verify -y p.bin", "texforge-cli: option --overwrite does not apply to verify\n"},
        {"list", "texforge-cli: missing PACK for list\n"},
        {"list a.bin b.bin", "texforge-cli: too many arguments: b.bin\n"},
        {"extract -o out", "texforge-cli: missing PACK for extract\n"},
        {"compile -j", "texforge-cli: option -j needs a number of threads\n"},
        {"compile -j 0", "texforge-cli: option -j needs a number of threads from 1 to 1024: 0\n"},
        {"compile --jobs 2x", "texforge-cli: option --jobs needs a number of threads from 1 to 1024: 2x\n"},
        {"compile -j -1", "texforge-cli: option -j needs a number of threads from 1 to 1024: -1\n"},
        {"compile -j 1025", "texforge-cli: option -j needs a number of threads from 1 to 1024: 1025\n"},
    };
    // With a texture in the default folder, a compile that wrongly went ahead would have something
    // to save. Without it the check for textures.bin at the end would prove nothing.
    putTexture("textures/a.dds");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message + "Try 'texforge-cli --help' for more information.\n");
    }
    // One check after all runs is enough, since a pack saved by any of them under the default name
    // would still be here.
    EXPECT_FALSE(std::filesystem::exists(work.path + "textures.bin"));
}

// A name that is not UTF-8 is never shown as other characters: its bytes
// that are no UTF-8 as \xHH, and its exact bytes beside it (name_bytes).
TEST_F(CliTest, ListJsonShowsNamesThatAreNotUtf8WithTheirBytes) {
    // E9 on its own is no UTF-8: it announces a longer sequence, but a dot follows.
    putTexture("textures/caf\xE9.dds");  // a name from a Windows-1252 file system
    // C3 A9 is a printable letter in UTF-8 and C2 9B is the control character U+009B. Both are
    // well-formed, so this name tests escaping without any broken bytes.
    putTexture("textures/caf\xC3\xA9 \xC2\x9B.dds");
    ASSERT_EQ(run("compile -q").exitCode, 0);
    const CliResult json = run("list --json textures.bin");
    EXPECT_EQ(json.exitCode, 0);
    // The C++ literal stands for two backslashes in the output, which JSON reads back as one, so
    // the decoded name holds the visible text \xe9. The name_bytes value is the stored name in
    // hex: 43 41 46 for CAF, then the raw e9.
    EXPECT_NE(json.out.find("{\"name\": \"CAF\\\\xe9\", \"name_bytes\": \"434146e9\", "), std::string::npos)
        << json.out;
    // The hash follows the name directly, which shows that a well-formed name gets no name_bytes.
    // Its control character appears as a JSON escape instead of raw.
    EXPECT_NE(json.out.find("{\"name\": \"CAF\xC3\xA9 \\u009b\", \"hash"), std::string::npos) << json.out;
    EXPECT_TRUE(isValidUtf8(json.out));
    EXPECT_TRUE(json_check::isJsonDocument(json.out)) << json.out;
}

// A name the pack cannot carry is refused at compile, naming the file and
// the rule; one from a pack made elsewhere never reaches the terminal raw.
TEST_F(CliTest, ControlCharactersInNamesAreRefusedAtCompileAndEscapedWhenListed) {
    // The name holds a real line break, which would split the error message in two if it were
    // printed as it is.
    putTexture("textures/a\nb.dds");
    putTexture("textures/ok.dds");
    // With --keep-going the refused name does not stop the run, so ok.dds still ends up in a pack,
    // which is the one record expected below.
    const CliResult compile = run("compile -q --keep-going");
    EXPECT_NE(compile.err.find("ERROR: Texture name cannot hold control characters (line breaks, tabs, escape "
                               "codes): a\\x0ab.dds\n"),
              std::string::npos)
        << compile.err;
    ASSERT_EQ(pack("textures.bin").records.size(), 1u);

    TexturePack made;
    // Admitted without the compile run's rule for names, as another tool might.
    ASSERT_TRUE(admitDdsBytes(made, work.path + "\x1b[31mred.dds", ddsBytes(8, 8, kDxt1, 64)).ok());
    ASSERT_TRUE(savePack(made, work.path + "odd.bin", RunHooks()).ok());
    const CliResult list = run("list odd.bin");
    EXPECT_EQ(list.exitCode, 0);
    // The expected text is the four visible characters \x1b, not the escape byte. The stored name
    // is in upper case (m became M), but the escape is added when the name is shown and keeps its
    // lower-case x1b.
    EXPECT_NE(list.out.find("\n\\x1b[31MRED  "), std::string::npos) << list.out;
    const CliResult extract = run("extract odd.bin -o out -q");
    EXPECT_EQ(extract.exitCode, 1);
    EXPECT_EQ(extract.err, "ERROR: Texture name cannot be a file name: \\x1b[31MRED\n");
    // The shell's printf turns the octal codes into real ESC and BEL bytes, so the tool receives a
    // raw terminal sequence as NAME. The double quotes keep it one argument.
    const CliResult missing = run("extract odd.bin -o out -q \"$(printf '\\033]0;title\\007')\"");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "ERROR: No texture named \\x1b]0;title\\x07 in: odd.bin\n");
    // The name can come back from a file, a pack or the command line, so the output of all three
    // ways is searched for a raw escape byte.
    for (const std::string& text : {compile.err, list.out, list.err, extract.err, missing.err})
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
}

// No folder and no -o are given, so both the textures folder and textures.bin are found relative
// to the current folder, which run() sets to work.
TEST_F(CliTest, DefaultFolderAndOutputInTheCurrentFolder) {
    putTexture("textures/wall.dds");
    // The upper-case extension shows that the search ignores case, and the mixed-case name that
    // textures are stored in upper case without their extension.
    putTexture("textures/Sky.DDS", 16, 16, kDxt5);
    const CliResult r = run("compile");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The lines follow the folder search; only the last two are fixed.
    EXPECT_NE(r.out.find("Compiled texture: WALL\n"), std::string::npos);
    EXPECT_NE(r.out.find("Compiled texture: SKY\n"), std::string::npos);
    // The byte count is taken from the file on disk, so the summary is held to what was really
    // written and not to a number fixed in the test.
    const std::string tail = "Saving: textures.bin\nDone.\nSummary: 2 accepted, 0 rejected, " +
                             std::to_string(readBytes(work.path + "textures.bin").size()) +
                             " bytes written to textures.bin\n";
    // This must stop the test when the output is too short: the subtraction below would wrap
    // around to a huge position and substr would throw.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    const ParsedPack p = pack("textures.bin");
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.hashes.size(), 2u);
}

TEST_F(CliTest, AnyNumberOfJobsWritesTheSamePack) {
    // Nine textures are more than the largest number of jobs tried, so workers have to take
    // several each. Even numbers are DXT1 and odd ones DXT5, which mixes image sizes and with them
    // the time each one takes.
    for (int k = 0; k < 9; ++k) putTexture("textures/t" + std::to_string(k) + ".dds", 32, 16, k % 2 ? kDxt5 : kDxt1);
    for (const char* jobs : {"1", "2", "5"}) {
        const CliResult r = run(std::string("compile -j ") + jobs + " -o " + jobs + ".bin");
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    // The pack made by one job is the reference. It is parsed first, because three equally broken
    // files would also compare as equal; the byte comparison then covers order as well as content.
    const std::vector<uint8_t> single = readBytes(work.path + "1.bin");
    ASSERT_EQ(pack("1.bin").error, "");
    EXPECT_EQ(readBytes(work.path + "2.bin"), single);
    EXPECT_EQ(readBytes(work.path + "5.bin"), single);
}

TEST_F(CliTest, RejectedFilesGoToStderrAndExitOne) {
    putTexture("in/a.dds");
    // Neither 640 nor 480 is a power of two. The nearest one to both is 512, which is the size the
    // advice in the message names.
    putTexture("in/b.dds", 640, 480);
    const CliResult r = run("compile in -o out.bin --keep-going");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "ERROR: Height and width must be power of 2: b.dds\n  found 640 x 480\n"
              "  resize the picture to 512 x 512 and save it as DDS again\n");
    EXPECT_EQ(r.out, "Compiled texture: A\nSaving: out.bin\nDone.\nSummary: 1 accepted, 1 rejected, " +
                         std::to_string(readBytes(work.path + "out.bin").size()) + " bytes written to out.bin\n");
    EXPECT_EQ(pack("out.bin").hashes, std::vector<uint32_t>{referenceHash("A")});

    // -q silences stdout only: errors, exit code and pack must be the same as in the run above.
    // The options stand before the folder this time, so their place is tested too.
    const CliResult quiet = run("compile -q --keep-going in -o quiet.bin");
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, r.err);
    EXPECT_EQ(readBytes(work.path + "quiet.bin"), readBytes(work.path + "out.bin"));
}

TEST_F(CliTest, NothingWrittenExitsOne) {
    // Sides of 8 are powers of two, so the DXT3 format is the only thing left to refuse.
    putTexture("rejected/x.dds", 8, 8, kDxt3);
    makeFolder(work.path + "empty");
    makeFolder(work.path + "outdir");
    struct Case {
        std::string args, out, err;
    };
    // Only the first case gets as far as saving, hence its "Saving:" line and the error about 0
    // textures. The others find no files or no folder and end before that, but still print a
    // summary.
    const std::vector<Case> cases = {
        {"compile rejected -o r.bin --keep-going", "Saving: r.bin\nSummary: 0 accepted, 1 rejected, nothing written\n",
         "ERROR: Supported compression are: DXT1 and DXT5: x.dds\n  found DXT3\nERROR: 0 textures to save.\n"},
        {"compile empty -o e.bin", "Summary: 0 accepted, 0 rejected, nothing written\n", "WARNING: No files found.\n"},
        {"compile nowhere -o n.bin", "Summary: 0 accepted, 0 rejected, nothing written\n",
         "ERROR: Folder not found: nowhere\n"},
        {"compile -o m.bin", "Summary: 0 accepted, 0 rejected, nothing written\n",
         "ERROR: Folder not found: textures\n"},
        {"compile rejected/x.dds -o f.bin", "Summary: 0 accepted, 0 rejected, nothing written\n",
         "ERROR: Not a folder: rejected/x.dds\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // Each case has an output name of its own, so a file left behind tells which case wrote it.
    for (const char* name : {"r.bin", "e.bin", "n.bin", "m.bin", "f.bin"})
        EXPECT_FALSE(std::filesystem::exists(work.path + name)) << name;
}

TEST_F(CliTest, OutputAsFileOrFolderAndWhyAWriteFailed) {
    putTexture("in/a.dds");
    makeFolder(work.path + "outdir");
    struct Case {
        std::string args, written;
    };
    // An existing folder given to -o receives the default name textures.bin, with or without a
    // final slash. The last two cases name the file itself, once joined by = and once as a
    // separate argument.
    for (const Case& c : std::vector<Case>{{"compile in -o outdir", "outdir/textures.bin"},
                                           {"compile in -o outdir/", "outdir/textures.bin"},
                                           {"compile in --output=outdir/pack.bin", "outdir/pack.bin"},
                                           {"compile in --output other.bin", "other.bin"}}) {
        SCOPED_TRACE(c.args);
        // The first two cases write to the same path. Without this the second could pass on the
        // file left by the first.
        std::filesystem::remove(work.path + c.written);
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("Saving: " + c.written + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(pack(c.written).error, "");
    }

    // A pack that cannot be written says why, and an old pack stays as it was.
    makeFolder(work.path + "taken/textures.bin");
    // This file serves twice: as the old pack whose text must survive, and as a plain file used
    // like a folder in old.bin/x.bin, which is reported as a missing folder.
    writeText(work.path + "old.bin", "old pack");
    struct Failure {
        std::string args, err;
    };
    for (const Failure& f : std::vector<Failure>{
             {"compile in -o missing/t.bin", "ERROR: Failed to write file (folder missing: missing/): missing/t.bin\n"},
             {"compile in -o taken", "ERROR: Failed to write file (it is a folder): taken/textures.bin\n"},
             {"compile in -o old.bin/x.bin", "ERROR: Failed to write file (folder missing: old.bin/): old.bin/x.bin\n"},
         }) {
        SCOPED_TRACE(f.args);
        const CliResult r = run(f.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, f.err);
        // One accepted texture shows that the failure came from the save and not from the input.
        EXPECT_NE(r.out.find("Summary: 1 accepted, 0 rejected, nothing written\n"), std::string::npos) << r.out;
    }
    EXPECT_EQ(textOf(readBytes(work.path + "old.bin")), "old pack");
}

TEST_F(CliTest, AwkwardNamesAndOptionsEnd) {
    // The folder's name starts with a dash and would be read as options; the -- in the command
    // ends the options before it.
    putTexture("-odd folder/road sign.dds");
    putTexture("-odd folder/caf\xc3\xa9.Dds");
    putTexture("-odd folder/UPPER.DDS");
    // This file holds valid DDS bytes, so only its extension can keep it out of the pack.
    putTexture("-odd folder/notes.txt");
    const CliResult r = run("compile -o 'my pack.bin' -- '-odd folder'");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Compiled texture: ROAD SIGN\n"), std::string::npos);
    EXPECT_NE(r.out.find("Compiled texture: CAF\xc3\xa9\n"), std::string::npos);
    EXPECT_NE(r.out.find("Compiled texture: UPPER\n"), std::string::npos);
    EXPECT_NE(r.out.find("Saving: my pack.bin\n"), std::string::npos);
    // Only ASCII letters change case: the bytes C3 A9 stay as they are while caf becomes CAF. The
    // list is sorted because the pack's hashes are expected in ascending order.
    std::vector<uint32_t> hashes = {referenceHash("ROAD SIGN"), referenceHash("CAF\xc3\xa9"), referenceHash("UPPER")};
    std::sort(hashes.begin(), hashes.end());
    const ParsedPack p = pack("my pack.bin");
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.hashes, hashes);
}

TEST_F(CliTest, ScriptRunsOnlyAfterASaveInThePacksFolder) {
    putTexture("in/a.dds");
    makeFolder(work.path + "out");
    // The script proves where it ran: beside the new pack.
    writeText(work.path + "post.sh", "test -f textures.bin && echo ran > script_ran.txt\n");
    // post.sh lies in the current folder but runs in out, so its relative path has to be resolved
    // before the folder changes.
    const CliResult r = run("compile in -o out/textures.bin --script post.sh");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "Compiled texture: A\nSaving: out/textures.bin\nDone.\nExecuted post.sh\nSummary: 1 accepted, 0 "
              "rejected, " +
                  std::to_string(readBytes(work.path + "out/textures.bin").size()) +
                  " bytes written to out/textures.bin\n");
    EXPECT_EQ(textOf(readBytes(work.path + "out/script_ran.txt")), "ran\n");

    writeText(work.path + "fail.sh", "exit 3\n");
    const CliResult failed = run("compile in -o out/textures.bin --script fail.sh -q");
    EXPECT_EQ(failed.exitCode, 1);
    // The message gives the full path although the argument was relative. canonical also resolves
    // links, so the comparison holds when the temporary folder is itself reached through one.
    const std::string scriptPath = std::filesystem::canonical(work.path + "fail.sh").string();
    EXPECT_EQ(failed.err, "ERROR: Script failed: " + scriptPath + "\n");

    // Nothing saved, nothing run.
    std::filesystem::remove(work.path + "out/script_ran.txt");
    putTexture("bad/x.dds", 3, 3);
    // The pack of the first run is still in out, so post.sh would succeed and leave its file again
    // if it were started. That makes the missing script_ran.txt a real proof.
    const CliResult unsaved = run("compile bad -o out/textures.bin --script post.sh");
    EXPECT_EQ(unsaved.exitCode, 1);
    EXPECT_EQ(unsaved.out.find("Executed"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(work.path + "out/script_ran.txt"));

    // A missing script is found before anything is saved: new.bin must not exist, so the run
    // cannot end with a pack whose script never ran.
    const CliResult missing = run("compile in -o out/new.bin --script nothere.sh");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "ERROR: Failed to open file: nothere.sh\n");
    EXPECT_FALSE(std::filesystem::exists(work.path + "out/new.bin"));
}

// Progress is for a person at a terminal: script(1) gives the tool one.
TEST_F(CliTest, ProgressOnlyOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    putTexture("in/a.dds");
    putTexture("in/b.dds");
    auto onTerminal = [&](const std::string& args) {
        const std::string log = capture.path + "terminal.txt";
        // Two shells read this command, so it is quoted twice: the tool's path for the shell that
        // script starts, and the whole inner command for the outer one. The e in -qec makes script
        // pass on the tool's exit code; without it the check below would only cover script itself.
        const std::string command = "cd " + shellQuoted(work.path) + " && script -qec " +
                                    shellQuoted(VKR_TOOL_PREFIX + shellQuoted(TEXFORGE_CLI) + " " + args) + " " +
                                    shellQuoted(log) + " >/dev/null 2>&1 </dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return textOf(readBytes(log));
    };
    // The carriage return sends the cursor back to the start of the line, so each count overwrites
    // the one before it.
    const std::string shown = onTerminal("compile in -o p.bin");
    EXPECT_NE(shown.find("\rCompressing texture 1 of 2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rCompressing texture 2 of 2"), std::string::npos) << shown;
    EXPECT_EQ(onTerminal("compile -q in -o q.bin").find("Compressing"), std::string::npos);
    // Not a terminal: the run's lines only (the other tests check them exactly).
    EXPECT_EQ(run("compile in -o r.bin").err.find("Compressing"), std::string::npos);
}

}  // namespace
}  // namespace texforge_test
