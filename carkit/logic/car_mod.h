// The car mod setup logic: the mod package in the folder "mod" beside the
// program, its start-up check, and the Install and Restore original commands.
// It reaches the user only through showMessage, browseForFolder and
// setWindowText (common/platform.h), so the window, the command-line tool and
// the tests run the same code with their own forms of those three.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "car_settings.h"
#include "platform.h"

// The four values of mod.ini, section "info", in file order.
struct ModInfo {
    std::string car_folder;       // the replaced car: its catalogue identifier and folder name under cars
    std::string target_car_name;  // the mod car's own name
    std::string author;
    std::string settings;  // settings file name without ".umbral"
};

// The game's main folder ending in a separator, or "" while none is chosen.
using GameFolder = std::string;

// One range of the car's database record that belongs to the mod.
struct RecordRange {
    uint64_t database_offset;  // absolute position in global\GlobalMemoryFile.bin
    size_t settings_offset;    // where the bytes lie in the 84 CarSettings bytes
    size_t length;
};

// The bytes of the car's record that an install writes and a restore puts
// back: 64 bytes at R + 16 and, unless extra_marker is -1, 6 bytes at R + 296
// and 6 at R + 310 (R = record_offset). Nothing else of the database is read
// or written.
struct RecordPatch {
    RecordRange ranges[3];
    size_t count = 0;

    // One past the last byte any range touches.
    uint64_t end() const;
};
RecordPatch recordPatchFor(const CarSettings& settings);
// The patch of the car whose record is at recordOffset, with or without the
// two 6-byte ranges.
RecordPatch recordPatchAt(uint32_t recordOffset, bool extraRanges);

struct InstallRecord;
struct GameFacts;
struct RestorePlan;

// What Install or Restore original did, as a value: the window and the
// command-line tool each report it their own way.
struct CommandOutcome {
    bool ok = false;
    // A failed copy of a car file (the window reports it only in the log
    // line, with a message box on top): the log line's text with the system's
    // reason, and why the log line itself could not be written.
    std::string copy_failure;
    std::string log_failure;
    // Install over another mod for the same car: "<name> by <author>".
    std::string replaced;
    // A lock left by an interrupted run was taken over: the line saying so.
    std::string lock_note;
    // Restore found no install record and no car backups: nothing is
    // installed for the car in that folder.
    bool nothing_installed = false;

    operator bool() const { return ok; }
};

// "setup_log.txt": the file beside the program that records failed copies.
extern const std::string setupLogFileName;

// The program's one application object.
struct CarMod {
    ModInfo info;
    // All zero until readCarSettings fills it.
    CarSettings car_settings{};
    // Owner of every message box; null in the command-line tool and tests.
    WindowHandle owner_window = nullptr;
    GameFolder game_folder;
    // The mod package folder, ending in a separator. Empty means the folder
    // "mod" beside the program; the command-line tool names another one.
    std::string mod_folder;

    CarMod() = default;
    CarMod(const CarMod&) = delete;
    CarMod& operator=(const CarMod&) = delete;

    // Start-up: reads mod.ini and the settings file, checks them against the
    // catalogue and the package's files, and puts the info line into
    // infoPanel. On failure one message has been shown.
    bool load(WindowHandle owner, WindowHandle infoPanel);
    // Reads and decodes the settings file named by info.settings.
    bool readCarSettings();
    // Asks for the game folder; stores the answer (empty on cancel).
    void locateGameFolder();
    // "Install": backups, the install record, the two car files, the
    // database record. Holds the game folder's lock throughout.
    CommandOutcome install();
    // "Restore original": what the install record says was installed is
    // put back (without a record: the car backups moved back, the record
    // copied back from the database backup).
    CommandOutcome restoreOriginal();
    // "Restore original" of the car an install record names, from that
    // record alone: no mod package is needed. Uses game_folder as it is.
    CommandOutcome restoreRecorded(const InstallRecord& record);

    // mod_folder, or programFolder() + "mod" + separator when it is empty.
    std::string modFolder() const;
    // "Mod: <name> by: <author>\r\nReplace car: <display name>". nameText,
    // when given, turns the two names from mod.ini into the reader's text:
    // the window passes windows1252FromUtf8; the terminal takes them as read.
    std::string infoLine(std::string (*nameText)(const std::string&) = nullptr) const;

    // Helpers of the two commands; each shows its own failure message.
    void tell(const std::string& text) const;
    bool checkRecordFits(const std::string& path, const RecordPatch& patch) const;
    bool readRecordPatch(const std::string& backupPath, const RecordPatch& patch, CarSettingsBytes& buffer) const;
    bool writeRecordPatch(const std::string& databasePath, const RecordPatch& patch,
                          const CarSettingsBytes& source) const;
    // Writes the log line of a failed copy into outcome; always false.
    bool logCopyFailure(CommandOutcome& outcome, const std::string& message, const std::string& reason) const;

private:
    CommandOutcome restoreLocked(const InstallRecord& record, CommandOutcome& outcome);
    CommandOutcome applyRestore(const GameFacts& facts, const RestorePlan& plan, CommandOutcome& outcome);
    static bool moveBackup(const std::string& backup, const std::string& target, std::string& error);
};
