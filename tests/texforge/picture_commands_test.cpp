// texforge-cli with pictures: compile takes them beside DDS files, convert
// turns them into DDS files and back, extract --png writes top images.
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

#include "bc_decoder.h"
#include "cli_fixture.h"
#include "json_check.h"
#include "pack_reader.h"
#include "picture_codec.h"
#include "picture_files.h"
#include "utf8.h"

namespace texforge_test {
namespace {

// Runs texforge-cli under a work folder and checks its exit code, its messages and the packs, DDS
// files and PNG files it leaves there. A test plants inputs with putPicture or putTexture, calls
// run with one argument string, then reads what was written. topImages is the way back from a
// pack: it reads the records, decodes the largest level of each texture and keys the result by
// stored name. Inputs must be in place before run, and later runs in a test still see the files of
// earlier ones.
struct PictureCliTest : CliTest {
    // Writes the pattern encoded as kind, whatever the extension in relativePath says, so the
    // caller must keep the two in step. A picture that is to come out with alpha needs both
    // channels 4 and translucent true; decal.tga below has four channels but stays opaque and
    // compiles to DXT1.
    void putPicture(const std::string& relativePath, PictureKind kind, uint32_t width, uint32_t height,
                    int channels = 3, bool translucent = false) {
        const std::string path = work.path + relativePath;
        makeFolder(std::filesystem::path(path).parent_path().string());
        writeBytes(path, pictureFile(kind, patternPicture(width, height, translucent), channels));
    }

    // Every texture of a pack: its format and its top image decoded.
    std::map<std::string, std::pair<std::string, RgbaImage>> topImages(const std::string& relativePath) {
        // Keyed by stored name, so two records of one name fold into a single entry; comparing the
        // size of the map shows a lost or doubled texture.
        std::map<std::string, std::pair<std::string, RgbaImage>> images;
        const std::vector<uint8_t> file = readBytes(work.path + relativePath);
        PackContents contents;
        PackFault fault;
        // EXPECT and not ASSERT, here and below: the ASSERT macros return without a value and so
        // work only in void functions. After a failure the function carries on with whatever was
        // read.
        EXPECT_TRUE(readTexturePack(file, contents, fault)) << fault.text();
        for (size_t i = 0; i < contents.records.size(); ++i) {
            PackTexture texture;
            EXPECT_TRUE(decodePackTexture(file, contents, i, texture, fault)) << fault.text();
            RgbaImage top;
            // Only DXT1 is told apart; any other format is decoded as bc3. The FourCC text stored
            // beside the image lets a test see which format it really was.
            EXPECT_TRUE(decodeBcImage(texture.pixelData.data(), texture.pixelData.size(), texture.info.width,
                                      texture.info.height,
                                      texture.info.fourCC == kFourCcDxt1 ? BcFormat::bc1 : BcFormat::bc3, top));
            images[storedName(texture.info)] = {fourCcText(texture.info.fourCC), top};
        }
        return images;
    }
};

TEST_F(PictureCliTest, PicturesBesideDdsFilesCompileInNameOrderOnAnyNumberOfThreads) {
    // The files are planted out of order, and Glass.PNG has capitals in name and extension. Plain
    // byte order would put Glass first, since G sorts before b; the expected output has BODY,
    // DECAL, GLASS, so names are ordered without regard to case.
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
    // Equal bytes with one thread and with three mean that record order and offsets do not depend
    // on which texture is finished first.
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
    // BODY is opaque and came out as DXT1 above, so DXT5 here can only come from the option.
    EXPECT_EQ(topImages("dxt5.bin").at("BODY").first, "DXT5");
    EXPECT_EQ(run("compile art -o x.bin --format dxt3").exitCode, 2);
}

// The errors are compared as one text, so their order counts too: by file name, body, broken,
// giant, huge, wide. The first run must leave old.bin as it was; the second, with --resize and
// --keep-going, must replace it.
TEST_F(PictureCliTest, RefusedPicturesSayWhatWasFoundAndLeaveTheOldPack) {
    putPicture("art/a.png", PictureKind::png, 8, 8);
    putPicture("art/wide.png", PictureKind::png, 300, 200);
    putPicture("art/huge.tga", PictureKind::tga, 4096, 1, 3);
    writeBytes(work.path + "art/broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    // A PNG header claiming 20000 x 2: refused on its sides, before any pixel, also with --resize.
    writeBytes(work.path + "art/giant.png",
               {0x89, 'P',  'N',  'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                0,    0x4E, 0x20, 0,   0,    0,    2,    8,    2, 0, 0, 0,  0,   0,   0,   0});
    // body.dds sorts before body.png, so the DDS file takes the name hash and the picture is the
    // one refused, whichever was written first.
    putPicture("art/body.png", PictureKind::png, 8, 8);
    putTexture("art/body.dds", 8, 8);  // BODY twice: the existing name clash
    writeBytes(work.path + "old.bin", {'o', 'l', 'd'});

    const CliResult r = run("compile art -o old.bin");
    EXPECT_EQ(r.exitCode, 1);
    char bodyHash[16];
    std::snprintf(bodyHash, sizeof bodyHash, "0x%08X", referenceHash("BODY"));
    // 300 x 200 is advised to become 256 x 256: 256 is nearer to 300 than 512 is (44 against 212)
    // and nearer to 200 than 128 is (56 against 72).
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
    // Still 1, because giant.png, for one, is too large even to resize and stays rejected;
    // --keep-going changes what is written, not the exit code.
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
    // The samples lie plane by plane, four bytes for the 2 x 2 pixels of each channel. Read pixel
    // by pixel instead, the first pixel would be 255, 255, 255, and the green check in the folder
    // test would fail.
    file.insert(file.end(), {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0});  // planes R, G, B
    return file;
}
const std::vector<uint8_t> kRedGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0,  0,
                                      0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 'D', 1, 0, ';'};

TEST_F(PictureCliTest, EveryFileOfTheFolderIsTakenOrNamedWithItsFix) {
    // One row is both input and expectation: file is planted, line is added to the expected error
    // text, and rejected goes into the expected count. A warning row has a line but is not counted
    // as rejected.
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
    // A folder with a picture's extension. Were it taken for a file, its error line would break
    // the exact comparison of r.err below.
    makeFolder(work.path + "art/sub.webp");
    for (const Case& c : cases) {
        // Apart from the PSD and the GIF, each file of the table holds the single byte x, so the
        // WebP, XCF, KRA and TIFF files can only be recognised by their extensions.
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
        // Lines are joined in table order, so the rows of cases must stay sorted as the program
        // sorts the folder; hood.XCF stands between GLASS.webp and readme.txt for that reason.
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
        // Exact values hold in spite of DXT compression: 255 and 0 are the ends of a channel's
        // range and survive the cut to 5 or 6 bits, since 31 expands back to 255.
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

// The extracted pictures are compared with the decoded contents of the pack and not with the
// planted ones, because DXT compression already changed the pixels. PNG loses nothing after that,
// so the pixel arrays must match exactly.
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
        const Result<RgbaImage> read = decodePicture(png.data(), png.size(), 2048);
        ASSERT_TRUE(read) << read.problem.text;
        const RgbaImage& decoded = read.value;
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
    // 128 bytes of header, then 8 bytes per block of 4 x 4 pixels: 32 x 16 is 8 * 4 = 32 blocks,
    // 256 bytes. The levels 4 x 2, 2 x 1 and 1 x 1 are smaller than a block but still take a whole
    // one, hence three times 8.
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
    // run takes one argument string, so a name with an escape or a line break has to be quoted to
    // reach the program as a single argument.
    auto quoted = [](const std::string& text) { return shellQuoted(text); };
    // plant makes the files just before the run. The cases share one work folder that is not
    // emptied in between, so a new case needs file names of its own and must not compile a folder
    // another case has filled.
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string arguments;
        std::vector<std::string> shown;  // each in the output or the errors
    };
    // The plant lambdas capture the strings above by reference, which holds because they run
    // inside this test. Names are raised to capitals before they are escaped: b and byte 0x9b show
    // as B\x9b, with small hex letters. In the long name case the limit counts raw bytes, not
    // shown characters: 2 bytes and 44 letters, 46 in all, are kept of 52.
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
             // Opening a pipe that has no writer would block, so the file type must be looked at
             // before any read. When mkfifo fails, ASSERT leaves only this lambda; the case still
             // runs and then fails on the missing warning.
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
             // A folder in the place of the output makes the write fail even with -y. The expected
             // text is split in two because the reason stands between the brackets and is not
             // compared.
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
        // The cast matters where char is signed: byte 0x9b would be negative there and count as
        // below 0x20. Line breaks are let through since the program's own lines end with them, so
        // a raw one from a name, like a raw 0x9b, is caught by the shown texts above and not by
        // this count.
        EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                                [](char b) { return b != '\n' && static_cast<unsigned char>(b) < 0x20; }),
                  0)
            << printed;
    }
}

}  // namespace
}  // namespace texforge_test
