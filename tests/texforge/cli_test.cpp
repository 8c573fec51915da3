// texforge-cli as a user runs it: the built program, its streams and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pack_test_support.h"

#ifndef TEXFORGE_CLI
#error "TEXFORGE_CLI must name the built texforge-cli"
#endif

namespace {

struct CliResult {
    int exitCode = -1;
    std::string out, err;
};

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct CliTest : ::testing::Test {
    ScratchFolder work;     // the current folder of each run
    ScratchFolder capture;  // its stdout and stderr

    // args are passed to the shell as written: quote what needs it.
    CliResult run(const std::string& args) {
        const std::string out = capture.path + "stdout", err = capture.path + "stderr";
        const std::string command = "cd " + shellQuoted(work.path) + " && " + shellQuoted(TEXFORGE_CLI) + " " + args +
                                    " >" + shellQuoted(out) + " 2>" + shellQuoted(err) + " </dev/null";
        const int status = std::system(command.c_str());
        CliResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = textOf(readBytes(out));
        r.err = textOf(readBytes(err));
        return r;
    }

    void putTexture(const std::string& relativePath, uint32_t width = 8, uint32_t height = 8, uint32_t fourCC = kDxt1) {
        const std::string path = work.path + relativePath;
        makeFolder(std::filesystem::path(path).parent_path().string());
        writeBytes(path, ddsBytes(width, height, fourCC, 64));
    }

    ParsedPack pack(const std::string& relativePath) { return parsePack(readBytes(work.path + relativePath)); }
};

TEST_F(CliTest, HelpAndVersion) {
    const CliResult help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: texforge-cli compile [FOLDER] [-o FILE] [--script FILE] [-q]\n", 0), 0u)
        << help.out;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(run("compile --help").exitCode, 0);

    const CliResult version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "texforge-cli 0.5.0\n");
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndDoNothing) {
    struct Case {
        std::string args, message;
    };
    const std::vector<Case> cases = {
        {"", "texforge-cli: missing command (compile)\n"},
        {"build", "texforge-cli: unknown command: build\n"},
        {"compile --bogus", "texforge-cli: unknown option: --bogus\n"},
        {"compile -x", "texforge-cli: unknown option: -x\n"},
        {"compile a b", "texforge-cli: too many arguments: b\n"},
        {"compile -o", "texforge-cli: option -o needs a file name\n"},
        {"compile --script", "texforge-cli: option --script needs a file name\n"},
        {"compile -j", "texforge-cli: option -j needs a number of threads\n"},
        {"compile -j 0", "texforge-cli: option -j needs a number of threads from 1 to 1024: 0\n"},
        {"compile --jobs 2x", "texforge-cli: option --jobs needs a number of threads from 1 to 1024: 2x\n"},
        {"compile -j -1", "texforge-cli: option -j needs a number of threads from 1 to 1024: -1\n"},
        {"compile -j 1025", "texforge-cli: option -j needs a number of threads from 1 to 1024: 1025\n"},
        {"compile -o ''", "texforge-cli: option -o needs a file name\n"},
    };
    putTexture("textures/a.dds");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.message + "Try 'texforge-cli --help' for more information.\n");
    }
    EXPECT_FALSE(std::filesystem::exists(work.path + "textures.bin"));
}

TEST_F(CliTest, DefaultFolderAndOutputInTheCurrentFolder) {
    putTexture("textures/wall.dds");
    putTexture("textures/Sky.DDS", 16, 16, kDxt5);
    const CliResult r = run("compile");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The lines follow the folder search; only the last two are fixed.
    EXPECT_NE(r.out.find("Compiled texture: WALL\n"), std::string::npos);
    EXPECT_NE(r.out.find("Compiled texture: SKY\n"), std::string::npos);
    const std::string tail = "Saving: textures.bin\nDone.\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    const ParsedPack p = pack("textures.bin");
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.hashes.size(), 2u);
}

TEST_F(CliTest, AnyNumberOfJobsWritesTheSamePack) {
    for (int k = 0; k < 9; ++k) putTexture("textures/t" + std::to_string(k) + ".dds", 32, 16, k % 2 ? kDxt5 : kDxt1);
    for (const char* jobs : {"1", "2", "5"}) {
        const CliResult r = run(std::string("compile -j ") + jobs + " -o " + jobs + ".bin");
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    const std::vector<uint8_t> single = readBytes(work.path + "1.bin");
    ASSERT_EQ(pack("1.bin").error, "");
    EXPECT_EQ(readBytes(work.path + "2.bin"), single);
    EXPECT_EQ(readBytes(work.path + "5.bin"), single);
}

TEST_F(CliTest, RejectedFilesGoToStderrAndExitOne) {
    putTexture("in/a.dds");
    putTexture("in/b.dds", 640, 480);
    const CliResult r = run("compile in -o out.bin");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "ERROR: Height and width must be power of 2: b.dds\n");
    EXPECT_EQ(r.out, "Compiled texture: A\nSaving: out.bin\nDone.\n");
    EXPECT_EQ(pack("out.bin").hashes, std::vector<uint32_t>{referenceHash("A")});

    const CliResult quiet = run("compile -q in -o quiet.bin");
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, r.err);
    EXPECT_EQ(readBytes(work.path + "quiet.bin"), readBytes(work.path + "out.bin"));
}

TEST_F(CliTest, NothingWrittenExitsOne) {
    putTexture("rejected/x.dds", 8, 8, kDxt3);
    makeFolder(work.path + "empty");
    makeFolder(work.path + "outdir");
    struct Case {
        std::string args, out, err;
    };
    const std::vector<Case> cases = {
        {"compile rejected -o r.bin", "Saving: r.bin\n",
         "ERROR: Supported compression are: DXT1 and DXT5: x.dds\nERROR: 0 textures to save.\n"},
        {"compile empty -o e.bin", "", "WARNING: No files found.\n"},
        {"compile nowhere -o n.bin", "", "ERROR: Folder not found: nowhere\n"},
        {"compile -o m.bin", "", "ERROR: Folder not found: textures\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    for (const char* name : {"r.bin", "e.bin", "n.bin", "m.bin"})
        EXPECT_FALSE(std::filesystem::exists(work.path + name)) << name;
}

TEST_F(CliTest, FailedWriteKeepsTheOldPack) {
    putTexture("in/a.dds");
    makeFolder(work.path + "outdir");
    const CliResult toFolder = run("compile in -o outdir");
    EXPECT_EQ(toFolder.exitCode, 1);
    EXPECT_EQ(toFolder.out, "Compiled texture: A\nSaving: outdir\n");
    EXPECT_EQ(toFolder.err, "ERROR: Failed to write file: outdir\n");
    EXPECT_TRUE(std::filesystem::is_directory(work.path + "outdir"));

    const CliResult noFolder = run("compile in -o missing/t.bin");
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_EQ(noFolder.err, "ERROR: Failed to write file: missing/t.bin\n");
}

TEST_F(CliTest, AwkwardNamesAndOptionsEnd) {
    putTexture("-odd folder/road sign.dds");
    putTexture("-odd folder/caf\xc3\xa9.Dds");
    putTexture("-odd folder/UPPER.DDS");
    putTexture("-odd folder/notes.txt");
    const CliResult r = run("compile -o 'my pack.bin' -- '-odd folder'");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Compiled texture: ROAD SIGN\n"), std::string::npos);
    EXPECT_NE(r.out.find("Compiled texture: CAF\xc3\xa9\n"), std::string::npos);
    EXPECT_NE(r.out.find("Compiled texture: UPPER\n"), std::string::npos);
    EXPECT_NE(r.out.find("Saving: my pack.bin\n"), std::string::npos);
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
    const CliResult r = run("compile in -o out/textures.bin --script post.sh");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Compiled texture: A\nSaving: out/textures.bin\nDone.\nExecuted post.sh\n");
    EXPECT_EQ(textOf(readBytes(work.path + "out/script_ran.txt")), "ran\n");

    writeText(work.path + "fail.sh", "exit 3\n");
    const CliResult failed = run("compile in -o out/textures.bin --script fail.sh -q");
    EXPECT_EQ(failed.exitCode, 1);
    const std::string scriptPath = std::filesystem::canonical(work.path + "fail.sh").string();
    EXPECT_EQ(failed.err, "ERROR: Script failed: " + scriptPath + "\n");

    // Nothing saved, nothing run.
    std::filesystem::remove(work.path + "out/script_ran.txt");
    putTexture("bad/x.dds", 3, 3);
    const CliResult unsaved = run("compile bad -o out/textures.bin --script post.sh");
    EXPECT_EQ(unsaved.exitCode, 1);
    EXPECT_EQ(unsaved.out.find("Executed"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(work.path + "out/script_ran.txt"));

    const CliResult missing = run("compile in -o out/new.bin --script nothere.sh");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "ERROR: Failed to open file: nothere.sh\n");
    EXPECT_FALSE(std::filesystem::exists(work.path + "out/new.bin"));
}

}  // namespace
