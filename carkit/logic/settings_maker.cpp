/*
 * Builds a car's settings by joining the record position from the catalogue with bytes read from
 * an edited database. The position and the extra flag define a RecordPatch, and that patch decides
 * what is read. A small helper derives the lower-case settings name.
 */
#include "settings_maker.h"

#include "car_catalogue.h"
#include "file_ops.h"
#include "record_patch.h"
#include "text.h"

namespace {

// Far above any real database; only the ranges are read, never the whole file.
constexpr uint64_t kDatabaseMaxSize = uint64_t(1) << 31;

}  // namespace

Result<CarSettings> settingsFromDatabase(const std::string& carId, const std::string& databasePath, bool extra) {
    const CarEntry* car = CarCatalogue::entryForId(carId);
    if (!car) return Problem{Severity::error, ProblemCode::notFound, "Unknown car: " + carId, ""};
    // An offset of 0 marks a catalogue entry whose record position is unknown. Going on would read
    // the ranges from the start of the database as if they were the car's.
    if (car->record_offset == 0)
        return Problem{Severity::error, ProblemCode::unsupported,
                       "The database record of " + carId + " (" + car->display_name +
                           ") is not known, so no settings file can be made for it.",
                       ""};
    CarSettings settings{};
    settings.record_offset = car->record_offset;
    settings.extra_marker = extra ? 0 : NoExtraRanges;
    const RecordPatch patch = recordPatchFor(settings);

    const Result<uint64_t> found = examineFile(databasePath, kDatabaseMaxSize);
    if (!found)
        return Problem{Severity::error, ProblemCode::cannotRead,
                       fileReadProblem(found.problem, databasePath, kDatabaseMaxSize), databasePath};
    const uint64_t size = found.value;
    // readRecordPatch checks the size again, but its message lacks the car and the two sizes an
    // author needs to see that the wrong file was given.
    if (size < patch.end())
        return Problem{Severity::error, ProblemCode::damaged,
                       "File too small for the car record of " + carId + " (needs " +
                           decimalText(static_cast<uint32_t>(patch.end())) + " bytes, has " +
                           decimalText(static_cast<uint32_t>(size)) + "): " + databasePath,
                       databasePath};

    const Result<CarSettingsBytes> bytes = readRecordPatch(databasePath, patch);
    if (!bytes)
        return Problem{Severity::error, ProblemCode::cannotRead, "Failed to read file: " + databasePath, databasePath};
    // The bytes read back hold only the patch's ranges, with zeros elsewhere, so converting them
    // wipes the offset and the marker. Both are put back from this copy; a marker left at 0 would
    // claim the extra ranges even when extra is false.
    const CarSettings wanted = settings;
    settings = carSettingsFromBytes(bytes.value);
    settings.record_offset = wanted.record_offset;
    settings.extra_marker = wanted.extra_marker;
    return settings;
}

std::string settingsNameForCar(const std::string& carId) {
    // Only A to Z change, whatever the locale; digits and other characters pass through.
    std::string name = carId;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}
