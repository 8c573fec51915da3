// carkit-cli for mod authors: cars, make-settings, show-settings, new, the
// deeper check and the hints added to the load's and installer's messages.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings_file.h"
#include "cli_fixture.h"
#include "example_mod.h"
#include "json_check.h"
#include "utf8.h"

namespace fs = std::filesystem;

namespace carkit_test {
namespace {

// Names are appended straight to this path, so the closing slash has to stay. VKR_SOURCE_DIR must
// come from the build as a compile-time definition.
const std::string kExamples = std::string(VKR_SOURCE_DIR) + "/examples/";

// The copy of the database an author edits: new bytes over the whole record
// region of the car, inside and outside the ranges an install writes.
std::vector<uint8_t> editedDatabase(uint32_t record) {
    // Building on the same fake database that the tests patch means an edited copy and the
    // installed one can differ only inside the car's record region.
    std::vector<uint8_t> db = fakeDatabase();
    // The 330 bytes reach past the last installed range, which ends at 310 + 6 = 316, so the gaps
    // between ranges change too and an install that copies too much shows up. Neighbouring values
    // differ by 7 modulo 256, so a copy shifted by one byte cannot match; offset 16, for example,
    // gets 0x11 + 112 = 0x81.
    for (size_t i = 0; i < 330; ++i) db[record + i] = static_cast<uint8_t>(0x11 + i * 7);
    return db;
}

// before with the install's ranges taken from edited.
std::vector<uint8_t> withRanges(std::vector<uint8_t> before, const std::vector<uint8_t>& edited, uint32_t record,
                                bool extra) {
    // Each pair is an offset from the start of the record and a length, not an end. The 64-byte
    // range covers record bytes 16 to 79.
    std::vector<std::pair<size_t, size_t>> ranges = {{16, 64}};
    // These two ranges belong to an install only when the settings file's extra marker is 0; with
    // marker -1 they must keep the bytes from before.
    if (extra) ranges.insert(ranges.end(), {{296, 6}, {310, 6}});
    // The same offset is used in both buffers, so both must be whole databases that reach at least
    // 316 bytes past the record when extra is set. The bounds are not checked here.
    for (const auto& r : ranges)
        std::copy(edited.begin() + record + r.first, edited.begin() + record + r.first + r.second,
                  before.begin() + record + r.first);
    return before;
}

// The example package's file with one little-endian word changed.
std::vector<uint8_t> withWord(const std::string& name, size_t at, uint32_t value) {
    // The bytes are changed in memory only, so the example file on disk stays as it is for the
    // other tests.
    std::vector<uint8_t> bytes = readBytes(kExamples + "mod/" + name);
    // The lowest byte goes first: 0x100 is stored as 00 01 00 00. The caller must pick an offset
    // with four bytes left in the file.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

// The first offset where two files differ, for a readable failure.
std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Comparing sizes first keeps the loop below from reading past the shorter buffer, since it
    // runs to the end of a and indexes b with the same position.
    if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return "first difference at " + std::to_string(i);
    return "equal";
}

// Adds the one message that several commands share to the command-line fixture. The tests run
// carkit-cli from the program folder, a direct child of root, so "../x" in an argument is root +
// "x" and "mod/x" is modDir + "x". Most tests write their inputs under root, run a command, and
// compare its exit code, both output streams and the files left on disk.
class AuthorCli : public CarkitCli {
protected:
    // Kept in one place because the tests require the same wording from make-settings, new,
    // restore and a failed install. The "did you mean" part appears because zonda differs from a
    // known identifier only in case; ROCKET, which resembles none, gets a message without it.
    std::string unknownZonda() const {
        return "unknown car identifier \"zonda\": identifiers are case-sensitive, did you mean ZONDA? "
               "'carkit-cli cars' lists them all";
    }
};

// Checks both forms of the catalogue against the same cars. Text shows a record offset in
// hexadecimal and JSON in decimal: COPHELI's 0x819D0 is 530896. A car without a known record reads
// "none" in text and null in JSON.
TEST_F(AuthorCli, CarsListsTheCatalogueAsTextAndJson) {
    const CliRun text = run("cars");
    EXPECT_EQ(text.exitCode, 0);
    // Searching backwards from position 0 can only match at the very start, so this tests a
    // prefix. The same idiom is used throughout the file.
    EXPECT_EQ(text.out.rfind("ID              RECORD    NAME\nCOPHELI         0x819D0   Police Helicopter\n", 0), 0u);
    EXPECT_NE(text.out.find("\n911TURBO        none      2006 Porsche 911 Turbo\n"), std::string::npos);
    // Code page 1252 names reach the terminal as UTF-8.
    EXPECT_NE(text.out.find("\nMURCIELAGO      0x7D8C0   2004 Lamborghini Murci\xC3\xA9lago\n"), std::string::npos);
    // One heading line plus one line for each of 100 cars. Adding a car to the catalogue changes
    // this number.
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 101);

    const CliRun json = run("cars --json");
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(
        json.out.rfind("[\n  {\"id\": \"COPHELI\", \"name\": \"Police Helicopter\", \"record_offset\": 530896},\n", 0),
        0u);
    EXPECT_NE(json.out.find("{\"id\": \"911TURBO\", \"name\": \"2006 Porsche 911 Turbo\", \"record_offset\": null},"),
              std::string::npos);
    EXPECT_NE(json.out.find("\"name\": \"2007 Lamborghini Murci\xC3\xA9lago LP640\""), std::string::npos);
    // The closing bracket is part of the expected text, which pins ZONDA as the last entry and
    // proves that no comma follows it.
    EXPECT_NE(json.out.find("{\"id\": \"ZONDA\", \"name\": \"2005 Pagani Zonda F\", \"record_offset\": 515920}\n]\n"),
              std::string::npos);
    EXPECT_TRUE(json_check::isJsonDocument(json.out));
    // The document check and the encoding check are separate, because a name passed through as a
    // code page 1252 byte would break UTF-8 without disturbing the brackets and quotes.
    EXPECT_TRUE(isValidUtf8(json.out));
}

TEST_F(AuthorCli, EveryCommandWordsACarIdInTheWrongCaseTheSameWay) {
    // The database exists and covers the record, so the identifier is the only thing make-settings
    // can object to.
    writeBytes(root + "edited.bin", editedDatabase(kZondaRecord));
    for (const char* arguments : {"make-settings --car zonda --from ../edited.bin -o ../z.umbral",
                                  "new ../n --car zonda", "restore --car zonda ../game"}) {
        const CliRun r = run(arguments);
        EXPECT_EQ(r.exitCode, 1) << arguments;
        EXPECT_EQ(r.err, "carkit-cli: " + unknownZonda() + "\n") << arguments;
    }
}

// Takes an edited database through make-settings, install and restore, once with the 64-byte range
// alone and once with the 6-byte ranges too. The edit also touches bytes outside those ranges, so
// the test proves both that the wanted bytes arrive and that the others stay stock.
TEST_F(AuthorCli, MakeSettingsThenInstallWritesExactlyTheEditedBytes) {
    // Read before the first install, because it serves as the base of the expected result and as
    // the state that restore must bring back.
    const std::vector<uint8_t> original = readBytes(database);
    const std::vector<uint8_t> edited = editedDatabase(kZondaRecord);
    writeBytes(root + "edited.bin", edited);
    for (const bool extra : {false, true}) {
        SCOPED_TRACE(extra ? "--extra" : "64-byte range only");
        // Without -o the file mod.ini names: mod/mycar.umbral; -y replaces the fixture's.
        const CliRun made =
            run(std::string("make-settings --car ZONDA --from ../edited.bin -y") + (extra ? " --extra" : ""));
        EXPECT_EQ(made.exitCode, 0) << made.err;
        EXPECT_EQ(made.out, "Wrote " + modDir + "mycar.umbral: ZONDA (2005 Pagani Zonda F), record 0x7DF50, " +
                                (extra ? "the 64-byte range and both 6-byte ranges (marker 0)\n"
                                       : "the 64-byte range (marker -1)\n"));

        const CliRun install = run("install ../game");
        ASSERT_EQ(install.exitCode, 0) << install.err;
        // Built from the stock database, not from the edited copy: record bytes 0 to 15 and 80 to
        // 295, for instance, must still hold their old values after the install.
        const std::vector<uint8_t> expected = withRanges(original, edited, kZondaRecord, extra);
        EXPECT_TRUE(readBytes(database) == expected) << firstDifference(readBytes(database), expected);

        const CliRun restore = run("restore ../game");
        ASSERT_EQ(restore.exitCode, 0) << restore.err;
        EXPECT_TRUE(readBytes(database) == original) << firstDifference(readBytes(database), original);
        // The whole game folder is made anew, so the second round cannot lean on anything the
        // first install and restore left there.
        fs::remove_all(gameDir);
        makeGame();
    }
}

// Runs make-settings into each refusal and then shows that the existing settings file survived,
// even where -y allowed replacing it. Bad input must therefore be found before the output is
// opened for writing.
TEST_F(AuthorCli, MakeSettingsRefusesAndKeepsFiles) {
    writeBytes(root + "edited.bin", editedDatabase(kZondaRecord));
    // The file ends 100 bytes past the record start. The 64-byte range needs 80 of them and fits;
    // the 6-byte ranges need 316, which gives the 516236 in the expected message against the
    // 516020 present.
    writeBytes(root + "short.bin", std::vector<uint8_t>(kZondaRecord + 100, 1));  // 64-byte range fits, 6-byte do not
    fs::create_directories(root + "folder.bin");
    // Opening a named pipe for reading normally blocks until a writer appears, so a command that
    // did not refuse it by its file type would hang this test. The ASSERT makes sure the pipe
    // really exists first.
    ASSERT_EQ(::mkfifo((root + "fifo.bin").c_str(), 0600), 0);
    const std::vector<uint8_t> settingsBefore = readBytes(modDir + "mycar.umbral");

    struct Case {
        std::string arguments;
        int exitCode;
        std::string err;
    };
    // Exit code 1 stands for a request that was understood but cannot be met, and 2 for a command
    // line lacking something it needs, which also brings the pointer to --help. The VIPER case
    // shows that -y does not let one car's settings replace those of a mod made for another.
    const Case cases[] = {
        {"make-settings --car zonda --from ../edited.bin", 1, unknownZonda()},
        {"make-settings --car ROCKET --from ../edited.bin", 1,
         "unknown car identifier \"ROCKET\": identifiers are case-sensitive; 'carkit-cli cars' lists them all"},
        {"make-settings --car 911TURBO --from ../edited.bin -o x.umbral", 1,
         "The database record of 911TURBO (2006 Porsche 911 Turbo) is not known, so no settings file can be made "
         "for it."},
        {"make-settings --car ZONDA --from ../missing.bin", 1, "File not found: ../missing.bin"},
        {"make-settings --car ZONDA --from ../folder.bin", 1, "Not a regular file: ../folder.bin"},
        {"make-settings --car ZONDA --from ../fifo.bin", 1, "Not a regular file: ../fifo.bin"},
        {"make-settings --car ZONDA --from ../short.bin --extra -y", 1,
         "File too small for the car record of ZONDA (needs 516236 bytes, has 516020): ../short.bin"},
        {"make-settings --car ZONDA --from ../edited.bin", 1,
         "file exists (add -y to replace it): " + modDir + "mycar.umbral"},
        {"make-settings --car VIPER --from ../edited.bin -y", 1,
         modDir + "mod.ini is for car \"ZONDA\", not VIPER; give -o FILE to write the settings file elsewhere"},
        {"--mod .. make-settings --car ZONDA --from ../edited.bin", 2,
         "no -o FILE given, and no mod.ini with a settings value in " + root +
             "\nTry 'carkit-cli --help' for more information."},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
        // A refusal must leave standard output empty, so a script that captures it never takes an
        // error text for a result.
        EXPECT_EQ(r.out, "") << c.arguments;
        EXPECT_EQ(r.err, "carkit-cli: " + c.err + "\n") << c.arguments;
    }
    EXPECT_EQ(readBytes(modDir + "mycar.umbral"), settingsBefore);
    // The 911TURBO case names this output file explicitly. The path is relative, so it would have
    // landed in the program folder.
    EXPECT_FALSE(fs::exists(programDir + "x.umbral"));

    // The 64-byte range alone fits the short database.
    const CliRun fits = run("make-settings --car ZONDA --from ../short.bin -o ../short.umbral");
    // This is the same file that was refused with --extra, which shows that the size needed
    // depends on the ranges asked for and not on the whole record.
    EXPECT_EQ(fits.exitCode, 0) << fits.err;
}

// Compares the printed description with the example settings as built in code, then covers the
// other marker value with a file written by the test itself.
TEST_F(AuthorCli, ShowSettingsDescribesTheExampleFile) {
    const CliRun r = run("show-settings '" + kExamples + "mod/speedster.umbral'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // The expected row comes from the settings encoder instead of typed digits, so it follows the
    // example when that changes. The first 16 encoded bytes are the first row of the 64-byte
    // range.
    const CarSettingsBytes bytes = carSettingsToBytes(exampleCarSettings());
    std::string firstRow;
    for (size_t i = 0; i < 16; ++i) {
        // Two hex digits and the terminating zero fit in these four characters, since each value
        // is a single byte.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        firstRow += (i ? " " : "") + std::string(hex);
    }
    const std::string expectedStart = "File: " + kExamples + "mod/speedster.umbral\n" +
                                      "Car: ZONDA (2005 Pagani Zonda F)\n"
                                      "Record offset: 0x7DF50\n"
                                      "Extra marker: 0 (the two 6-byte ranges are installed)\n"
                                      "Record + 16 (64 bytes):\n"
                                      "  +00  " +
                                      firstRow + "\n";
    EXPECT_EQ(r.out.rfind(expectedStart, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("Record + 296 (6 bytes):\n  +00  10 27 00 00 64 00\n"
                         "Record + 310 (6 bytes):\n  +00  C8 00 2C 01 90 01\n"
                         "Loads: yes, in a mod whose mod.ini has car_folder=ZONDA\n"),
              std::string::npos)
        << r.out;

    // With marker -1 the 6-byte ranges are still stored in the file. The output has to show their
    // bytes but label them as not installed, so an author sees what would be ignored.
    writeSettings(sampleSettings(kViperRecord, -1), "viper");
    const CliRun viper = run("show-settings mod/viper.umbral");
    EXPECT_EQ(viper.exitCode, 0);
    EXPECT_NE(viper.out.find("Extra marker: -1 (only the 64-byte range is installed)\n"), std::string::npos);
    EXPECT_NE(viper.out.find("Record + 296, not installed (6 bytes):\n  +00  E0 E1 E2 E3 E4 E5\n"), std::string::npos);
}

// Each broken file must still produce a report: standard output opens with the file's name and
// closes with the verdict, while the reason goes to standard error, so either stream is usable
// alone.
TEST_F(AuthorCli, ShowSettingsSaysWhyABrokenFileDoesNotLoad) {
    writeBytes(modDir + "hello.umbral", {'h', 'e', 'l', 'l', 'o'});
    writeBytes(modDir + "v2.umbral", settingsFileWith(SettingsFileMagic, 2, {0, 0}));
    writeBytes(modDir + "empty.umbral", settingsFileWith(SettingsFileMagic, 1, {}));
    // One byte above the largest size accepted, so the size limit itself is what gets tested.
    writeBytes(modDir + "huge.umbral", std::vector<uint8_t>(SettingsFileMaxSize + 1, 'C'));
    // This file is well formed; only its record offset belongs to no car. It separates a file that
    // cannot be decoded from one that decodes but has nowhere to go.
    writeSettings(sampleSettings(0x1234, -1), "nowhere");
    ASSERT_EQ(::mkfifo((modDir + "fifo.umbral").c_str(), 0600), 0);

    const struct {
        const char* file;
        std::string err;
    } cases[] = {
        {"hello.umbral", "Invalid file type."},
        {"v2.umbral", "Unsupported version: 2"},
        {"empty.umbral", "File data corrupted."},
        {"huge.umbral", "File data corrupted."},
        {"missing.umbral", "Failed to open file: mod/missing.umbral"},
        {"fifo.umbral", "Failed to open file: mod/fifo.umbral"},
        {"nowhere.umbral", "Unknown car record offset: 0x1234"},
    };
    for (const auto& c : cases) {
        const CliRun r = run(std::string("show-settings mod/") + c.file);
        EXPECT_EQ(r.exitCode, 1) << c.file;
        EXPECT_EQ(r.out.rfind(std::string("File: mod/") + c.file + "\n", 0), 0u) << r.out;
        // "Loads: no" and its line break are exactly 10 characters, so this compares the last line
        // of the output.
        EXPECT_EQ(r.out.substr(r.out.size() - 10), "Loads: no\n") << r.out;
        EXPECT_EQ(r.err, std::string("carkit-cli: ") + c.file + ": " + c.err + "\n") << c.file;
    }
    // A file that decodes shows its bytes even when no car has its record.
    EXPECT_NE(run("show-settings mod/nowhere.umbral").out.find("Car: none (no catalogue car has its record here)\n"),
              std::string::npos);
}

// Follows a mod author from an empty folder to an installed and restored mod, with each step using
// the files of the one before. The steps that later ones depend on use ASSERT, so a failure stops
// the test where it happened.
TEST_F(AuthorCli, NewThenTheAuthorsStepsMakeAModThatChecksInstallsAndRestores) {
    // VIPER is needed as well because the package replaces that car, and its stock geometry is
    // compared again after the restore.
    makeGame({"ZONDA", "VIPER"});
    const std::vector<uint8_t> original = readBytes(database);

    const CliRun made =
        run("new ../pkg --car VIPER --name 'Night Viper' --author Kim --from ../game/global/GlobalMemoryFile.bin");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string pkg = root + "pkg/";
    EXPECT_EQ(made.out.rfind("New mod package for VIPER (2006 Dodge Viper SRT-10) in " + pkg +
                                 "\n  wrote mod.ini\n  wrote viper.umbral\n  wrote readme.txt\nNext steps:\n",
                             0),
              0u)
        << made.out;
    // The file has Windows line endings, and the settings value is the car identifier in lower
    // case without the .umbral extension.
    EXPECT_EQ(readText(pkg + "mod.ini"),
              "[info]\r\ncar_folder=VIPER\r\ntarget_car_name=Night Viper\r\nauthor=Kim\r\nsettings=viper\r\n");
    EXPECT_EQ(readText(pkg + "readme.txt").rfind("Night Viper by Kim\r\n", 0), 0u);

    // The stock bytes: an install of the skeleton's settings changes nothing.
    const Result<CarSettings> read = readCarSettingsFile(pkg + "viper.umbral");
    // The value may be read only after a successful result, hence ASSERT and not EXPECT.
    ASSERT_TRUE(read.ok()) << read.problem.text;
    const CarSettings& stock = read.value;
    EXPECT_EQ(stock.record_offset, kViperRecord);
    // A new package starts with the 64-byte range alone; the 6-byte ranges take part only after
    // make-settings is run with --extra further down.
    EXPECT_EQ(stock.extra_marker, -1);
    // The 64 bytes start 16 into the record, so the database slice runs from record + 16 up to,
    // but not including, record + 80.
    EXPECT_EQ(std::vector<uint8_t>(stock.data_at_16, stock.data_at_16 + 64),
              std::vector<uint8_t>(original.begin() + kViperRecord + 16, original.begin() + kViperRecord + 80));

    // Every missing file at once, each with its path and what to do.
    const CliRun early = run("--mod ../pkg check");
    EXPECT_EQ(early.exitCode, 1);
    EXPECT_EQ(early.err,
              "ERROR: File not found; copy the car's geometry.bin here (carkit-cli new DIR --from-game GAME_DIR --car "
              "ID starts from the stock car's): " +
                  pkg + "geometry.bin\n" + "ERROR: File not found; compile one with texforge-cli compile TEXTURES -o " +
                  pkg + "textures.bin: " + pkg + "textures.bin\n");

    // The steps the output lists: geometry, textures, edited settings, picture.
    writeText(pkg + "geometry.bin", "night viper geometry");
    fs::create_directories(root + "dds");
    // Four pictures go in, and check must count four textures in the compiled pack. The names mix
    // upper and lower case, underscores and an extra dot.
    for (const char* name : {"Decal_Stripes.DDS", "checker_dxt1.dds", "glass_dxt5.dds", "wheel.rim_01.dds"})
        fs::copy_file(kExamples + "textures/" + name, root + "dds/" + name);
    const CliRun compiled =
        runCommand(std::string(VKR_TOOL_PREFIX "'") + TEXFORGE_CLI + "' compile ../dds -o ../pkg/textures.bin -q");
    ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
    const std::vector<uint8_t> edited = editedDatabase(kViperRecord);
    writeBytes(root + "edited.bin", edited);
    // -y is needed because new has already written viper.umbral. Without -o the target comes from
    // the mod.ini of the package given with --mod.
    const CliRun settings = run("--mod ../pkg make-settings --car VIPER --from ../edited.bin --extra -y");
    ASSERT_EQ(settings.exitCode, 0) << settings.err;
    fs::copy_file(kExamples + "mod/view.bmp", pkg + "view.bmp");

    const CliRun check = run("--mod ../pkg check");
    EXPECT_EQ(check.exitCode, 0) << check.err;
    // Warnings go to this stream too, even with exit code 0, so an empty one shows that the
    // finished package has neither errors nor warnings.
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.out,
              "Mod: Night Viper by: Kim\n"
              "Replace car: 2006 Dodge Viper SRT-10\n"
              "Checked:\n"
              "  mod.ini: car VIPER, name, author and settings set\n"
              "  viper.umbral: record 0x801E0 (VIPER), 64-byte range and both 6-byte ranges, inside the car's "
              "record\n"
              "  geometry.bin: 20 bytes\n"
              "  textures.bin: texture pack with 4 textures, every block verified\n"
              "  readme.txt: present\n"
              "  view.bmp: 514 x 250, 8 bits per pixel\n");

    const CliRun install = run("--mod ../pkg install ../game");
    ASSERT_EQ(install.exitCode, 0) << install.err;
    EXPECT_EQ(readText(gameDir + "cars/VIPER/geometry.bin"), "night viper geometry");
    EXPECT_EQ(readBytes(gameDir + "cars/VIPER/textures.bin"), readBytes(pkg + "textures.bin"));
    // The base is the stock database, so this also proves that the record of ZONDA, the other car
    // in this game, was not touched.
    const std::vector<uint8_t> expected = withRanges(original, edited, kViperRecord, true);
    EXPECT_TRUE(readBytes(database) == expected) << firstDifference(readBytes(database), expected);

    const CliRun restore = run("--mod ../pkg restore ../game");
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_TRUE(readBytes(database) == original) << firstDifference(readBytes(database), original);
    EXPECT_EQ(readText(gameDir + "cars/VIPER/geometry.bin"), "original geometry of VIPER");
}

// Without a database the skeleton cannot include a settings file, yet mod.ini already names the
// one to be made. The next steps and the errors from check must both lead the author to that gap.
TEST_F(AuthorCli, NewWithoutADatabaseListsTheSettingsStep) {
    const CliRun r = run("new ../plain --car CCX");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readText(root + "plain/mod.ini"),
              "[info]\r\ncar_folder=CCX\r\ntarget_car_name=\r\nauthor=\r\nsettings=ccx\r\n");
    EXPECT_FALSE(fs::exists(root + "plain/ccx.umbral"));
    EXPECT_NE(r.out.find("  1. Fill in target_car_name and author in mod.ini.\n"
                         "  2. Make the settings file from an edited copy of the game's database:\n"
                         "       ./carkit-cli --mod ../plain make-settings --car CCX --from EDITED_COPY [--extra]\n"),
              std::string::npos)
        << r.out;
    // Until then check lists all that is missing.
    const std::string plain = root + "plain/";
    // The whole text is compared, so the order counts: the mod.ini values first, then settings,
    // geometry and textures. All five problems come out in one run instead of one after another.
    EXPECT_EQ(run("--mod ../plain check").err,
              "ERROR: target_car_name is not set; set it to the mod car's name: " + plain + "mod.ini\n" +
                  "ERROR: author is not set; set it to the mod's author: " + plain + "mod.ini\n" +
                  "ERROR: File not found; make it with carkit-cli make-settings --car CCX --from DATABASE: " + plain +
                  "ccx.umbral\n" +
                  "ERROR: File not found; copy the car's geometry.bin here (carkit-cli new DIR "
                  "--from-game GAME_DIR --car ID starts from the stock car's): " +
                  plain + "geometry.bin\n" +
                  "ERROR: File not found; compile one with texforge-cli compile TEXTURES -o " + plain +
                  "textures.bin: " + plain + "textures.bin\n");
}

// Every target folder from n1 to n5 is new, so creating it before the arguments were checked would
// leave it behind and change the snapshot.
TEST_F(AuthorCli, NewRefusesAndLeavesNothingBehind) {
    writeText(root + "a file", "x");
    const struct {
        std::string arguments;
        std::string err;
    } cases[] = {
        {"new mod --car ZONDA", "Folder is not empty: " + modDir},
        {"new '../a file' --car ZONDA", "Not a folder: " + root + "a file"},
        {"new ../n1 --car zonda", unknownZonda()},
        {"new ../n2 --car MAZDA3SPORT",
         "The database record of MAZDA3SPORT (2007 Mazda 3 MPS) is not known, so no mod can be made for it."},
        {"new ../n3 --car ZONDA --name 'Kim '",
         "The name and the author must be one line of at most 255 characters without blanks at the ends."},
        {"new ../n4 --car ZONDA --author " + std::string(256, 'k'),
         "The name and the author must be one line of at most 255 characters without blanks at the ends."},
        {"new ../n5 --car ZONDA --from ../missing.bin", "File not found: ../missing.bin"},
    };
    // Taken after "a file" is written, so the later comparison covers the files used as bad
    // targets as well.
    const auto before = snapshot(root);
    for (const auto& c : cases) {
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.arguments;
        EXPECT_EQ(r.err, "carkit-cli: " + c.err + "\n") << c.arguments;
    }
    EXPECT_EQ(snapshot(root), before);
}

// Spoils one file of a sound package at a time and checks the exit code, the message and the line
// in the summary. Errors give exit code 1; a picture that is merely too large gives a warning and
// 0, and so does having no picture.
TEST_F(AuthorCli, CheckFindsWhatTheStartUpCheckLetsThrough) {
    std::vector<uint8_t> bigPicture = examplePreviewBitmap(600, 300);
    const struct {
        const char* what;
        const char* file;
        std::vector<uint8_t> content;  // empty with remove: the file is deleted
        // Needed because empty content is a case of its own: the geometry row writes a file of
        // zero bytes, while the picture row takes the file away, and the expected results differ.
        bool remove;
        int exitCode;
        std::string err;  // "" for none; the path is appended
        std::string checkedLine;
    } cases[] = {
        {"texture pack",
         "textures.bin",
         {'h', 'e', 'l', 'l', 'o'},
         false,
         1,
         "ERROR: Not a sound texture pack: root chunk at offset 0: file of 5 bytes is shorter than a chunk head: ",
         "textures.bin: not a sound texture pack"},
        // What texforge-cli verify says of the same pack, place and offset:
        // the first block record's alignment word (two textures: records at 236).
        {"alignment word", "textures.bin", withWord("textures.bin", 236 + 16, 0x100), false, 1,
         "ERROR: Not a sound texture pack: block record 1 at offset 252: alignment word is 0x00000100, not "
         "0x00000200: ",
         "textures.bin: not a sound texture pack"},
        {"garbage picture",
         "view.bmp",
         {'B', 'M', 'x'},
         false,
         1,
         "ERROR: The window cannot show this picture: not a BMP file: ",
         "view.bmp: not a picture the window can show"},
        {"large picture", "view.bmp", bigPicture, false, 0,
         "WARNING: Picture of 600 x 300 is larger than the window's 514 x 250 picture area; only its top-left "
         "part shows: ",
         "view.bmp: 600 x 300, 8 bits per pixel"},
        {"no picture", "view.bmp", {}, true, 0, "", "view.bmp: none (the window shows no picture)"},
        {"empty geometry", "geometry.bin", {}, false, 1, "ERROR: Geometry file is empty: ", "geometry.bin: empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The package is rebuilt in each round, since the round before left one of its files
        // spoiled or deleted and check reports every problem it finds.
        writeModPackage();
        useExampleFile("textures.bin");
        useExampleFile("view.bmp");
        if (c.remove)
            fs::remove(modDir + c.file);
        else
            writeBytes(modDir + c.file, c.content);
        const CliRun r = run("check");
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err.empty() ? "" : c.err + modDir + c.file + "\n");
        // The line breaks on both sides make this match a whole line, so extra words after the
        // expected text would fail.
        EXPECT_NE(r.out.find("\n  " + c.checkedLine + "\n"), std::string::npos) << r.out;
    }

    // Bytes in the 6-byte ranges that the marker keeps from being installed.
    writeModPackage();
    useExampleFile("textures.bin");
    useExampleFile("view.bmp");
    // The sample fills the 6-byte ranges, so marker -1 leaves bytes that no install writes. That
    // is allowed, which is why only a warning is expected.
    writeSettings(sampleSettings(kZondaRecord, -1));
    const CliRun unused = run("check");
    EXPECT_EQ(unused.exitCode, 0);
    EXPECT_EQ(unused.err,
              "WARNING: The two 6-byte ranges hold bytes, but the marker is -1, so they are not installed: " + modDir +
                  "mycar.umbral\n");
}

// Checks that the fixed messages shared with the window are followed by a line naming the exact
// path, and that a failed install goes on with the list from check.
TEST_F(AuthorCli, MessagesNameWhatIsMissing) {
    const std::string loadMessage =
        "Settings file: mycar.umbral\nis for: 2005 Pagani Zonda F,\nbut expected is: Unknown\n";
    fs::create_directories(root + "empty mod");
    // Both the mod folder and the game folder are tried as absent and as present but unsuitable. A
    // path given relative to the program folder must come back as the full path under root.
    const struct {
        std::string arguments;
        std::string err;
    } cases[] = {
        {"--mod ../nowhere check", "carkit-cli: mod folder not found: " + root + "nowhere\n"},
        {"--mod '../empty mod' install ../game",
         "carkit-cli: no mod.ini in the mod folder: " + root + "empty mod/mod.ini\n"},
        {"install ../nogame",
         "Installation failed, can't locate VKR:Umbral folder.\ncarkit-cli: game folder not found: " + root +
             "nogame\n"},
        {"restore ..",
         "Uninstallation failed, can't locate VKR:Umbral folder.\ncarkit-cli: not a VKR:Umbral main "
         "folder: " +
             root + "VKRU.exe not found\n"},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 1) << c.arguments;
        // An install that stops at the package goes on with check's list.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << c.arguments;
        // Longer output is accepted only if it carries the heading of the package check; anything
        // else after the expected message fails.
        if (r.err.size() > c.err.size()) {
            EXPECT_NE(r.err.find("The mod package does not pass carkit-cli check:\n"), std::string::npos) << r.err;
        }
    }

    // Only the case of car_folder is wrong here. Since zonda matches no car, the load message
    // names the expected car as Unknown although the settings file is for the ZONDA.
    writeModIni("zonda", "Speedster", "Kim", "mycar");
    const CliRun lower = run("check");
    EXPECT_EQ(lower.exitCode, 1);
    EXPECT_EQ(lower.err,
              "ERROR: car_folder zonda is not a car of the game; carkit-cli cars lists the identifiers "
              "(case matters): " +
                  modDir + "mod.ini\n");
    // The window's start-up check still stops at its first fault; the
    // command line then lists what check finds, in check's words.
    const CliRun install = run("install ../game");
    const std::string first = loadMessage + "carkit-cli: car_folder in " + modDir + "mod.ini: " + unknownZonda() + "\n";
    EXPECT_EQ(install.err.substr(0, first.size()), first);
    EXPECT_NE(install.err.find("ERROR: car_folder zonda is not a car of the game"), std::string::npos) << install.err;
}

// Some Windows editors put these three bytes in front of UTF-8 text. If they were kept, the first
// line would not begin with the bracket of [info], and the values under it could be lost.
TEST_F(AuthorCli, ModIniWithAByteOrderMarkLoads) {
    writeText(modDir + "mod.ini",
              "\xEF\xBB\xBF[info]\r\ncar_folder=ZONDA\r\ntarget_car_name=Speedster\r\nauthor=Kim\r\n"
              "settings=mycar\r\n");
    const CliRun r = run("check");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Mod: Speedster by: Kim\nReplace car: 2005 Pagani Zonda F\n", 0), 0u);
}

// new --from-game: the stock car's files copied from a fake game (the one
// users try carkit with), which stays as it was byte for byte.
TEST_F(AuthorCli, NewFromGameStartsFromTheStockCar) {
    const std::string game = root + "fake game/";
    // The game folder has a blank in its name, so the quotes are needed for the shell. The tool's
    // own output is discarded to keep the test log readable.
    const std::string make = VKR_TOOL_PREFIX "'" + std::string(MAKE_FAKE_GAME) + "' '" + game + "' VIPER >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // Taken before new runs and compared right after it: the game folder is a source only and must
    // not gain, lose or change a file.
    const auto before = snapshot(game);

    const CliRun r = run("new ../pkg --car VIPER --name 'Night Viper' --author Kim --from-game '../fake game'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(snapshot(game), before);
    const std::string pkg = root + "pkg/";
    EXPECT_EQ(readBytes(pkg + "geometry.bin"), readBytes(game + "cars/VIPER/geometry.bin"));
    EXPECT_EQ(readBytes(pkg + "textures.bin"), readBytes(game + "cars/VIPER/textures.bin"));
    const Result<CarSettings> read = readCarSettingsFile(pkg + "viper.umbral");
    ASSERT_TRUE(read.ok()) << read.problem.text;
    const CarSettings& stock = read.value;
    const std::vector<uint8_t> gameDatabase = readBytes(game + "global/GlobalMemoryFile.bin");
    // Compared with the database inside the game folder, because no --from was given and new has
    // to find that file by itself.
    EXPECT_EQ(std::vector<uint8_t>(stock.data_at_16, stock.data_at_16 + 64),
              std::vector<uint8_t>(gameDatabase.begin() + kViperRecord + 16, gameDatabase.begin() + kViperRecord + 80));
    // Each piece is searched for on its own, so wording between them may change without breaking
    // the test. The fake game's pack holds two textures, and their names, formats and sizes must
    // be listed.
    for (const std::string& line :
         std::vector<std::string>{"  copied geometry.bin from " + game + "cars/VIPER/geometry.bin\n",
                                  "The car's textures (2, from its textures.bin):\n",
                                  "\n  BODY                                           DXT1 64x64\n",
                                  "\n  GLASS                                          DXT5 32x32\n",
                                  "       texforge-cli extract ../pkg/textures.bin -o ../pkg-pictures --png\n",
                                  "  3. Edit the pictures in ../pkg-pictures/ (keep their names and sizes).\n",
                                  "       texforge-cli compile ../pkg-pictures -o ../pkg/textures.bin\n",
                                  "  6. Optionally add view.bmp, the 514 x 250 picture carkit's window shows:\n"
                                  "       ./carkit-cli --mod ../pkg make-preview YOUR_PICTURE\n",
                                  "then: ./carkit-cli --mod ../pkg check\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    // A package the check passes as it is: the fake game's pack is sound.
    const CliRun check = run("--mod ../pkg check");
    EXPECT_EQ(check.exitCode, 0) << check.err;

    fs::create_directories(root + "no exe");
    // This folder has the program and both car files but no global database, so the check for the
    // database is the one that stops the command. Their contents can be a single letter because
    // the run is refused anyway.
    fs::create_directories(root + "no database/cars/VIPER");
    writeText(root + "no database/VKRU.exe", "exe");
    writeText(root + "no database/cars/VIPER/geometry.bin", "g");
    writeText(root + "no database/cars/VIPER/textures.bin", "t");
    // The ZONDA case fails because the fake game was made with VIPER only. The last case reuses
    // the finished package as its target, which must be refused without changing it.
    const struct {
        std::string arguments;
        std::string err;
    } cases[] = {
        {"new ../p1 --car ZONDA --from-game '../fake game'",
         "carkit-cli: The game has no usable file of ZONDA: File not found: " + game + "cars/ZONDA/geometry.bin\n"},
        {"new ../p2 --car VIPER --from-game '../no exe'",
         "carkit-cli: Not a VKR:Umbral main folder: " + root + "no exe/VKRU.exe not found\n"},
        {"new ../p3 --car VIPER --from-game ../nowhere", "carkit-cli: Game folder not found: " + root + "nowhere\n"},
        {"new ../p4 --car VIPER --from-game '../no database'",
         "carkit-cli: File not found: " + root + "no database/global/GlobalMemoryFile.bin\n"},
        {"new ../pkg --car VIPER --from-game '../fake game'", "carkit-cli: Folder is not empty: " + pkg + "\n"},
    };
    const auto all = snapshot(root);
    for (const auto& c : cases) {
        const CliRun failed = run(c.arguments);
        EXPECT_EQ(failed.exitCode, 1) << c.arguments;
        EXPECT_EQ(failed.err, c.err) << c.arguments;
    }
    // Covers the package, the fake game and the targets p1 to p4 together: no failed run may
    // create or alter anything under root.
    EXPECT_EQ(snapshot(root), all);
    // --from and --from-game both name a source for the settings, so giving the two together is a
    // usage error with exit code 2, unlike the failures above.
    EXPECT_EQ(run("new ../p5 --car VIPER --from x --from-game '../fake game'").exitCode, 2);
}

}  // namespace
}  // namespace carkit_test
