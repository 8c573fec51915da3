// A new mod package for a car: mod.ini, readme.txt and, when a database is
// given, the settings file holding the car's stock record bytes. What the
// author still has to add is listed by modSkeletonNextSteps.
#pragma once

#include <string>
#include <vector>

struct ModSkeletonRequest {
    std::string folder;        // new or empty
    std::string carId;         // a catalogue identifier whose record is known
    std::string name;          // target_car_name; may be empty (the author fills it in)
    std::string author;        // may be empty
    std::string databasePath;  // "" for no settings file yet
};

struct ModSkeleton {
    std::string folder;                // ending in a separator
    std::string settingsName;          // the settings value of mod.ini
    std::vector<std::string> written;  // full paths, in the order written
};

// Writes the package. Refuses an unknown car, a car whose record is unknown,
// a path that is a file, a folder that is not empty, a name or author that a
// mod.ini line cannot hold, and a database that does not hold the record.
// Nothing is written unless every check passed; problem words a failure.
bool makeModSkeleton(const ModSkeletonRequest& request, ModSkeleton& made, std::string& problem);

// The lines of mod.ini for the four values, CR LF line ends.
std::string modIniText(const std::string& carId, const std::string& name, const std::string& author,
                       const std::string& settingsName);
