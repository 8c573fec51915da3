// carkit-cli show-settings: what a settings file holds, byte by byte, and
// whether it loads.
#include <cstdint>
#include <cstdio>
#include <string>

#include "car_catalogue.h"
#include "cli_common.h"
#include "settings_file.h"
#include "text.h"

namespace {

// Writes two uppercase digits per byte with one blank between bytes and none at either end, so the
// bytes 10 and 255 give "0A FF". A count of 0 gives an empty string.
std::string hexLine(const uint8_t* bytes, size_t count) {
    std::string line;
    for (size_t i = 0; i < count; ++i) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        line += (i ? " " : "") + std::string(digits);
    }
    return line;
}

void printRange(const char* title, const uint8_t* bytes, size_t count) {
    std::printf("%s (%zu bytes):\n", title, count);
    // Prints 16 bytes a row, with decimal offsets counted from the start of the range, not of the
    // record. 64 bytes give rows +00, +16, +32 and +48; a 6-byte range gives one short row.
    for (size_t at = 0; at < count; at += 16) {
        const size_t n = count - at < 16 ? count - at : 16;
        std::printf("  +%02zu  %s\n", at, hexLine(bytes + at, n).c_str());
    }
}

}  // namespace

int runShowSettings(const CliArgs& args) {
    const std::string path = args.operands[0];
    std::printf("File: %s\n", printableText(path).c_str());
    const Result<CarSettings> read = readCarSettingsFile(path);
    if (!read) {
        std::printf("Loads: no\n");
        return failure(printableText(fileNameOf(path)) + ": " + read.problem.text);
    }
    const CarSettings& settings = read.value;
    // Null for offset 0 as well as for an offset that no row has, so a file with either is
    // reported as not loading.
    const CarEntry* car = CarCatalogue::entryForKnownRecordOffset(settings.record_offset);
    std::printf("Car: %s\n", car ? carText(*car).c_str() : "none (no catalogue car has its record here)");
    std::printf("Record offset: %s\n", hexadecimalText(settings.record_offset).c_str());
    // The marker changes just the wording: both 6-byte ranges are printed even when they aren't
    // installed.
    const bool extra = settings.extra_marker != NoExtraRanges;
    std::printf("Extra marker: %d (%s)\n", static_cast<int>(settings.extra_marker),
                extra ? "the two 6-byte ranges are installed" : "only the 64-byte range is installed");
    printRange("Record + 16", settings.data_at_16, sizeof settings.data_at_16);
    printRange(extra ? "Record + 296" : "Record + 296, not installed", settings.data_at_296,
               sizeof settings.data_at_296);
    printRange(extra ? "Record + 310" : "Record + 310, not installed", settings.data_at_310,
               sizeof settings.data_at_310);
    // Checked after the ranges are printed, so a file with an unknown offset still shows its bytes
    // before the failure.
    if (!car) {
        std::printf("Loads: no\n");
        return failure(printableText(fileNameOf(path)) +
                       ": Unknown car record offset: " + hexadecimalText(settings.record_offset));
    }
    std::printf("Loads: yes, in a mod whose mod.ini has car_folder=%s\n", car->id);
    return 0;
}
