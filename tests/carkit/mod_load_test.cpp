/*
 * Checks what loading a mod package accepts, which message a faulty one gives and how the names
 * from mod.ini come out. The failure test rebuilds a good package for each case, breaks it, loads
 * it into a new CarMod and compares the one reported message in the form the window shows. The
 * remaining tests load a good or slightly altered package and look at the info line and the loaded
 * members. No game folder is chosen here, since a load depends on the package alone.
 */
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "car_catalogue.h"
#include "carkit_fixture.h"
#include "utf8.h"
#include "window_text.h"

namespace fs = std::filesystem;

namespace carkit_test {
namespace {

// Adds two helpers to the fixture: one brings the package back to a good state, the other writes a
// settings file as raw bytes so that it can be malformed.
class ModLoad : public CarkitFixture {
protected:
    // Removes the whole folder instead of overwriting files, because a case may have put a folder
    // where a file belongs or left files that a good package does not have.
    void resetPackage() {
        fs::remove_all(modDir);
        writeModPackage();
    }
    void writeSettingsBytes(const std::vector<uint8_t>& bytes, const std::string& name = "mycar.umbral") {
        writeBytes(modDir + name, bytes);
    }
};

// A row of the failure table. The change runs on a fresh package, and the message is asked for
// after the load.
struct FailureCase {
    const char* what;
    std::function<void()> change;
    std::function<std::string()> message;
};

TEST_F(ModLoad, EachFaultShowsExactlyItsMessage) {
    const std::string P = "mycar.umbral:\r\n";
    // Filler for the cases whose magic or version is wrong; they expect a complaint about the
    // header, so the body's content does not matter.
    const std::vector<uint8_t> body = {0, 0};
    // Where a package has several faults, the expected message names the first in a fixed order:
    // the target name before the author, geometry before textures and readme. The numbers for the
    // magic are stored low byte first, so 0x67666363 becomes the bytes 63 63 66 67. Names from
    // mod.ini are matched with regard to case, which is why "zonda" comes out as Unknown.
    const FailureCase cases[] = {
        // Said as such, never as an empty value of a file that isn't there.
        {"no mod folder", [&] { fs::remove_all(modDir); },
         [&] {
             return "The mod package folder was not found:\r\n" + modDir +
                    "\r\nPut the folder mod (with mod.ini) beside the program.";
         }},
        {"no mod.ini", [&] { fs::remove(modDir + "mod.ini"); },
         [&] { return "mod.ini was not found in the mod package folder:\r\n" + modDir; }},
        {"mod.ini without section info", [&] { writeText(modDir + "mod.ini", "car_folder=ZONDA\r\n"); },
         [] { return "Car folder in mod.ini is not set."; }},
        {"car_folder empty", [&] { writeModIni("", "Speedster", "Kim", "mycar"); },
         [] { return "Car folder in mod.ini is not set."; }},
        {"target name and author blank", [&] { writeModIni("ZONDA", "", "   ", "mycar"); },
         [] { return "Car target name in mod.ini is not set."; }},
        {"author empty", [&] { writeModIni("ZONDA", "Speedster", "", "mycar"); },
         [] { return "Car author in mod.ini is not set."; }},
        {"settings empty", [&] { writeModIni("ZONDA", "Speedster", "Kim", ""); },
         [] { return "Car settings file in mod.ini is not set."; }},
        {"settings file missing", [&] { fs::remove(modDir + "mycar.umbral"); },
         [&] { return P + "Failed to open file: " + modDir + "mycar.umbral"; }},
        {"settings file is a folder",
         [&] {
             // The file must go first, or the folder could not take its name. On Linux a folder
             // can be opened for reading and fails only at the read, so a successful open is not
             // enough for the loader.
             fs::remove(modDir + "mycar.umbral");
             fs::create_directories(modDir + "mycar.umbral");
         },
         [&] { return P + "Failed to open file: " + modDir + "mycar.umbral"; }},
        {"extension given twice", [&] { writeModIni("ZONDA", "Speedster", "Kim", "mycar.umbral"); },
         [&] { return std::string("mycar.umbral.umbral:\r\nFailed to open file: ") + modDir + "mycar.umbral.umbral"; }},
        {"magic in lower case", [&] { writeSettingsBytes(settingsFileWith(0x67666363, 1, body)); },  // "ccfg"
         [&] { return P + "Invalid file type."; }},
        {"magic reversed", [&] { writeSettingsBytes(settingsFileWith(0x43434647, 1, body)); },  // "GFCC"
         [&] { return P + "Invalid file type."; }},
        {"shorter than the header",
         [&] {
             // Magic and version are both right in these eight bytes, yet the answer concerns the
             // file type: a file too short for the header is not examined further.
             writeSettingsBytes({'C', 'C', 'F', 'G', 1, 0, 0, 0});
         },
         [&] { return P + "Invalid file type."; }},
        {"version 2", [&] { writeSettingsBytes(settingsFileWith(SettingsFileMagic, 2, body)); },
         [&] { return P + "Unsupported version: 2"; }},
        {"version all bits set", [&] { writeSettingsBytes(settingsFileWith(SettingsFileMagic, 0xFFFFFFFFu, body)); },
         [&] { return P + "Unsupported version: 4294967295"; }},
        {"header only", [&] { writeSettingsBytes(settingsFileWith(SettingsFileMagic, 1, {})); },
         [&] { return P + "File data corrupted."; }},
        {"stream that does not decode",
         [&] {
             // A near match of distance 1 before any byte was written.
             std::vector<uint8_t> bad = {0x01, 0x01, 0x00, 0x00};
             // The body is stored with SettingsBodyAddend subtracted from each byte, so the same
             // is done here for the loader to arrive at the intended stream. The cast keeps the
             // low eight bits, which makes the subtraction wrap around below zero.
             for (uint8_t& b : bad) b = static_cast<uint8_t>(b - SettingsBodyAddend);
             writeSettingsBytes(settingsFileWith(SettingsFileMagic, 1, bad));
         },
         [&] { return P + "File data corrupted."; }},
        {"settings file too large",
         [&] {
             std::vector<uint8_t> big = readBytes(modDir + "mycar.umbral");
             // Begins with the valid settings file and grows to one byte over the limit, so the
             // size is what has to cause the refusal.
             big.resize(SettingsFileMaxSize + 1, 0);
             writeSettingsBytes(big);
         },
         [&] { return P + "File data corrupted."; }},
        {"settings for another car", [&] { writeSettings(sampleSettings(kViperRecord, 0)); },
         [] {
             // The record offset is valid but belongs to another row of the catalogue than
             // car_folder does. Both cars are named, so the user can see which side is wrong.
             return "Settings file: mycar.umbral\r\nis for: 2006 Dodge Viper SRT-10,\r\n"
                    "but expected is: 2005 Pagani Zonda F";
         }},
        {"car_folder not in the catalogue", [&] { writeModIni("zonda", "Speedster", "Kim", "mycar"); },
         [] { return "Settings file: mycar.umbral\r\nis for: 2005 Pagani Zonda F,\r\nbut expected is: Unknown"; }},
        {"record offset of no row", [&] { writeSettings(sampleSettings(kZondaRecord + 8, 0)); },
         [&] { return P + "Unknown car record offset: 0x7DF58"; }},
        {"record offset 0 for the car it names",
         [&] {
             // With offset 0 the answer must be the unknown record, not the message about another
             // car.
             writeModIni("911TURBO", "Speedster", "Kim", "mycar");
             writeSettings(sampleSettings(0, 0));
         },
         [&] { return P + "Unknown car record offset: 0x0"; }},
        {"settings names a sub-folder", [&] { writeModIni("ZONDA", "Speedster", "Kim", "sub/mycar"); },
         [] { return "Car settings file in mod.ini is not a plain file name:\r\nsub/mycar"; }},
        {"settings climbs out", [&] { writeModIni("ZONDA", "Speedster", "Kim", "..\\mycar"); },
         [] { return "Car settings file in mod.ini is not a plain file name:\r\n..\\mycar"; }},
        {"settings names a drive", [&] { writeModIni("ZONDA", "Speedster", "Kim", "C:mycar"); },
         [] { return "Car settings file in mod.ini is not a plain file name:\r\nC:mycar"; }},
        {"settings is a dot", [&] { writeModIni("ZONDA", "Speedster", "Kim", "."); },
         [] { return "Car settings file in mod.ini is not a plain file name:\r\n."; }},
        {"settings is two dots", [&] { writeModIni("ZONDA", "Speedster", "Kim", ".."); },
         [] { return "Car settings file in mod.ini is not a plain file name:\r\n.."; }},
        {"geometry missing", [&] { fs::remove(modDir + "geometry.bin"); },
         [] { return "Geometry.bin: Can't open file."; }},
        {"geometry is a folder",
         [&] {
             fs::remove(modDir + "geometry.bin");
             fs::create_directories(modDir + "geometry.bin");
         },
         [] { return "Geometry.bin: Can't open file."; }},
        {"textures missing", [&] { fs::remove(modDir + "textures.bin"); },
         [] { return "Textures.bin: Can't open file."; }},
        {"readme missing", [&] { fs::remove(modDir + "readme.txt"); }, [] { return "Readme.txt: Can't open file."; }},
        {"all three missing",
         [&] {
             fs::remove(modDir + "geometry.bin");
             fs::remove(modDir + "textures.bin");
             fs::remove(modDir + "readme.txt");
         },
         [] { return "Geometry.bin: Can't open file."; }},
    };
    for (const FailureCase& c : cases) {
        resetPackage();
        c.change();
        // A new object for each case, so nothing from an earlier load can hide a fault.
        CarMod mod;
        EXPECT_FALSE(tryLoad(mod)) << c.what;
        // Stops the test if the count is wrong, because the next lines read element 0.
        ASSERT_EQ(last.messages.size(), 1u) << c.what;
        EXPECT_EQ(last.messages[0].kind, Severity::error) << c.what;
        EXPECT_EQ(windowText(last.messages[0].text), c.message()) << c.what;  // as the window shows it
    }
    // Checked once after all the cases: a failed load is reported but not logged, unlike a failed
    // install.
    EXPECT_FALSE(fs::exists(logPath));
}

TEST_F(ModLoad, SuccessSaysNothingAndGivesTheInfoLine) {
    fs::remove(modDir + "view.bmp");  // the picture is not the load's business
    CarMod mod;
    ASSERT_TRUE(tryLoad(mod));
    EXPECT_TRUE(last.messages.empty());
    EXPECT_EQ(windowText(mod.infoLine()), "Mod: Speedster by: Kim\r\nReplace car: 2005 Pagani Zonda F");
    EXPECT_EQ(mod.info.car_folder, "ZONDA");
    EXPECT_EQ(mod.info.settings, "mycar");
    // Compared in byte form, which covers the whole of the settings in one check.
    EXPECT_EQ(carSettingsToBytes(mod.car_settings), carSettingsToBytes(sampleSettings(kZondaRecord, 0)));
    // Loading must not choose a game folder; a restore asks for one only while this is empty.
    EXPECT_TRUE(mod.game_folder.empty());
}

// mod.ini as modern editors save it, UTF-8 with or without a byte-order
// mark, or as older ones did, in Windows-1252: the names come out in UTF-8
// for the window and the terminal alike, whatever the system's code page;
// a mark never reaches car_folder. A file that is not UTF-8 throughout is
// Windows-1252 throughout.
TEST_F(ModLoad, NamesAreReadAsUtf8OrWindows1252) {
    const std::string bom = "\xEF\xBB\xBF";
    // The literal is split because a hex escape takes in every hex digit that follows: in one
    // piece, the d of "dition" would become part of \x89. The Cyrillic word has no form in
    // Windows-1252, so it comes out right only if the file is read as UTF-8.
    const std::string name =
        "Bl\xC3\xA5 Viper \xE2\x80\x94 \xC3\x89"
        "dition \xD0\xA1\xD0\xBF\xD0\xBE\xD1\x80\xD1\x82";
    const std::string author = "J\xC3\xBCrgen \xC3\x91o\xC3\xB1o";
    // start, name and author are the bytes put into mod.ini; the two shown members are the
    // expected UTF-8 text.
    struct Case {
        const char* what;
        std::string start, name, author, shownName, shownAuthor;
    };
    // In the third row the byte 97 is a Windows-1252 dash and turns into E2 80 94. In the last row
    // the author's lone EB is not valid UTF-8, so the name's C3 AB is read as two separate
    // characters and becomes C3 83 C2 AB.
    const Case cases[] = {
        {"UTF-8 with a byte-order mark", bom, name, author, name, author},
        {"UTF-8 without a mark", "", name, author, name, author},
        {"Windows-1252", "",
         "Bl\xE5 Viper \x97 \xC9"
         "dition",
         "J\xFCrgen",
         "Bl\xC3\xA5 Viper \xE2\x80\x94 \xC3\x89"
         "dition",
         "J\xC3\xBCrgen"},
        {"one Windows-1252 byte makes the whole file Windows-1252", "", "Zo\xC3\xAB", "Zo\xEB", "Zo\xC3\x83\xC2\xAB",
         "Zo\xC3\xAB"},
    };
    for (const Case& c : cases) {
        // The mark stands directly before [info]. If it were taken as part of that line, the
        // section would not be found and the load would fail.
        writeText(modDir + "mod.ini", c.start + "[info]\r\ncar_folder=ZONDA\r\ntarget_car_name=" + c.name +
                                          "\r\nauthor=" + c.author + "\r\nsettings=mycar\r\n");
        CarMod mod;
        ASSERT_TRUE(mod.load().ok) << c.what;
        EXPECT_EQ(mod.info.car_folder, "ZONDA") << c.what;
        EXPECT_EQ(windowText(mod.infoLine()),
                  "Mod: " + c.shownName + " by: " + c.shownAuthor + "\r\nReplace car: 2005 Pagani Zonda F")
            << c.what;
    }
}

// Needs no fixture: infoLine works from the info members and the catalogue, so they are set by
// hand and no package is loaded.
TEST(ModInfoLine, CatalogueNamesAreUtf8Too) {
    CarMod mod;
    mod.info.car_folder = "MURCIELAGO";
    mod.info.target_car_name = "Zo\xC3\xAB";
    mod.info.author = "Kim";
    EXPECT_EQ(windowText(mod.infoLine()), "Mod: Zo\xC3\xAB by: Kim\r\nReplace car: 2004 Lamborghini Murci\xC3\xA9lago");
}

// An overlong value is not an error. The load succeeds, and both the member and the info line hold
// the first 255 of the 300 characters.
TEST_F(ModLoad, LongValuesAreCutAt255Characters) {
    const std::string author(300, 'a');
    writeModIni("ZONDA", "Speedster", author, "mycar");
    CarMod mod;
    ASSERT_TRUE(tryLoad(mod));
    EXPECT_EQ(mod.info.author, author.substr(0, 255));
    EXPECT_EQ(windowText(mod.infoLine()),
              "Mod: Speedster by: " + author.substr(0, 255) + "\r\nReplace car: 2005 Pagani Zonda F");
}

TEST_F(ModLoad, FindsThePackageFromAnyCurrentFolder) {
    // An empty mod folder is the trap here: a loader that looked in the current folder would find
    // it and complain about a missing mod.ini.
    fs::create_directories(root + "elsewhere/mod");
    writeModIni("ZONDA", "Speedster", "Kim", "mycar");
    fs::current_path(root + "elsewhere");  // holds an empty mod folder of its own
    CarMod mod;
    EXPECT_TRUE(tryLoad(mod));
    EXPECT_TRUE(shown.empty());
}

TEST_F(ModLoad, ModFolderMemberPointsElsewhere) {
    const std::string other = root + "other_mod/";
    fs::create_directories(other);
    fs::copy(modDir, other, fs::copy_options::recursive);
    fs::remove_all(modDir);
    // Writes into modDir, which was just removed, so the folder exists again with mod.ini alone.
    // That file is then carried over to the other package.
    writeModIni("ZONDA", "Other", "Lee", "mycar");
    // The copied package already has a mod.ini, and without overwrite_existing copy_file would
    // report an error.
    fs::copy_file(modDir + "mod.ini", other + "mod.ini", fs::copy_options::overwrite_existing);
    // With the usual folder gone, a load that ignored mod_folder could not succeed.
    fs::remove_all(modDir);

    CarMod mod;
    // Has to be set before the load, which reads the package from there.
    mod.mod_folder = other;
    ASSERT_TRUE(tryLoad(mod));
    EXPECT_EQ(windowText(mod.infoLine()), "Mod: Other by: Lee\r\nReplace car: 2005 Pagani Zonda F");

    // The complaint about the readme alone shows that the other files were still found in the
    // chosen folder.
    fs::remove(other + "readme.txt");
    CarMod again;
    again.mod_folder = other;
    EXPECT_FALSE(tryLoad(again));
    EXPECT_EQ(shown, std::vector<std::string>{"Readme.txt: Can't open file."});
}

}  // namespace
}  // namespace carkit_test
