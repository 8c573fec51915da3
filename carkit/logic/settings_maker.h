// Making a car settings file from a copy of the game database that an author
// has edited: the car's record position comes from the catalogue, the bytes
// from the edited copy, read at exactly the ranges an install writes.
#pragma once

#include <string>

#include "car_settings.h"
#include "problem.h"

// The CarSettings for carId from the database at databasePath: record_offset
// from the catalogue, the 64 bytes at R + 16 and, with extra, the 6 bytes at
// R + 296 and R + 310 with extra_marker 0; without extra, extra_marker is -1
// and the two 6-byte fields are zero. The problem words any failure: an
// unknown car (case matters) is notFound, a car whose record the catalogue
// does not know unsupported, a database that ends before the ranges damaged.
Result<CarSettings> settingsFromDatabase(const std::string& carId, const std::string& databasePath, bool extra);

// The settings base name a new package uses for a car: its identifier in
// lower case ("zonda" for ZONDA).
std::string settingsNameForCar(const std::string& carId);
