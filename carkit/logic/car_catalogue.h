// The built-in catalogue of the game's cars: identifier, display name and the
// offset of the car's record in global\GlobalMemoryFile.bin. Compiled in; the
// start-up check of the mod package is its user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One catalogue row, a fixed record copied by value.
struct CarEntry {
    // The identifier padded with blanks to 20 characters, then the display name.
    char label[64];
    // The game's identifier, which is also the car's folder under cars\.
    char id[64];
    // UTF-8, as all text inside the programs ("\xC3\xA9" is the e acute of
    // the Lamborghini names).
    char display_name[64];
    // upperStrHash33 of the identifier.
    uint32_t id_hash;
    // Byte offset of the car's record in the game database; 0 for the cars
    // whose record is not known.
    uint32_t record_offset;
};
static_assert(sizeof(CarEntry) == 200, "CarEntry is a 200-byte row");

// The one process-wide catalogue. It is empty until the first lookup builds
// it; from then on it holds the 100 rows in table order and never changes.
namespace CarCatalogue {

inline constexpr size_t kRowCount = 100;
inline constexpr size_t kLabelIdWidth = 20;

// Fills the catalogue; does nothing once it is built.
void build();

// Display name of the row whose id equals id byte for byte, or "Unknown".
std::string nameForId(const std::string& id);
// Display name of the first row with this record offset, or "".
std::string nameForRecordOffset(uint32_t recordOffset);
// Display name of the first row whose id_hash equals hash, or "".
std::string nameForHash(uint32_t hash);
// True when a row with a known record (non-zero offset) has this offset: the
// only offsets the installer may patch.
bool isKnownRecordOffset(uint32_t recordOffset);

// The row whose id equals id byte for byte, or null.
const CarEntry* entryForId(const std::string& id);
// The row with a known record at this offset (never a row whose offset is 0), or null.
const CarEntry* entryForKnownRecordOffset(uint32_t recordOffset);
// The identifiers that equal id when case is ignored, for a hint after a
// failed exact match ("zonda" gives ZONDA).
std::vector<std::string> idsIgnoringCase(const std::string& id);

// Every row, in table order (builds the catalogue first).
const std::vector<CarEntry>& rows();

}  // namespace CarCatalogue
