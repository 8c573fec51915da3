#include "record_patch.h"

#include <algorithm>

#include "file_ops.h"
#include "platform.h"

namespace {

bool fail(std::string* problem, const std::string& message) {
    if (problem) *problem = message;
    return false;
}

}  // namespace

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
        patch.ranges[patch.count++] = {record + 296, kDataAt296Offset, sizeof settings.data_at_296};
        patch.ranges[patch.count++] = {record + 310, kDataAt310Offset, sizeof settings.data_at_310};
    }
    return patch;
}

RecordPatch recordPatchAt(uint32_t recordOffset, bool extraRanges) {
    CarSettings settings{};
    settings.record_offset = recordOffset;
    settings.extra_marker = extraRanges ? 0 : NoExtraRanges;
    return recordPatchFor(settings);
}

bool readRecordPatch(const std::string& path, const RecordPatch& patch, CarSettingsBytes& bytes, std::string* problem) {
    bytes.fill(0);
    const Result<NativeFile> opened = openForReading(path);
    if (!opened) return fail(problem, "Failed to open file: " + path);
    const NativeFile f = opened.value;
    const Result<uint64_t> size = openFileSize(f);
    bool read = size.ok();
    if (read && size.value < patch.end()) {
        closeFile(f);
        return fail(problem, "File too small for the car record:\r\n" + path);
    }
    for (size_t i = 0; read && i < patch.count; ++i) {
        const RecordRange& range = patch.ranges[i];
        read = readFileAt(f, range.database_offset, bytes.data() + range.settings_offset, range.length).ok();
    }
    closeFile(f);
    return read || fail(problem, "Failed to read file: " + path);
}

bool writeRecordPatch(const std::string& path, const RecordPatch& patch, const CarSettingsBytes& source,
                      std::string& problem, const FileIdentity* expected) {
    if (!fileExists(path) || !canOpenForWriting(path).ok()) return fail(&problem, "Failed to open file: " + path);
    if (!isRegularFile(path)) return fail(&problem, "Failed to read file: " + path);
    if (fileSize(path) < patch.end()) return fail(&problem, "File too small for the car record:\r\n" + path);
    FilePatch writes[3];
    for (size_t i = 0; i < patch.count; ++i) {
        const RecordRange& range = patch.ranges[i];
        writes[i] = {range.database_offset, source.data() + range.settings_offset, range.length};
    }
    if (const Status written = patchFile(path, writes, patch.count, expected); !written)
        return fail(&problem, "Failed to write file: " + path + "\r\n" + written.problem.text);
    return true;
}
