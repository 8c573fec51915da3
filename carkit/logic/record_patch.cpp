/*
 * Works out which bytes of a car's database record belong to the mod and copies them between the
 * database file and a settings buffer. The reader and the writer walk the same RecordPatch, so
 * they agree on every position. Both compare the file's size with the patch's end before they
 * touch a range.
 */
#include "record_patch.h"

#include <algorithm>

#include "file_ops.h"
#include "platform.h"

namespace {

Problem fail(ProblemCode code, const std::string& message, const std::string& path) {
    return Problem{Severity::error, code, message, path};
}

}  // namespace

// The furthest end wins, whatever the order of the ranges. For a record at 1000 it is 1316 with
// the extra ranges and 1080 without; an empty patch gives 0, which a file of any size satisfies.
uint64_t RecordPatch::end() const {
    uint64_t last = 0;
    for (size_t i = 0; i < count; ++i) last = std::max(last, ranges[i].database_offset + ranges[i].length);
    return last;
}

RecordPatch recordPatchFor(const CarSettings& settings) {
    const uint64_t record = settings.record_offset;
    RecordPatch patch;
    patch.ranges[patch.count++] = {record + 16, kDataAt16Offset, sizeof settings.data_at_16};
    if (settings.extra_marker != NoExtraRanges) {
        // The 8 bytes between these two ranges, R + 302 to R + 309, belong to neither and stay as
        // the game has them.
        patch.ranges[patch.count++] = {record + 296, kDataAt296Offset, sizeof settings.data_at_296};
        patch.ranges[patch.count++] = {record + 310, kDataAt310Offset, sizeof settings.data_at_310};
    }
    return patch;
}

RecordPatch recordPatchAt(uint32_t recordOffset, bool extraRanges) {
    // recordPatchFor looks only at these two fields, so the rest can stay zero. Any marker other
    // than NoExtraRanges selects the extra ranges; 0 serves here.
    CarSettings settings{};
    settings.record_offset = recordOffset;
    settings.extra_marker = extraRanges ? 0 : NoExtraRanges;
    return recordPatchFor(settings);
}

Result<CarSettingsBytes> readRecordPatch(const std::string& path, const RecordPatch& patch) {
    CarSettingsBytes bytes{};
    const Result<NativeFile> opened = openForReading(path);
    if (!opened) return fail(ProblemCode::cannotOpen, failedToOpenText(path), path);
    const NativeFile f = opened.value;
    const Result<uint64_t> size = openFileSize(f);
    // A failed size query skips both the size check and the loop, then shares the close and the
    // cannotRead answer below.
    bool read = size.ok();
    if (read && size.value < patch.end()) {
        closeFile(f);
        return fail(ProblemCode::damaged, "File too small for the car record:\n" + path, path);
    }
    // The first failed read ends the loop, and the partly filled buffer is dropped rather than
    // returned.
    for (size_t i = 0; read && i < patch.count; ++i) {
        const RecordRange& range = patch.ranges[i];
        read = readFileAt(f, range.database_offset, bytes.data() + range.settings_offset, range.length).ok();
    }
    closeFile(f);
    if (!read) return fail(ProblemCode::cannotRead, "Failed to read file: " + path, path);
    return bytes;
}

Status writeRecordPatch(const std::string& path, const RecordPatch& patch, const CarSettingsBytes& source,
                        const FileIdentity* expected) {
    if (!fileExists(path) || !canOpenForWriting(path).ok())
        return fail(ProblemCode::cannotOpen, failedToOpenText(path), path);
    if (!isRegularFile(path)) return fail(ProblemCode::cannotRead, "Failed to read file: " + path, path);
    if (fileSize(path) < patch.end())
        return fail(ProblemCode::damaged, "File too small for the car record:\n" + path, path);
    // One slot for each of the at most three ranges. The entries point into source, which must
    // stay unchanged until patchFile returns.
    FilePatch writes[3];
    for (size_t i = 0; i < patch.count; ++i) {
        const RecordRange& range = patch.ranges[i];
        writes[i] = {range.database_offset, source.data() + range.settings_offset, range.length};
    }
    if (const Status written = patchFile(path, writes, patch.count, expected); !written)
        return fail(ProblemCode::cannotWrite, "Failed to write file: " + path + "\n" + written.problem.text, path);
    return {};
}
