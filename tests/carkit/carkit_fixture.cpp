/*
 * Builds the scratch world of the car kit tests and takes it down again. SetUp derives all paths
 * from the scratch root, redirects the program folder and the clock, and only then writes the mod
 * package and the fake game. Outcomes of loads and commands pass through keep(), which collects
 * their messages until a test takes or clears them. expectedDatabaseAfterPatch() works out
 * separately what an install should leave in the database.
 */
#include "carkit_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "settings_file.h"
#include "window_text.h"

namespace fs = std::filesystem;

namespace carkit_test {

LocalTime fixedClock() {
    LocalTime t;
    t.year = 2010;
    t.month = 5;
    t.day = 3;
    t.hour = 9;
    t.minute = 5;
    t.second = 7;
    return t;
}

// The map orders entries by path, so two snapshots compare equal whatever order the directory is
// walked in.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(e.path(), folder).string();
        if (e.is_directory())
            files[relative + "/"] = "";
        else if (e.is_regular_file())
            files[relative] = readText(e.path().string());
        else  // a pipe or a link to a device: reading it would block or never end
            files[relative] = "<pipe or device>";
    }
    return files;
}

std::vector<uint8_t> fakeDatabase(size_t size) {
    std::vector<uint8_t> bytes(size);
    // The remainder is 0 to 254, so values run from 1 to 255: the first three are 8, 139 and 15.
    // As 131 and 255 share no factor, the pattern repeats only after 255 bytes, which makes a
    // slightly misplaced copy visible.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + 7) % 255 + 1);
    return bytes;
}

void CarkitFixture::SetUp() {
    root = scratch.path;
    programDir = root + "prog/";
    modDir = programDir + "mod/";
    // The game's names as the tools write them in messages (backslashes on
    // Windows), so a message compares whole on every system.
    gameDir = root + nativePath("game\\");
    carDir = gameDir + nativePath("cars\\ZONDA\\");
    database = gameDir + nativePath("global\\GlobalMemoryFile.bin");
    logPath = programDir + "setup_log.txt";
    savedCurrentDir = fs::current_path().string();

    setProgramFolderOverride(programDir);
    setClockOverride(fixedClock);

    writeModPackage();
    makeGame();
}

void CarkitFixture::writeModPackage() {
    writeModIni("ZONDA", "Speedster", "Kim", "mycar");
    // The default name "mycar" has to match the settings value in mod.ini. Marker 0 rather than -1
    // makes the two extra ranges part of the patch.
    writeSettings(sampleSettings(kZondaRecord, 0));
    writeText(modDir + "geometry.bin", "mod geometry");
    // Install takes only a package that check passes: a sound texture pack
    // and a preview the window can show, the example package's.
    for (const char* name : {"textures.bin", "view.bmp"})
        writeBytes(modDir + name, readBytes(std::string(VKR_SOURCE_DIR) + "/examples/mod/" + name));
    writeText(modDir + "readme.txt", "Speedster by Kim");
}

void CarkitFixture::TearDown() {
    // Leaves the scratch folder before it is deleted; with a deleted current folder, the next
    // SetUp could not read its path.
    fs::current_path(savedCurrentDir);
    setProgramFolderOverride("");
    setClockOverride(nullptr);
}

void CarkitFixture::writeModIni(const std::string& carFolder, const std::string& targetName, const std::string& author,
                                const std::string& settings) {
    // settings is the file name without ".umbral", which writeSettings() adds itself.
    writeText(modDir + "mod.ini", "[info]\r\ncar_folder=" + carFolder + "\r\ntarget_car_name=" + targetName +
                                      "\r\nauthor=" + author + "\r\nsettings=" + settings + "\r\n");
}

void CarkitFixture::writeSettings(const CarSettings& settings, const std::string& name) {
    fs::create_directories(modDir);
    const Status written = writeCarSettingsFile(modDir + name + ".umbral", settings);
    // A fatal assertion returns from this helper only; its caller carries on with the failure
    // recorded.
    ASSERT_TRUE(written.ok()) << written.problem.text;
}

void CarkitFixture::makeGame(const std::vector<std::string>& cars) {
    writeText(gameDir + "VKRU.exe", "MZ fake game");
    writeBytes(database, fakeDatabase());
    for (const std::string& car : cars) {
        // The text names both car and file, so a mix-up between cars or files shows in a
        // comparison.
        writeText(gameDir + "cars/" + car + "/geometry.bin", "original geometry of " + car);
        writeText(gameDir + "cars/" + car + "/textures.bin", "original textures of " + car);
    }
}

std::vector<std::string> CarkitFixture::takeMessages() {
    std::vector<std::string> messages;
    // The swap also empties shown, so the next call returns only newer messages.
    messages.swap(shown);
    return messages;
}

const CommandOutcome& CarkitFixture::keep(const CommandOutcome& outcome) {
    // As the window shows them, line ends and all.
    for (const std::string& text : messageBoxTexts(outcome)) shown.push_back(text);
    last = outcome;
    // Refers to the stored copy, as the argument may be a temporary; the next keep() overwrites
    // it.
    return last;
}

void CarkitFixture::loadMod(CarMod& mod) {
    ASSERT_TRUE(tryLoad(mod)) << lastMessage();
    shown.clear();
}

std::vector<uint8_t> CarkitFixture::expectedDatabaseAfterPatch(const std::vector<uint8_t>& before,
                                                               const CarSettings& settings) {
    // Starting from a full copy means every byte outside the patched ranges must stay unchanged.
    std::vector<uint8_t> expected = before;
    const CarSettingsBytes bytes = carSettingsToBytes(settings);
    const uint32_t r = settings.record_offset;
    // For record 0x7DF50 the 64 bytes go to 0x7DF60, and the two groups of six to 0x7E078 and
    // 0x7E086. The eight bytes between those groups stay as they were, and the marker and record
    // offset are never written. before must reach at least r + 316 bytes.
    std::copy(bytes.begin(), bytes.begin() + 64, expected.begin() + r + 16);
    if (settings.extra_marker != -1) {
        std::copy(bytes.begin() + 64, bytes.begin() + 70, expected.begin() + r + 296);
        std::copy(bytes.begin() + 70, bytes.begin() + 76, expected.begin() + r + 310);
    }
    return expected;
}

}  // namespace carkit_test
