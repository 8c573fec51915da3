// Making a car settings file from a copy of the game database that an author
// has edited: the car's record position comes from the catalogue, the bytes
// from the edited copy, read at exactly the ranges an install writes.
#pragma once

#include <string>

#include "car_settings.h"

enum class MakeSettingsStatus {
    ok,
    unknownCar,        // no catalogue row has this identifier (case matters)
    noKnownRecord,     // the catalogue does not know the car's record (offset 0)
    databaseProblem,   // missing, not a file, or unreadable
    databaseTooSmall,  // ends before the last byte of the ranges
};

// The CarSettings for carId from the database at databasePath: record_offset
// from the catalogue, the 64 bytes at R + 16 and, with extra, the 6 bytes at
// R + 296 and R + 310 with extra_marker 0; without extra, extra_marker is -1
// and the two 6-byte fields are zero. problem words any failure.
MakeSettingsStatus settingsFromDatabase(const std::string& carId, const std::string& databasePath, bool extra,
                                        CarSettings& settings, std::string& problem);

// The settings base name a new package uses for a car: its identifier in
// lower case ("zonda" for ZONDA).
std::string settingsNameForCar(const std::string& carId);
