#include "settings_maker.h"

#include <cstring>

#include "car_catalogue.h"
#include "file_ops.h"
#include "record_patch.h"
#include "text.h"

namespace {

// Far above any real database; only the ranges are read, never the whole file.
constexpr uint64_t kDatabaseMaxSize = uint64_t(1) << 31;

}  // namespace

MakeSettingsStatus settingsFromDatabase(const std::string& carId, const std::string& databasePath, bool extra,
                                        CarSettings& settings, std::string& problem) {
    problem.clear();
    std::memset(&settings, 0, sizeof settings);
    const CarEntry* car = CarCatalogue::entryForId(carId);
    if (!car) {
        problem = "Unknown car: " + carId;
        return MakeSettingsStatus::unknownCar;
    }
    if (car->record_offset == 0) {
        problem = "The database record of " + carId + " (" + car->display_name +
                  ") is not known, so no settings file can be made for it.";
        return MakeSettingsStatus::noKnownRecord;
    }
    settings.record_offset = car->record_offset;
    settings.extra_marker = extra ? 0 : NoExtraRanges;
    const RecordPatch patch = recordPatchFor(settings);

    const FileRead found = examineFile(databasePath, kDatabaseMaxSize);
    if (!found.ok()) {
        problem = fileReadProblem(found, databasePath, kDatabaseMaxSize);
        return MakeSettingsStatus::databaseProblem;
    }
    const uint64_t size = found.size;
    if (size < patch.end()) {
        problem = "File too small for the car record of " + carId + " (needs " +
                  decimalText(static_cast<uint32_t>(patch.end())) + " bytes, has " +
                  decimalText(static_cast<uint32_t>(size)) + "): " + databasePath;
        return MakeSettingsStatus::databaseTooSmall;
    }

    CarSettingsBytes bytes;
    if (!readRecordPatch(databasePath, patch, bytes)) {
        problem = "Failed to read file: " + databasePath;
        return MakeSettingsStatus::databaseProblem;
    }
    const CarSettings wanted = settings;
    settings = carSettingsFromBytes(bytes);
    settings.record_offset = wanted.record_offset;
    settings.extra_marker = wanted.extra_marker;
    return MakeSettingsStatus::ok;
}

std::string settingsNameForCar(const std::string& carId) {
    std::string name = carId;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}
