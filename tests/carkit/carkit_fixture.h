// A temporary program folder with a complete mod package and a fake game
// folder, and the commands run as the window runs them: every message the
// window would show is kept, in order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "byte_files.h"  // readBytes, writeBytes, readText, writeText, put32
#include "car_commands.h"
#include "car_mod.h"
#include "car_settings.h"
#include "platform.h"
#include "settings_samples.h"
#include "temp_folder.h"

namespace carkit_test {

// 3 May 2010, 09:05:07.
LocalTime fixedClock();

// Every file below folder (relative path -> content), and the folders as
// entries ending in "/", to compare a folder before and after a command.
std::map<std::string, std::string> snapshot(const std::string& folder);

// The fake database: deterministic, never zero, large enough for every record.
inline constexpr size_t kDatabaseSize = 0x86000;
std::vector<uint8_t> fakeDatabase(size_t size = kDatabaseSize);

inline constexpr uint32_t kZondaRecord = 0x7DF50;
inline constexpr uint32_t kViperRecord = 0x801E0;

using settings_samples::sampleSettings;
using settings_samples::settingsFileWith;

class CarkitFixture : public ::testing::Test {
protected:
    TempFolder scratch;      // removed with everything in it after TearDown
    std::string root;        // scratch.path, ends in a separator
    std::string programDir;  // root + "prog/"
    std::string modDir;      // programDir + "mod/"
    std::string gameDir;     // root + "game/"
    std::string carDir;      // gameDir + "cars/ZONDA/"
    std::string database;    // gameDir + "global/GlobalMemoryFile.bin"
    std::string logPath;     // programDir + "setup_log.txt"
    std::string savedCurrentDir;

    void SetUp() override;
    void TearDown() override;

    // mod.ini from key/value lines; a key with an empty value is written as "key=".
    void writeModIni(const std::string& carFolder, const std::string& targetName, const std::string& author,
                     const std::string& settings);
    void writeSettings(const CarSettings& settings, const std::string& name = "mycar");
    // The complete, valid mod package for ZONDA that every test starts from.
    void writeModPackage();
    void makeGame(const std::vector<std::string>& cars = {"ZONDA"});
    std::string carFile(const std::string& name) const { return carDir + name; }

    // The texts the window would show in message boxes, in order, of every
    // load and command run through the helpers below; last is the outcome
    // of the last one.
    std::vector<std::string> shown;
    CommandOutcome last;
    std::vector<std::string> takeMessages();
    std::string lastMessage() const { return shown.empty() ? "" : shown.back(); }
    // Keeps the outcome's messages in shown and the outcome in last.
    const CommandOutcome& keep(const CommandOutcome& outcome);

    // Loads the mod package as it is now.
    bool tryLoad(CarMod& mod) { return keep(mod.load()).ok; }
    // A loaded CarMod with the mod package as made by SetUp (or changed since),
    // messages cleared. Fails the test when the load fails.
    void loadMod(CarMod& mod);
    // Install and Restore original on gameDir, or on the folder given.
    bool install(const CarMod& mod) { return install(mod, gameDir); }
    bool install(const CarMod& mod, const GameFolder& folder) { return keep(installMod(mod, folder)).ok; }
    bool restore(const CarMod& mod) { return restore(mod, gameDir); }
    bool restore(const CarMod& mod, const GameFolder& folder) { return keep(restoreOriginal(mod, folder)).ok; }
    bool restoreRecorded(const std::string& car) { return keep(::restoreRecorded(gameDir, car)).ok; }
    std::vector<uint8_t> expectedDatabaseAfterPatch(const std::vector<uint8_t>& before, const CarSettings& settings);
};

}  // namespace carkit_test
