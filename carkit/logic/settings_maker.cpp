#include "settings_maker.h"

#include <cstring>

#include "car_catalogue.h"
#include "car_mod.h"
#include "file_bytes.h"
#include "file_ops.h"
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

    uint64_t size = 0;
    const FileBytesStatus status = examineFile(databasePath, kDatabaseMaxSize, size);
    if (status != FileBytesStatus::ok) {
        problem = fileBytesProblem(status, databasePath, kDatabaseMaxSize);
        return MakeSettingsStatus::databaseProblem;
    }
    if (size < patch.end()) {
        problem = "File too small for the car record of " + carId + " (needs " +
                  decimalText(static_cast<uint32_t>(patch.end())) + " bytes, has " +
                  decimalText(static_cast<uint32_t>(size)) + "): " + databasePath;
        return MakeSettingsStatus::databaseTooSmall;
    }

    CarSettingsBytes bytes = carSettingsToBytes(settings);
    for (size_t i = 0; i < patch.count; ++i) {
        const RecordRange& range = patch.ranges[i];
        if (!readAt(databasePath, bytes.data() + range.settings_offset, range.length, range.database_offset)) {
            problem = "Failed to read file: " + databasePath;
            return MakeSettingsStatus::databaseProblem;
        }
    }
    settings = carSettingsFromBytes(bytes);
    return MakeSettingsStatus::ok;
}

std::string settingsNameForCar(const std::string& carId) {
    std::string name = carId;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}
