// The bytes of a car's database record that the mod owns: which ranges, and
// the one reader and writer of them. An install writes them, a restore puts
// them back, status and the plans compare them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "car_settings.h"
#include "platform.h"
#include "problem.h"

// One range of the car's database record that belongs to the mod.
struct RecordRange {
    uint64_t database_offset;  // absolute position in global\GlobalMemoryFile.bin
    size_t settings_offset;    // where the bytes lie in the 84 CarSettings bytes
    size_t length;
};

// The bytes of the car's record that an install writes and a restore puts
// back: 64 bytes at R + 16 and, unless extra_marker is -1, 6 bytes at R + 296
// and 6 at R + 310 (R = record_offset). Nothing else of the database is read
// or written.
struct RecordPatch {
    RecordRange ranges[3];
    size_t count = 0;

    // One past the last byte any range touches.
    uint64_t end() const;
};
RecordPatch recordPatchFor(const CarSettings& settings);
// The patch of the car whose record is at recordOffset, with or without the
// two 6-byte ranges.
RecordPatch recordPatchAt(uint32_t recordOffset, bool extraRanges);

// Reads the patch's ranges of the file at path, laid out like CarSettings;
// every other byte is zero. A file too small for the patch is refused before
// anything is read; the problem is the user's message.
Result<CarSettingsBytes> readRecordPatch(const std::string& path, const RecordPatch& patch);
// Writes the patch's ranges from source into the file at path in place: no
// truncation, only the patch's bytes change, and a range past the end is
// refused before anything is written. With expected, only that file is
// written, and only while it has one name.
Status writeRecordPatch(const std::string& path, const RecordPatch& patch, const CarSettingsBytes& source,
                        const FileIdentity* expected = nullptr);
