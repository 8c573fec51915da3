// What is installed in a game folder, read from the install records and the
// files themselves: the answer of `carkit-cli status`. Changes nothing.
#pragma once

#include <string>
#include <vector>

#include "install_record.h"

// One finding about one file or the database record.
struct StatusLine {
    std::string subject;  // "geometry.bin", "database record", ...
    std::string state;    // "mod installed", "original", "changed since the install", ...
    bool ok = true;       // false when it stands in the way of a restore or shows damage
};

struct CarStatus {
    std::string car_folder;
    bool record_usable = false;
    std::string record_error;  // why the record cannot be used
    InstallRecord record;
    std::vector<StatusLine> lines;
    bool restorable = false;      // restore would succeed: the plan restore follows says so
    std::string restore_problem;  // why not: restore's own message
    bool consistent = false;      // every file and backup matches the record
};

struct GameStatus {
    std::string game_folder;
    bool game_found = false;  // isGameFolder
    std::vector<CarStatus> cars;
    // Backups of cars without a record (made by an earlier tool), and
    // leftover temporary files of interrupted runs.
    std::vector<std::string> notes;
    bool consistent = false;
};

GameStatus inspectGameFolder(const std::string& gameFolder);

struct GameFacts;
// The lines of a recorded car and whether restore would succeed: the same
// facts and the same plan as restore.
void describeCar(const GameFacts& facts, CarStatus& car);
