// The install record: what one install changed in a game folder for one car,
// so that Restore original puts back exactly that, whatever the mod package
// says later, and even without it. One small text file per installed car in
// the folder "carkit" of the game folder; the format is in
// docs/install-record.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "car_settings.h"
#include "file_ops.h"
#include "game_paths.h"
#include "problem.h"
#include "time_text.h"

// One car file the install replaced.
struct RecordedFile {
    // The game had the file before the install; its backup holds original.
    bool had_original = false;
    FileDigest original;
    // The mod's file as it was copied into the game.
    FileDigest installed;
    // While an install runs over an earlier one (state "installing"), the
    // file the game held when it started: the mod installed before. The
    // file then holds the original, previous or installed, nothing else.
    bool had_previous = false;
    FileDigest previous;
};

struct InstallRecord {
    // False from the moment an install starts changing files until it ends.
    bool complete = false;
    std::string mod_name;
    std::string author;
    std::string car_folder;  // a catalogue identifier with a known record
    uint32_t record_offset = 0;
    // The two 6-byte ranges were written by some install since the first:
    // a restore must put them back even when today's mod leaves them alone.
    bool extra_ranges = false;
    std::string time;  // local time of the install, "2026-12-15 14:03:09"
    // False when the database backup went missing while a mod was
    // installed: the original bytes are in this record alone.
    bool has_database_backup = true;
    FileDigest database_backup;
    // The record's bytes before the first install and as the last install
    // left them, laid out like CarSettings (only the written ranges count).
    CarSettingsBytes original_bytes{};
    CarSettingsBytes installed_bytes{};
    // While an install runs over an earlier one: the record's bytes and the
    // mod's name when it started.
    bool has_previous_bytes = false;
    CarSettingsBytes previous_bytes{};
    std::string previous_mod;
    RecordedFile geometry;
    RecordedFile textures;
};

std::string formatInstallRecord(const InstallRecord& record);
// Parses and checks a record: format, a catalogue car with a known record at
// the recorded offset, every value well formed. The problem (damaged) names
// the first fault.
Result<InstallRecord> parseInstallRecord(const std::string& text);

// Reads the car's record from the game folder. No record: the code
// notFound (recordReadOf says missing); a broken one (unreadable, not a
// regular file, too large, malformed) another code, its text saying why.
Result<InstallRecord> readInstallRecord(const GameFolder& gameFolder, const std::string& carFolder);
enum class RecordRead { found, missing, broken };
RecordRead recordReadOf(const Result<InstallRecord>& read);
Status writeInstallRecord(const GameFolder& gameFolder, const InstallRecord& record);
// The cars with a record file in the game folder, in name order.
std::vector<std::string> recordedCars(const GameFolder& gameFolder);
