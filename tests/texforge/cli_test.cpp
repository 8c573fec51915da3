// texforge-cli as a user runs it: the built program, its streams and exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bc_decoder.h"
#include "json_check.h"
#include "pack_reader.h"
#include "pack_test_support.h"
#include "picture_codec.h"
#include "picture_files.h"
#include "dds_reader.h"
#include "texture_pack.h"
#include "write_pack.h"
#include "utf8.h"
#include "vkr_version.h"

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
    TempFolder work;     // the current folder of each run
    TempFolder capture;  // its stdout and stderr

    // args are passed to the shell as written: quote what needs it.
    CliResult run(const std::string& args) {
        const std::string out = capture.path + "stdout", err = capture.path + "stderr";
        const std::string command = "cd " + shellQuoted(work.path) + " && " VKR_TOOL_PREFIX +
                                    shellQuoted(TEXFORGE_CLI) + " " + args + " >" + shellQuoted(out) + " 2>" +
                                    shellQuoted(err) + " </dev/null";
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
        writeBytes(path, ddsBytes(width, height, fourCC, std::max<size_t>(64, topImageBytes(width, height, fourCC))));
    }

    ParsedPack pack(const std::string& relativePath) { return parsePack(readBytes(work.path + relativePath)); }
};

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
    for (const char* line : {"\n  compile ", "\n  list ", "\n  verify ", "\n  extract ", "\n  -o, --output PATH ",
                             "\n  -y, --overwrite ", "\n  --json "})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(run("compile --help").exitCode, 0);

    const CliResult version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "texforge-cli " VKR_VERSION "\n");
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndDoNothing) {
    struct Case {
        std::string args, message;
    };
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

// A name that is not UTF-8 is never shown as other characters: its bytes
// that are no UTF-8 as \xHH, and its exact bytes beside it (name_bytes).
TEST_F(CliTest, ListJsonShowsNamesThatAreNotUtf8WithTheirBytes) {
    putTexture("textures/caf\xE9.dds");  // a name from a Windows-1252 file system
    putTexture("textures/caf\xC3\xA9 \xC2\x9B.dds");
    ASSERT_EQ(run("compile -q").exitCode, 0);
    const CliResult json = run("list --json textures.bin");
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_NE(json.out.find("{\"name\": \"CAF\\\\xe9\", \"name_bytes\": \"434146e9\", "), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("{\"name\": \"CAF\xC3\xA9 \\u009b\", \"hash"), std::string::npos) << json.out;
    EXPECT_TRUE(isValidUtf8(json.out));
    EXPECT_TRUE(json_check::isJsonDocument(json.out)) << json.out;
}

// A name the pack cannot carry is refused at compile, naming the file and
// the rule; one from a pack made elsewhere never reaches the terminal raw.
TEST_F(CliTest, ControlCharactersInNamesAreRefusedAtCompileAndEscapedWhenListed) {
    putTexture("textures/a\nb.dds");
    putTexture("textures/ok.dds");
    const CliResult compile = run("compile -q --keep-going");
    EXPECT_NE(compile.err.find("ERROR: Texture name cannot hold control characters (line breaks, tabs, escape "
                               "codes): a\\x0ab.dds\n"),
              std::string::npos)
        << compile.err;
    ASSERT_EQ(pack("textures.bin").records.size(), 1u);

    // Admitted without the compile run's rule for names, as another tool might.
    TexturePack made;
    ASSERT_TRUE(admitDdsBytes(made, work.path + "\x1b[31mred.dds", ddsBytes(8, 8, kDxt1, 64)).ok());
    ASSERT_TRUE(savePack(made, work.path + "odd.bin", RunHooks()).ok());
    const CliResult list = run("list odd.bin");
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("\n\\x1b[31MRED  "), std::string::npos) << list.out;
    const CliResult extract = run("extract odd.bin -o out -q");
    EXPECT_EQ(extract.exitCode, 1);
    EXPECT_EQ(extract.err, "ERROR: Texture name cannot be a file name: \\x1b[31MRED\n");
    const CliResult missing = run("extract odd.bin -o out -q \"$(printf '\\033]0;title\\007')\"");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "ERROR: No texture named \\x1b]0;title\\x07 in: odd.bin\n");
    for (const std::string& text : {compile.err, list.out, list.err, extract.err, missing.err})
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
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
    const std::string tail = "Saving: textures.bin\nDone.\nSummary: 2 accepted, 0 rejected, " +
                             std::to_string(readBytes(work.path + "textures.bin").size()) +
                             " bytes written to textures.bin\n";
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
    const CliResult r = run("compile in -o out.bin --keep-going");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "ERROR: Height and width must be power of 2: b.dds\n  found 640 x 480\n"
              "  resize the picture to 512 x 512 and save it as DDS again\n");
    EXPECT_EQ(r.out, "Compiled texture: A\nSaving: out.bin\nDone.\nSummary: 1 accepted, 1 rejected, " +
                         std::to_string(readBytes(work.path + "out.bin").size()) + " bytes written to out.bin\n");
    EXPECT_EQ(pack("out.bin").hashes, std::vector<uint32_t>{referenceHash("A")});

    const CliResult quiet = run("compile -q --keep-going in -o quiet.bin");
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
    for (const char* name : {"r.bin", "e.bin", "n.bin", "m.bin", "f.bin"})
        EXPECT_FALSE(std::filesystem::exists(work.path + name)) << name;
}

TEST_F(CliTest, OutputAsFileOrFolderAndWhyAWriteFailed) {
    putTexture("in/a.dds");
    makeFolder(work.path + "outdir");
    struct Case {
        std::string args, written;
    };
    for (const Case& c : std::vector<Case>{{"compile in -o outdir", "outdir/textures.bin"},
                                           {"compile in -o outdir/", "outdir/textures.bin"},
                                           {"compile in --output=outdir/pack.bin", "outdir/pack.bin"},
                                           {"compile in --output other.bin", "other.bin"}}) {
        SCOPED_TRACE(c.args);
        std::filesystem::remove(work.path + c.written);
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("Saving: " + c.written + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(pack(c.written).error, "");
    }

    // A pack that cannot be written says why, and an old pack stays as it was.
    makeFolder(work.path + "taken/textures.bin");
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
        EXPECT_NE(r.out.find("Summary: 1 accepted, 0 rejected, nothing written\n"), std::string::npos) << r.out;
    }
    EXPECT_EQ(textOf(readBytes(work.path + "old.bin")), "old pack");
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
    EXPECT_EQ(r.out,
              "Compiled texture: A\nSaving: out/textures.bin\nDone.\nExecuted post.sh\nSummary: 1 accepted, 0 "
              "rejected, " +
                  std::to_string(readBytes(work.path + "out/textures.bin").size()) +
                  " bytes written to out/textures.bin\n");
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

// ---- list, verify, extract ------------------------------------------------------------

struct PackCliTest : CliTest {
    // A pack of three textures compiled by the tool itself, at p.bin.
    void SetUp() override {
        putTexture("in/wall.dds", 8, 8, kDxt1);
        putTexture("in/Sky.dds", 16, 16, kDxt5);
        putTexture("in/road sign.dds", 32, 8, kDxt1);
        ASSERT_EQ(run("compile in -o p.bin -q").exitCode, 0);
    }
    std::vector<uint8_t> packBytes() { return readBytes(work.path + "p.bin"); }
};

TEST_F(PackCliTest, ListShowsEveryTextureInBlockOrderAndATotal) {
    const ParsedPack p = pack("p.bin");
    ASSERT_EQ(p.error, "");
    const CliResult r = run("list p.bin");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(r.out.substr(start, end - start));
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(
        lines[0].rfind("NAME       HASH        FORMAT  SIZE       PIXEL BYTES    BLOCK AT      LENGTH   RATIO", 0), 0u)
        << lines[0];
    struct Row {
        std::string name, format, size, pixelBytes;
    };
    const std::map<uint32_t, Row> rows = {{referenceHash("WALL"), {"WALL", "DXT1", "8x8", "64"}},
                                          {referenceHash("SKY"), {"SKY", "DXT5", "16x16", "256"}},
                                          {referenceHash("ROAD SIGN"), {"ROAD SIGN", "DXT1", "32x8", "128"}}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i + 1]);
        const Row& row = rows.at(p.hashes[i]);
        char hash[11];
        std::snprintf(hash, sizeof hash, "0x%08X", p.hashes[i]);
        std::string expectedStart = row.name;
        expectedStart.resize(11, ' ');
        EXPECT_EQ(lines[i + 1].rfind(expectedStart + hash + "  " + row.format, 0), 0u);
        for (const std::string& part :
             {" " + row.size + " ", " " + row.pixelBytes + " ", " " + std::to_string(p.records[i].position) + " ",
              " " + std::to_string(p.records[i].blockLength) + " "})
            EXPECT_NE(lines[i + 1].find(part), std::string::npos) << part;
    }
    EXPECT_EQ(lines[4].rfind("3 textures, 448 pixel bytes in ", 0), 0u) << lines[4];
    EXPECT_NE(lines[4].find(", pack " + std::to_string(packBytes().size()) + " bytes"), std::string::npos);
    // A ratio over 100% is said to be no fault.
    EXPECT_EQ(lines[5].rfind("RATIO: block length against payload", 0), 0u) << lines[5];
    EXPECT_NE(lines[5].find("over 100% the block is stored larger than its data"), std::string::npos);

    const CliResult json = run("list --json p.bin");
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.out.rfind("{\n  \"pack\": \"p.bin\",\n  \"fileSize\": " + std::to_string(packBytes().size()), 0), 0u)
        << json.out;
    EXPECT_NE(json.out.find("{\"name\": \"ROAD SIGN\", \"hash\": \""), std::string::npos);
    EXPECT_NE(json.out.find("\"format\": \"DXT5\", \"width\": 16, \"height\": 16, \"pixelBytes\": 256, "
                            "\"blockPosition\": "),
              std::string::npos);
    EXPECT_NE(json.out.find("\"blockPosition\": 384, "), std::string::npos);
    EXPECT_NE(json.out.find("\"total\": {\"textures\": 3, \"pixelBytes\": 448, "), std::string::npos);
    EXPECT_EQ(json.out.substr(json.out.size() - 2), "}\n");
    EXPECT_TRUE(json_check::isJsonDocument(json.out)) << json.out;
}

TEST_F(PackCliTest, ReadingCommandsRefuseWhatIsNoSoundPack) {
    std::vector<uint8_t> broken = packBytes();
    broken[384] = 0;  // the first block's magic
    writeBytes(work.path + "broken.bin", broken);
    writeText(work.path + "text.bin", "hello, this is text");
    ASSERT_EQ(::mkfifo((work.path + "pipe.bin").c_str(), 0600), 0);
    makeFolder(work.path + "folder.bin");
    struct Case {
        std::string args, err;
    };
    const std::string magic = "ERROR: block 1 header at offset 384: magic is 0x55441100, not 0x55441122: broken.bin\n";
    const std::vector<Case> cases = {
        {"list broken.bin", magic},
        {"list --json broken.bin", magic},
        {"extract broken.bin -o out", magic},
        {"verify broken.bin", magic},
        {"verify text.bin", "ERROR: root chunk at offset 0: id is 0x6C6C6568, not 0xB3300000: text.bin\n"},
        // A FIFO is never opened, so nothing waits for a writer.
        {"list pipe.bin", "ERROR: Not a regular file: pipe.bin\n"},
        {"verify folder.bin", "ERROR: Not a regular file: folder.bin\n"},
        {"extract none.bin", "ERROR: File not found: none.bin\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(work.path + "out"));
}

TEST_F(PackCliTest, VerifyEachPackAndExitOneForAnyFault) {
    const CliResult sound = run("verify p.bin");
    EXPECT_EQ(sound.exitCode, 0);
    EXPECT_EQ(sound.out, "Sound: 3 textures, " + std::to_string(packBytes().size()) + " bytes: p.bin\n");
    EXPECT_EQ(sound.err, "");
    EXPECT_EQ(run("verify -q p.bin").out, "");

    std::vector<uint8_t> broken = packBytes();
    broken.push_back(0);  // the root size no longer matches
    writeBytes(work.path + "long.bin", broken);
    const CliResult both = run("verify long.bin p.bin");
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_EQ(both.out, sound.out);
    EXPECT_EQ(both.err, "ERROR: root chunk at offset 4: size is " + std::to_string(broken.size() - 9) +
                            ", not the file length less 8 (" + std::to_string(broken.size() - 8) + "): long.bin\n");
}

TEST_F(PackCliTest, ExtractThenCompileGivesTheSamePack) {
    const CliResult r = run("extract p.bin -o out");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* name : {"WALL", "SKY", "ROAD SIGN"}) {
        EXPECT_NE(r.out.find(std::string("Extracted texture: out/") + name + ".dds\n"), std::string::npos) << name;
        const std::vector<uint8_t> dds = readBytes(work.path + "out/" + name + ".dds");
        ASSERT_GT(dds.size(), 128u) << name;
        EXPECT_EQ(u32At(dds, 0), 0x20534444u);
        EXPECT_EQ(u32At(dds, 4), 124u);
    }
    EXPECT_NE(r.out.find("Summary: 3 extracted, 0 failed, to out/\n"), std::string::npos) << r.out;
    // The pixel data comes back unchanged, behind a header with the same sides and format.
    const std::vector<uint8_t> source = readBytes(work.path + "in/Sky.dds"),
                               back = readBytes(work.path + "out/SKY.dds");
    EXPECT_TRUE(std::equal(source.begin() + 128, source.end(), back.begin() + 128, back.end()));
    for (size_t field : {12u, 16u, 84u}) EXPECT_EQ(u32At(back, field), u32At(source, field)) << field;

    ASSERT_EQ(run("compile out -o again.bin -q").exitCode, 0);
    EXPECT_EQ(readBytes(work.path + "again.bin"), packBytes());
}

TEST_F(PackCliTest, ExtractKeepsExistingFilesUnlessToldAndTakesNames) {
    makeFolder(work.path + "out");
    writeText(work.path + "out/SKY.dds", "mine");
    const CliResult kept = run("extract p.bin -o out");
    EXPECT_EQ(kept.exitCode, 1);
    EXPECT_EQ(kept.err, "ERROR: File exists, kept (use -y to replace it): out/SKY.dds\n");
    EXPECT_NE(kept.out.find("Summary: 2 extracted, 1 failed, to out/\n"), std::string::npos) << kept.out;
    EXPECT_EQ(textOf(readBytes(work.path + "out/SKY.dds")), "mine");

    const CliResult replaced = run("extract -y p.bin -o out sky");
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_EQ(replaced.out, "Extracted texture: out/SKY.dds\nSummary: 1 extracted, 0 failed, to out/\n");
    EXPECT_EQ(u32At(readBytes(work.path + "out/SKY.dds"), 0), 0x20534444u);

    // Only the named textures; a name the pack lacks is an error. Without -o
    // the files go to the current folder.
    const CliResult named = run("extract p.bin WALL nothere");
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_EQ(named.err, "ERROR: No texture named nothere in: p.bin\n");
    EXPECT_TRUE(std::filesystem::exists(work.path + "WALL.dds"));
    EXPECT_FALSE(std::filesystem::exists(work.path + "SKY.dds"));

    writeText(work.path + "file", "x");
    const CliResult notFolder = run("extract p.bin -o file");
    EXPECT_EQ(notFolder.exitCode, 1);
    EXPECT_EQ(notFolder.err, "ERROR: Not a folder: file\n");
}

TEST_F(CliTest, ExtractWarnsWhenANameCannotGiveItsHashBack) {
    putTexture("in/a_texture_name_that_is_longer_than_the_field_holds.dds");
    ASSERT_EQ(run("compile in -o long.bin -q").exitCode, 0);
    const CliResult r = run("extract long.bin -o out -q");
    EXPECT_EQ(r.exitCode, 0);
    char hash[11];
    std::snprintf(hash, sizeof hash, "0x%08X", referenceHash("A_TEXTURE_NAME_THAT_IS_LONGER_THAN_THE_FIELD_HOLDS"));
    EXPECT_EQ(r.err, std::string("WARNING: The name does not give the texture's hash ") + hash +
                         " (cut to 46 characters?), so compiling this file stores another hash: "
                         "out/A_TEXTURE_NAME_THAT_IS_LONGER_THAN_THE_FIELD_H.dds\n");
}

}  // namespace

namespace {

// Progress is for a person at a terminal: script(1) gives the tool one.
TEST_F(CliTest, ProgressOnlyOnATerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    putTexture("in/a.dds");
    putTexture("in/b.dds");
    auto onTerminal = [&](const std::string& args) {
        const std::string log = capture.path + "terminal.txt";
        const std::string command = "cd " + shellQuoted(work.path) + " && script -qec " +
                                    shellQuoted(VKR_TOOL_PREFIX + shellQuoted(TEXFORGE_CLI) + " " + args) + " " +
                                    shellQuoted(log) + " >/dev/null 2>&1 </dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return textOf(readBytes(log));
    };
    const std::string shown = onTerminal("compile in -o p.bin");
    EXPECT_NE(shown.find("\rCompressing texture 1 of 2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\rCompressing texture 2 of 2"), std::string::npos) << shown;
    EXPECT_EQ(onTerminal("compile -q in -o q.bin").find("Compressing"), std::string::npos);
    // Not a terminal: the run's lines only (the other tests check them exactly).
    EXPECT_EQ(run("compile in -o r.bin").err.find("Compressing"), std::string::npos);
}

}  // namespace

// ---- pictures ---------------------------------------------------------------------

namespace {

struct PictureCliTest : CliTest {
    void putPicture(const std::string& relativePath, PictureKind kind, uint32_t width, uint32_t height,
                    int channels = 3, bool translucent = false) {
        const std::string path = work.path + relativePath;
        makeFolder(std::filesystem::path(path).parent_path().string());
        writeBytes(path, pictureFile(kind, patternPicture(width, height, translucent), channels));
    }

    // Every texture of a pack: its format and its top image decoded.
    std::map<std::string, std::pair<std::string, RgbaImage>> topImages(const std::string& relativePath) {
        std::map<std::string, std::pair<std::string, RgbaImage>> images;
        const std::vector<uint8_t> file = readBytes(work.path + relativePath);
        PackContents contents;
        PackFault fault;
        EXPECT_TRUE(readTexturePack(file, contents, fault)) << fault.text();
        for (size_t i = 0; i < contents.records.size(); ++i) {
            PackTexture texture;
            EXPECT_TRUE(decodePackTexture(file, contents, i, texture, fault)) << fault.text();
            RgbaImage top;
            EXPECT_TRUE(decodeBcImage(texture.pixelData.data(), texture.pixelData.size(), texture.info.width,
                                      texture.info.height,
                                      texture.info.fourCC == kFourCcDxt1 ? BcFormat::bc1 : BcFormat::bc3, top));
            images[storedName(texture.info)] = {fourCcText(texture.info.fourCC), top};
        }
        return images;
    }
};

TEST_F(PictureCliTest, PicturesBesideDdsFilesCompileInNameOrderOnAnyNumberOfThreads) {
    putPicture("art/body.png", PictureKind::png, 64, 32, 3);
    putPicture("art/Glass.PNG", PictureKind::png, 16, 16, 4, true);  // translucent: DXT5
    putPicture("art/decal.tga", PictureKind::tga, 8, 8, 4);          // alpha all 255: DXT1
    putPicture("art/logo.bmp", PictureKind::bmp, 32, 32, 3);
    putPicture("art/sky.jpg", PictureKind::jpeg, 16, 64, 3);
    putTexture("art/rim.dds", 8, 8);
    writeBytes(work.path + "art/notes.txt", {'x'});  // not a texture: a warning, no rejection

    const CliResult r = run("compile art -o one.bin -j 1");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "WARNING: notes.txt: not a DDS file or a picture texforge reads; left out\n");
    EXPECT_EQ(r.out,
              "Compiled texture: BODY\nCompiled texture: DECAL\nCompiled texture: GLASS\n"
              "Compiled texture: LOGO\nCompiled texture: RIM\nCompiled texture: SKY\nSaving: one.bin\nDone.\n"
              "Summary: 6 accepted, 0 rejected, " +
                  std::to_string(readBytes(work.path + "one.bin").size()) + " bytes written to one.bin\n");
    EXPECT_EQ(run("compile art -o three.bin -j 3 -q").exitCode, 0);
    EXPECT_EQ(readBytes(work.path + "one.bin"), readBytes(work.path + "three.bin"));

    const auto images = topImages("one.bin");
    ASSERT_EQ(images.size(), 6u);
    const std::map<std::string, std::string> formats = {{"BODY", "DXT1"}, {"GLASS", "DXT5"}, {"DECAL", "DXT1"},
                                                        {"LOGO", "DXT1"}, {"RIM", "DXT1"},   {"SKY", "DXT1"}};
    for (const auto& [name, format] : formats) EXPECT_EQ(images.at(name).first, format) << name;
    EXPECT_EQ(images.at("BODY").second.width, 64u);
    EXPECT_EQ(images.at("SKY").second.height, 64u);

    // --format overrides the choice by alpha; --fast still makes a sound pack.
    EXPECT_EQ(run("compile art -o dxt5.bin --format dxt5 --fast -q").exitCode, 0);
    EXPECT_EQ(topImages("dxt5.bin").at("BODY").first, "DXT5");
    EXPECT_EQ(run("compile art -o x.bin --format dxt3").exitCode, 2);
}

TEST_F(PictureCliTest, RefusedPicturesSayWhatWasFoundAndLeaveTheOldPack) {
    putPicture("art/a.png", PictureKind::png, 8, 8);
    putPicture("art/wide.png", PictureKind::png, 300, 200);
    putPicture("art/huge.tga", PictureKind::tga, 4096, 1, 3);
    writeBytes(work.path + "art/broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    // A PNG header claiming 20000 x 2: refused on its sides, before any pixel, also with --resize.
    writeBytes(work.path + "art/giant.png",
               {0x89, 'P',  'N',  'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                0,    0x4E, 0x20, 0,   0,    0,    2,    8,    2, 0, 0, 0,  0,   0,   0,   0});
    putPicture("art/body.png", PictureKind::png, 8, 8);
    putTexture("art/body.dds", 8, 8);  // BODY twice: the existing name clash
    writeBytes(work.path + "old.bin", {'o', 'l', 'd'});

    const CliResult r = run("compile art -o old.bin");
    EXPECT_EQ(r.exitCode, 1);
    char bodyHash[16];
    std::snprintf(bodyHash, sizeof bodyHash, "0x%08X", referenceHash("BODY"));
    EXPECT_EQ(r.err, "ERROR: Texture name hash " + std::string(bodyHash) +
                         " already taken by body.dds: body.png\n"
                         "ERROR: Picture cannot be read: broken.png\n"
                         "  found no PNG, TGA, BMP, JPEG, PSD or GIF picture\n"
                         "ERROR: Height and width can't be over 16384 pixels, even to resize: giant.png\n"
                         "  found a side over 16384 pixels\n"
                         "ERROR: Height and width can't be over 2048 pixels: huge.tga\n"
                         "  found 4096 x 1\n"
                         "  use --resize to scale it to 2048 x 1, or resize the picture\n"
                         "ERROR: Height and width must be power of 2: wide.png\n"
                         "  found 300 x 200\n"
                         "  use --resize to scale it to 256 x 256, or resize the picture\n");
    // BODY is in the pack from body.dds: the clash leaves nothing out.
    EXPECT_EQ(r.out,
              "Compiled texture: A\nCompiled texture: BODY\n"
              "Summary: 2 accepted, 5 rejected, nothing written: a rejected file would leave the pack "
              "incomplete (--keep-going writes the pack without BROKEN, GIANT, HUGE, WIDE)\n");
    EXPECT_EQ(textOf(readBytes(work.path + "old.bin")), "old");

    // --resize scales the pictures instead; --keep-going writes what was accepted.
    const CliResult resized = run("compile art -o old.bin --resize --keep-going");
    EXPECT_EQ(resized.exitCode, 1);
    EXPECT_NE(resized.out.find("Resized 4096 x 1 to 2048 x 1: huge.tga\n"), std::string::npos) << resized.out;
    EXPECT_NE(resized.out.find("Resized 300 x 200 to 256 x 256: wide.png\n"), std::string::npos) << resized.out;
    EXPECT_NE(resized.err.find("over 16384 pixels, even to resize: giant.png\n"), std::string::npos) << resized.err;
    const auto images = topImages("old.bin");
    EXPECT_EQ(images.size(), 4u);
    EXPECT_EQ(images.at("WIDE").second.width, 256u);
}

// A 2 x 2 RGB PSD, raw, its flattened image red; and a 1 x 1 GIF whose one
// pixel is palette entry 0, red.
std::vector<uint8_t> redPsd() {
    std::vector<uint8_t> file = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 2, 0, 8, 0, 3};
    file.insert(file.end(), 12, 0);   // no colour-mode data, image resources, layers
    file.insert(file.end(), {0, 0});  // raw
    file.insert(file.end(), {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0});  // planes R, G, B
    return file;
}
const std::vector<uint8_t> kRedGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0,  0,
                                      0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 'D', 1, 0, ';'};

TEST_F(PictureCliTest, EveryFileOfTheFolderIsTakenOrNamedWithItsFix) {
    struct Case {
        std::string file;
        std::string line;  // "" when taken
        bool rejected;
    };
    // In the folder's order (by name, ignoring case), as the lines come.
    const std::vector<Case> cases = {
        {"BODY.psd", "", false},
        {"FLAG.gif", "", false},
        {"GLASS.webp", "ERROR: GLASS.webp: texforge does not read WebP pictures; save it as PNG\n", true},
        {"hood.XCF", "ERROR: hood.XCF: texforge does not read GIMP XCF pictures; save it as PNG\n", true},
        {"readme.txt", "WARNING: readme.txt: not a DDS file or a picture texforge reads; left out\n", false},
        {"rim.kra", "ERROR: rim.kra: texforge does not read Krita KRA pictures; save it as PNG\n", true},
        {"roof.tiff", "ERROR: roof.tiff: texforge does not read TIFF pictures; save it as PNG\n", true},
        {"Thumbs.db", "WARNING: Thumbs.db: not a DDS file or a picture texforge reads; left out\n", false},
    };
    writeBytes(work.path + "art/.hidden.webp", {1});  // hidden: passed over, as subfolders are
    makeFolder(work.path + "art/sub.webp");
    for (const Case& c : cases) {
        if (c.file == "BODY.psd")
            writeBytes(work.path + "art/" + c.file, redPsd());
        else if (c.file == "FLAG.gif")
            writeBytes(work.path + "art/" + c.file, kRedGif);
        else
            writeBytes(work.path + "art/" + c.file, {'x'});
    }
    const CliResult r = run("compile art -o out.bin --keep-going");
    EXPECT_EQ(r.exitCode, 1);
    std::string err;
    size_t rejected = 0;
    for (const Case& c : cases) {
        err += c.line;
        rejected += c.rejected;
    }
    EXPECT_EQ(r.err, err);
    EXPECT_NE(r.out.find("Summary: 2 accepted, " + std::to_string(rejected) + " rejected, "), std::string::npos)
        << r.out;
    const auto images = topImages("out.bin");
    ASSERT_EQ(images.size(), 2u);
    for (const char* name : {"BODY", "FLAG"}) {
        const RgbaImage& top = images.at(name).second;
        EXPECT_EQ(top.pixels[0], 255) << name;  // red, as painted
        EXPECT_EQ(top.pixels[1], 0) << name;
    }

    // Only files that are no pictures: warned about, nothing rejected.
    makeFolder(work.path + "notes");
    writeBytes(work.path + "notes/readme.txt", {'x'});
    const CliResult notes = run("compile notes -o n.bin");
    EXPECT_EQ(notes.err,
              "WARNING: readme.txt: not a DDS file or a picture texforge reads; left out\n"
              "WARNING: No files found.\n");
    EXPECT_EQ(notes.out, "Summary: 0 accepted, 0 rejected, nothing written\n");
    // Only a WebP: never "0 rejected".
    makeFolder(work.path + "webp");
    writeBytes(work.path + "webp/GLASS.webp", {'x'});
    EXPECT_NE(run("compile webp -o w.bin").out.find("0 accepted, 1 rejected"), std::string::npos);
}

TEST_F(PictureCliTest, ExtractPngGivesTheDecodedTopImagesAndConvertGoesBothWays) {
    putPicture("art/body.png", PictureKind::png, 32, 16, 3);
    putPicture("art/glass.tga", PictureKind::tga, 16, 16, 4, true);
    putTexture("art/rim.dds", 8, 8, kDxt5);
    ASSERT_EQ(run("compile art -o pack.bin -q").exitCode, 0);

    const CliResult r = run("extract pack.bin --png -o out");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto images = topImages("pack.bin");
    ASSERT_EQ(images.size(), 3u);
    for (const auto& [name, image] : images) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> png = readBytes(work.path + "out/" + name + ".png");
        RgbaImage decoded;
        std::string problem;
        ASSERT_TRUE(decodePicture(png.data(), png.size(), 2048, decoded, problem)) << problem;
        EXPECT_EQ(decoded.width, image.second.width);
        EXPECT_EQ(decoded.height, image.second.height);
        EXPECT_EQ(decoded.pixels, image.second.pixels);
    }
    EXPECT_FALSE(std::filesystem::exists(work.path + "out/BODY.dds"));

    // convert: a picture into a DDS with every mip level, a DDS into PNG; an
    // existing output is kept without -y.
    const CliResult c = run("convert art/body.png art/rim.dds -o conv");
    EXPECT_EQ(c.exitCode, 0) << c.err;
    const std::vector<uint8_t> dds = readBytes(work.path + "conv/body.dds");
    ASSERT_GT(dds.size(), 128u);
    EXPECT_EQ(dds.size(), 128u + 256 + 64 + 16 + 8 + 8 + 8);  // DXT1 32x16 down to 1x1
    EXPECT_TRUE(std::filesystem::exists(work.path + "conv/rim.png"));
    const CliResult again = run("convert art/body.png -o conv");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "ERROR: File exists, kept (use -y to replace it): conv/body.dds\n");
    EXPECT_EQ(run("convert art/body.png -o conv -y -q").exitCode, 0);
    EXPECT_EQ(run("convert art/notes.txt").exitCode, 1);
}

// File names and paths reach the terminal with their control characters as
// \xHH: an escape sequence in one cannot drive the terminal, and a line
// break in one cannot pass for a line of texforge's own.
TEST_F(PictureCliTest, OutsideTextIsShownEscaped) {
    // csi: the raw byte an 8-bit terminal takes for ESC [; c1: the same as UTF-8.
    const std::string esc = "\x1b[2J", bel = "\x07", lf = "\n", cr = "\r", csi = "\x9b", c1 = "\xc2\x9b";
    auto quoted = [](const std::string& text) { return shellQuoted(text); };
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string arguments;
        std::vector<std::string> shown;  // each in the output or the errors
    };
    const std::vector<Case> cases = {
        // compile
        {"compiled texture",
         [&] { putTexture("lf/MY" + csi + "PAINT.dds"); },
         "compile lf -o lf.bin",
         {"Compiled texture: MY\\x9bPAINT\n"}},
        {"texture name refused",
         [&] { putTexture("lf2/MY" + lf + "PAINT.dds"); },
         "compile lf2 -o lf2.bin",
         {"ERROR: Texture name cannot hold control characters (line breaks, tabs, escape codes): MY\\x0aPAINT.dds\n"}},
        {"rejected texture",
         [&] { putTexture("bel/b" + csi + ".dds", 640, 480); },
         "compile bel -o bel.bin",
         {"ERROR: Height and width must be power of 2: b\\x9b.dds\n",
          "(--keep-going writes the pack without B\\x9b)\n"}},
        {"file left out",
         [&] {
             putTexture("cr/a.dds");
             writeText(work.path + "cr/notes" + cr + ".txt", "x");
         },
         "compile cr -o cr.bin",
         {"WARNING: notes\\x0d.txt: not a DDS file or a picture texforge reads; left out\n"}},
        {"refused picture",
         [&] { putPicture("esc/wide" + csi + ".png", PictureKind::png, 300, 200); },
         "compile esc -o esc.bin",
         {"ERROR: Height and width must be power of 2: wide\\x9b.png\n"}},
        {"resized picture",
         [&] { putPicture("resize/wide" + c1 + ".png", PictureKind::png, 300, 200); },
         "compile resize -o resize.bin --resize",
         {"Resized 300 x 200 to 256 x 256: wide\\xc2\\x9b.png\n"}},
        {"name taken",
         [&] {
             putTexture("clash/sky" + csi + ".dds");
             putPicture("clash/sky" + csi + ".png", PictureKind::png, 8, 8);
         },
         "compile clash -o clash.bin",
         {" already taken by sky\\x9b.dds: sky\\x9b.png\n"}},
        {"long name",
         [&] { putTexture("long/" + c1 + std::string(50, 'a') + ".dds"); },
         "compile long -o long.bin",
         {"stored cut to \\xc2\\x9b" + std::string(44, 'A') + ": \\xc2\\x9b" + std::string(50, 'a') + ".dds\n",
          "Compiled texture: \\xc2\\x9b" + std::string(50, 'A') + "\n"}},
        {"not a regular file",
         [&] {
             putTexture("fifo/a.dds");
             ASSERT_EQ(mkfifo((work.path + "fifo/pipe" + bel + ".dds").c_str(), 0600), 0);
         },
         "compile fifo -o fifo.bin",
         {"WARNING: Not a regular file, skipped: pipe\\x07.dds\n"}},
        {"texture folder", [] {}, "compile " + quoted("gone" + esc), {"ERROR: Folder not found: gone\\x1b[2J\n"}},
        {"not a folder",
         [&] { writeText(work.path + "file" + esc, "x"); },
         "compile " + quoted("file" + esc),
         {"ERROR: Not a folder: file\\x1b[2J\n"}},
        {"pack",
         [&] { putTexture("out/a.dds"); },
         "compile out -o " + quoted("pack" + lf + ".bin"),
         {"Saving: pack\\x0a.bin\n", " bytes written to pack\\x0a.bin\n"}},
        {"pack not written",
         [&] { putTexture("nowrite/a.dds"); },
         "compile nowrite -o " + quoted("no" + bel + "/t.bin"),
         {"ERROR: Failed to write file (folder missing: no\\x07/): no\\x07/t.bin\n"}},
        {"script missing",
         [&] { putTexture("script/a.dds"); },
         "compile script -o script.bin --script " + quoted("run" + bel + ".sh"),
         {"ERROR: Failed to open file: run\\x07.sh\n"}},
        {"script failed",
         [&] {
             putTexture("failing/a.dds");
             writeText(work.path + "fail" + esc + ".sh", "exit 3\n");
         },
         "compile failing -o failing.bin --script " + quoted("fail" + esc + ".sh"),
         {"Executed fail\\x1b[2J.sh\n", "/fail\\x1b[2J.sh\n"}},
        // convert
        {"converted picture",
         [&] { putPicture("conv/pic" + esc + ".png", PictureKind::png, 8, 8); },
         "convert " + quoted("conv/pic" + esc + ".png"),
         {"Converted: conv/pic\\x1b[2J.png -> conv/pic\\x1b[2J.dds\n"}},
        {"converted DDS",
         [&] { putTexture("conv/rim" + lf + ".dds"); },
         "convert " + quoted("conv/rim" + lf + ".dds"),
         {"Converted: conv/rim\\x0a.dds -> conv/rim\\x0a.png\n"}},
        {"neither picture nor DDS",
         [] {},
         "convert " + quoted("note" + cr + ".txt"),
         {"ERROR: Not a picture (.png, .tga, .bmp, .jpg, .jpeg) or .dds file: note\\x0d.txt\n"}},
        {"DDS missing",
         [] {},
         "convert " + quoted("gone" + esc + ".dds"),
         {"ERROR: File not found: gone\\x1b[2J.dds\n"}},
        {"no DDS file",
         [&] { writeBytes(work.path + "bad" + bel + ".dds", std::vector<uint8_t>(200, 'x')); },
         "convert " + quoted("bad" + bel + ".dds"),
         {"ERROR: File is not Direct Draw Surface: bad\\x07.dds\n"}},
        {"DDS too short",
         [&] { writeBytes(work.path + "tiny" + bel + ".dds", {'x'}); },
         "convert " + quoted("tiny" + bel + ".dds"),
         {"ERROR: Invalid size: tiny\\x07.dds\n"}},
        {"DDS not made a picture",
         [&] { putTexture("dxt3" + cr + ".dds", 8, 8, kDxt3); },
         "convert " + quoted("dxt3" + cr + ".dds"),
         {"ERROR: Texture cannot be made a picture: dxt3\\x0d.dds\n"}},
        {"picture refused",
         [&] { putPicture("wide" + lf + ".png", PictureKind::png, 300, 200); },
         "convert " + quoted("wide" + lf + ".png"),
         {"ERROR: Height and width must be power of 2: wide\\x0a.png\n"}},
        {"target exists",
         [&] {
             putPicture("keep" + cr + ".png", PictureKind::png, 8, 8);
             writeText(work.path + "keep" + cr + ".dds", "x");
         },
         "convert " + quoted("keep" + cr + ".png"),
         {"ERROR: File exists, kept (use -y to replace it): keep\\x0d.dds\n"}},
        {"one target twice",
         [&] {
             putPicture("twice" + bel + ".png", PictureKind::png, 8, 8);
             putPicture("twice" + bel + ".bmp", PictureKind::bmp, 8, 8);
         },
         "convert " + quoted("twice" + bel + ".png") + " " + quoted("twice" + bel + ".bmp"),
         {"ERROR: Two inputs make the same file, the first one kept: twice\\x07.dds\n"}},
        {"target not written",
         [&] {
             putPicture("dir" + esc + ".png", PictureKind::png, 8, 8);
             makeFolder(work.path + "dir" + esc + ".dds");
         },
         "convert -y " + quoted("dir" + esc + ".png"),
         {"ERROR: Failed to write file (", "): dir\\x1b[2J.dds\n"}},
        {"output folder",
         [&] { writeText(work.path + "to" + bel, "x"); },
         "convert " + quoted("anything.png") + " -o " + quoted("to" + bel),
         {"ERROR: Not a folder: to\\x07\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const CliResult r = run(c.arguments);
        const std::string printed = r.out + r.err;
        for (const std::string& shown : c.shown) EXPECT_NE(printed.find(shown), std::string::npos) << printed;
        EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                                [](char b) { return b != '\n' && static_cast<unsigned char>(b) < 0x20; }),
                  0)
            << printed;
    }
}

}  // namespace
