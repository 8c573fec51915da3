#include "install_record.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "car_catalogue.h"
#include "hash.h"
#include "platform.h"
#include "record_patch.h"
#include "text.h"

namespace {

// Format 2 added the previous.* keys and "none" for a missing database
// backup; format 3 always ends in its checksum line. Older records are still
// read, without a checksum too.
constexpr int kFormat = 3;
constexpr int kFirstFormatWithChecksum = 3;
constexpr int kOldestFormat = 1;
// A record is a few hundred bytes; anything far larger is not one.
constexpr uint64_t kMaxRecordSize = 64 * 1024;

std::string hexOf(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseHex(const std::string& text, uint8_t* bytes, size_t count) {
    if (text.size() != count * 2) return false;
    for (size_t i = 0; i < count; ++i) {
        const int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

// Plain decimal without sign or blanks, at most max.
bool parseNumber(const std::string& text, uint64_t max, uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (max - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

std::string digestText(const FileDigest& d) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", d.crc);
    return std::to_string(d.size) + " " + crc;
}

bool parseDigest(const std::string& text, FileDigest& d) {
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) return false;
    uint8_t crc[4];
    if (!parseNumber(text.substr(0, blank), UINT64_MAX, d.size) || !parseHex(text.substr(blank + 1), crc, 4))
        return false;
    d.crc = static_cast<uint32_t>(crc[0]) << 24 | static_cast<uint32_t>(crc[1]) << 16 |
            static_cast<uint32_t>(crc[2]) << 8 | crc[3];
    return true;
}

// Values are single lines; a line break inside one would start a new key.
std::string oneLine(std::string value) {
    std::replace(value.begin(), value.end(), '\r', ' ');
    std::replace(value.begin(), value.end(), '\n', ' ');
    return value;
}

void putFile(std::string& text, const char* name, const RecordedFile& file) {
    text += std::string(name) + ".original=" + (file.had_original ? digestText(file.original) : "none") + "\n";
    text += std::string(name) + ".installed=" + digestText(file.installed) + "\n";
    if (file.had_previous) text += std::string(name) + ".previous=" + digestText(file.previous) + "\n";
}

// A fault in a record's text: the record is damaged, whatever the file holds.
Problem damaged(const std::string& why) { return Problem{Severity::error, ProblemCode::damaged, why, ""}; }

using Values = std::map<std::string, std::string>;

Status takeFile(const Values& values, const std::string& name, RecordedFile& file) {
    const auto original = values.find(name + ".original");
    const auto installed = values.find(name + ".installed");
    if (original == values.end() || installed == values.end()) return damaged("no entry for " + name);
    file.had_original = original->second != "none";
    const auto previous = values.find(name + ".previous");
    file.had_previous = previous != values.end();
    if ((file.had_original && !parseDigest(original->second, file.original)) ||
        !parseDigest(installed->second, file.installed) ||
        (file.had_previous && !parseDigest(previous->second, file.previous)))
        return damaged("bad size or checksum for " + name);
    return {};
}

uint32_t knownRecordOffsetOf(const std::string& carFolder) {
    for (const CarEntry& row : CarCatalogue::rows())
        if (carFolder == row.id) return row.record_offset;
    return 0;
}

}  // namespace

std::string formatInstallRecord(const InstallRecord& r) {
    std::string text =
        "; carkit install record: what carkit changed in this game folder for one car.\n"
        "; \"Restore original\" reads it to undo exactly that. Do not edit or move it.\n";
    text += "format=" + std::to_string(kFormat) + "\n";
    text += std::string("state=") + (r.complete ? "installed" : "installing") + "\n";
    text += "mod=" + oneLine(r.mod_name) + "\n";
    text += "author=" + oneLine(r.author) + "\n";
    text += "car=" + oneLine(r.car_folder) + "\n";
    text += "record_offset=" + std::to_string(r.record_offset) + "\n";
    text += std::string("extra_ranges=") + (r.extra_ranges ? "yes" : "no") + "\n";
    text += "time=" + oneLine(r.time) + "\n";
    text += "database.backup=" + (r.has_database_backup ? digestText(r.database_backup) : "none") + "\n";
    text += "database.original=" + hexOf(r.original_bytes.data(), r.original_bytes.size()) + "\n";
    text += "database.installed=" + hexOf(r.installed_bytes.data(), r.installed_bytes.size()) + "\n";
    if (r.has_previous_bytes) {
        text += "previous.mod=" + oneLine(r.previous_mod) + "\n";
        text += "database.previous=" + hexOf(r.previous_bytes.data(), r.previous_bytes.size()) + "\n";
    }
    putFile(text, "geometry", r.geometry);
    putFile(text, "textures", r.textures);
    // Last: the CRC-32 of every byte above it, so an edit shows.
    char checksum[16];
    std::snprintf(checksum, sizeof checksum, "%08x", static_cast<unsigned>(crc32(text.data(), text.size())));
    text += std::string("checksum=") + checksum + "\n";
    return text;
}

namespace {

// The key=value lines; checksumAt: where the checksum line starts, or npos.
Status readLines(const std::string& text, Values& values, size_t& checksumAt) {
    size_t start = 0;
    checksumAt = std::string::npos;
    while (start < text.size()) {
        const size_t lineStart = start;
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (checksumAt != std::string::npos)
            return damaged("a line after the checksum line: " + printableText(line.substr(0, 40)));
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return damaged("line without a value: " + printableText(line.substr(0, 40)));
        if (line.substr(0, eq) == "checksum") checksumAt = lineStart;
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return {};
}

std::string valueOf(const Values& values, const char* key) {
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

// Records written before the checksum line are read as before; one that has
// it must match it, and dropping the line must not make an edit acceptable.
Status checkFormatAndChecksum(const std::string& text, const Values& values, size_t checksumAt) {
    if (checksumAt != std::string::npos) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%08x", static_cast<unsigned>(crc32(text.data(), checksumAt)));
        if (valueOf(values, "checksum") != expected)
            return damaged("checksum=" + printableText(valueOf(values, "checksum").substr(0, 40)) +
                           ": the record's content does not match its checksum (edited or damaged)");
    }
    uint64_t format = 0;
    if (!parseNumber(valueOf(values, "format"), 1000, format) || format < kOldestFormat || format > kFormat)
        return damaged("unknown record format: " + printableText(valueOf(values, "format")));
    if (format >= kFirstFormatWithChecksum && checksumAt == std::string::npos)
        return damaged("no checksum line, though format " + std::to_string(format) +
                       " records always end in one (edited or damaged)");
    return {};
}

// state, names, and where the database is written: only a catalogue car's
// own record is ever accepted.
Status takeHead(const Values& values, InstallRecord& r) {
    const std::string state = valueOf(values, "state");
    if (state != "installed" && state != "installing") return damaged("unknown state: " + printableText(state));
    r.complete = state == "installed";
    r.mod_name = valueOf(values, "mod");
    r.author = valueOf(values, "author");
    r.car_folder = valueOf(values, "car");
    r.time = valueOf(values, "time");
    const uint32_t known = knownRecordOffsetOf(r.car_folder);
    uint64_t offset = 0;
    if (known == 0) return damaged("not a car with a known record: " + printableText(r.car_folder));
    if (!parseNumber(valueOf(values, "record_offset"), UINT32_MAX, offset) || offset != known)
        return damaged("record offset does not belong to " + r.car_folder);
    r.record_offset = known;
    const std::string extra = valueOf(values, "extra_ranges");
    if (extra != "yes" && extra != "no") return damaged("bad extra_ranges value: " + printableText(extra));
    r.extra_ranges = extra == "yes";
    return {};
}

Status takeDatabase(const Values& values, InstallRecord& r) {
    uint64_t format = 0;
    parseNumber(valueOf(values, "format"), 1000, format);
    r.has_database_backup = !(format >= 2 && valueOf(values, "database.backup") == "none");
    if (r.has_database_backup && !parseDigest(valueOf(values, "database.backup"), r.database_backup))
        return damaged("bad size or checksum for the database backup");
    if (!parseHex(valueOf(values, "database.original"), r.original_bytes.data(), r.original_bytes.size()) ||
        !parseHex(valueOf(values, "database.installed"), r.installed_bytes.data(), r.installed_bytes.size()))
        return damaged("bad record bytes");
    r.has_previous_bytes = values.count("database.previous") != 0;
    r.previous_mod = valueOf(values, "previous.mod");
    if (r.has_previous_bytes &&
        !parseHex(valueOf(values, "database.previous"), r.previous_bytes.data(), r.previous_bytes.size()))
        return damaged("bad record bytes");
    return {};
}

// Bytes the record says were written must lie in the ranges it says a
// restore puts back.
Status checkWrittenRanges(const InstallRecord& r) {
    if (r.extra_ranges) return {};
    const RecordPatch every = recordPatchAt(r.record_offset, true);
    const RecordPatch written = recordPatchAt(r.record_offset, false);
    for (size_t i = written.count; i < every.count; ++i) {
        const RecordRange& range = every.ranges[i];
        const auto from = static_cast<std::ptrdiff_t>(range.settings_offset);
        const auto to = static_cast<std::ptrdiff_t>(range.settings_offset + range.length);
        if (!std::equal(r.installed_bytes.begin() + from, r.installed_bytes.begin() + to,
                        r.original_bytes.begin() + from))
            return damaged(
                "extra_ranges=no, but database.installed differs from database.original in the ranges it "
                "leaves out");
    }
    return {};
}

Problem broken(const std::string& shown, const std::string& why, ProblemCode code = ProblemCode::damaged) {
    return Problem{Severity::error, code, shown + ": " + why, shown};
}

}  // namespace

Result<InstallRecord> parseInstallRecord(const std::string& text) {
    InstallRecord r;
    Values values;
    size_t checksumAt = 0;
    Status step = readLines(text, values, checksumAt);
    if (step) step = checkFormatAndChecksum(text, values, checksumAt);
    if (step) step = takeHead(values, r);
    if (step) step = takeDatabase(values, r);
    if (step) step = takeFile(values, "geometry", r.geometry);
    if (step) step = takeFile(values, "textures", r.textures);
    if (step) step = checkWrittenRanges(r);
    if (!step) return step.problem;
    return r;
}

RecordRead recordReadOf(const Result<InstallRecord>& read) {
    if (read.ok()) return RecordRead::found;
    return read.problem.code == ProblemCode::none || read.problem.code == ProblemCode::notFound ? RecordRead::missing
                                                                                                : RecordRead::broken;
}

Result<InstallRecord> readInstallRecord(const GameFolder& gameFolder, const std::string& carFolder) {
    const std::string path = installRecordPath(gameFolder, carFolder);
    // carFolder may be the name of any file in the record folder (recordedCars).
    const std::string shown = printableText(path);
    const std::string folder = installRecordFolder(gameFolder);
    const std::string folderName = folder.substr(0, folder.size() - 1);
    const NameKind folderKind = nameKind(folderName);
    if (folderKind != NameKind::none && folderKind != NameKind::folder)
        return broken(folderName, "the record folder is not a folder (a link or a file)", ProblemCode::notAFile);
    if (!nameTaken(path)) return Problem{Severity::error, ProblemCode::notFound, "", path};
    if (nameKind(path) == NameKind::link) return broken(shown, "is a link, not a regular file", ProblemCode::notAFile);
    const FileIdentity identity = identityOfPath(path).value;
    if (identity.kind == FileKind::regularFile && identity.links > 1)
        return broken(shown,
                      "has " + std::to_string(identity.links) +
                          " names (hard links), so it may be another file; replace it with a copy of its own",
                      ProblemCode::notAFile);
    const Result<std::vector<uint8_t>> read = readWholeFile(path, kMaxRecordSize);
    const ProblemCode failed = read.problem.code;
    if (!read)
        return broken(shown,
                      failed == ProblemCode::tooLarge   ? "file too large"
                      : failed == ProblemCode::notAFile ? "not a regular file (a device, pipe or socket)"
                      : failed == ProblemCode::notFound ? "file not found"
                                                        : read.problem.text,
                      ProblemCode::cannotRead);
    Result<InstallRecord> parsed = parseInstallRecord(std::string(read.value.begin(), read.value.end()));
    if (!parsed) return broken(shown, parsed.problem.text);
    if (parsed.value.car_folder != carFolder)
        return broken(shown, "the record is for another car: " + parsed.value.car_folder);
    return parsed;
}

Status writeInstallRecord(const GameFolder& gameFolder, const InstallRecord& record) {
    const std::string folder = installRecordFolder(gameFolder);
    if (!isDirectory(folder)) {
        if (const Status created = createFolder(folder); !created)
            return Problem{Severity::error, ProblemCode::cannotWrite, folder + ": " + created.problem.text, folder};
    }
    const std::string text = formatInstallRecord(record);
    const std::string path = installRecordPath(gameFolder, record.car_folder);
    if (const Status written = writeFileReplacing(path, text.data(), text.size()); !written) {
        removeEmptyFolder(folder);  // made just now for nothing
        return Problem{Severity::error, ProblemCode::cannotWrite, path + ": " + written.problem.text, path};
    }
    return {};
}

std::vector<std::string> recordedCars(const GameFolder& gameFolder) {
    std::vector<std::string> cars;
    std::vector<DirEntry> entries;
    listDirectory(installRecordFolder(gameFolder), std::string("*") + kInstallRecordExtension, entries);
    const std::string extension = kInstallRecordExtension;
    // A folder with a record's name is listed too: reading it fails, so it
    // is reported instead of passed over.
    for (const DirEntry& e : entries)
        if (e.name.size() > extension.size()) cars.push_back(e.name.substr(0, e.name.size() - extension.size()));
    std::sort(cars.begin(), cars.end());
    return cars;
}
