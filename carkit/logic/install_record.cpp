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

const char* const kRecordFolder = "carkit";
const char* const kRecordExtension = ".install";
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

bool takeFile(const std::map<std::string, std::string>& values, const std::string& name, RecordedFile& file,
              std::string& error) {
    const auto original = values.find(name + ".original");
    const auto installed = values.find(name + ".installed");
    if (original == values.end() || installed == values.end()) {
        error = "no entry for " + name;
        return false;
    }
    file.had_original = original->second != "none";
    const auto previous = values.find(name + ".previous");
    file.had_previous = previous != values.end();
    if ((file.had_original && !parseDigest(original->second, file.original)) ||
        !parseDigest(installed->second, file.installed) ||
        (file.had_previous && !parseDigest(previous->second, file.previous))) {
        error = "bad size or checksum for " + name;
        return false;
    }
    return true;
}

uint32_t knownRecordOffsetOf(const std::string& carFolder) {
    for (const CarEntry& row : CarCatalogue::rows())
        if (carFolder == row.id) return row.record_offset;
    return 0;
}

}  // namespace

std::string nowText() {
    const LocalTime t = localTime();
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

std::string installRecordFolder(const std::string& gameFolder) { return gameFolder + kRecordFolder + kPathSeparator; }

std::string installRecordPath(const std::string& gameFolder, const std::string& carFolder) {
    return installRecordFolder(gameFolder) + carFolder + kRecordExtension;
}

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

bool parseInstallRecord(const std::string& text, InstallRecord& r, std::string& error) {
    r = InstallRecord();
    std::map<std::string, std::string> values;
    size_t start = 0;
    size_t checksumAt = std::string::npos;  // where the checksum line starts
    while (start < text.size()) {
        const size_t lineStart = start;
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (checksumAt != std::string::npos) {
            error = "a line after the checksum line: " + printableText(line.substr(0, 40));
            return false;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = "line without a value: " + printableText(line.substr(0, 40));
            return false;
        }
        if (line.substr(0, eq) == "checksum") checksumAt = lineStart;
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // Records written before the checksum line are read as before; one that
    // has it must match it.
    if (checksumAt != std::string::npos) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%08x", static_cast<unsigned>(crc32(text.data(), checksumAt)));
        if (values["checksum"] != expected) {
            error = "checksum=" + printableText(values["checksum"].substr(0, 40)) +
                    ": the record's content does not match its checksum (edited or damaged)";
            return false;
        }
    }
    auto value = [&](const char* key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };

    uint64_t format = 0;
    if (!parseNumber(value("format"), 1000, format) || format < kOldestFormat || format > kFormat) {
        error = "unknown record format: " + printableText(value("format"));
        return false;
    }
    // Dropping the checksum line must not make an edit acceptable.
    if (format >= kFirstFormatWithChecksum && checksumAt == std::string::npos) {
        error = "no checksum line, though format " + std::to_string(format) +
                " records always end in one (edited or damaged)";
        return false;
    }
    const std::string state = value("state");
    if (state != "installed" && state != "installing") {
        error = "unknown state: " + printableText(state);
        return false;
    }
    r.complete = state == "installed";
    r.mod_name = value("mod");
    r.author = value("author");
    r.car_folder = value("car");
    r.time = value("time");

    // The record decides where the database is written: only a catalogue
    // car's own record is ever accepted.
    const uint32_t known = knownRecordOffsetOf(r.car_folder);
    uint64_t offset = 0;
    if (known == 0) {
        error = "not a car with a known record: " + printableText(r.car_folder);
        return false;
    }
    if (!parseNumber(value("record_offset"), UINT32_MAX, offset) || offset != known) {
        error = "record offset does not belong to " + r.car_folder;
        return false;
    }
    r.record_offset = known;
    const std::string extra = value("extra_ranges");
    if (extra != "yes" && extra != "no") {
        error = "bad extra_ranges value: " + printableText(extra);
        return false;
    }
    r.extra_ranges = extra == "yes";
    r.has_database_backup = !(format >= 2 && value("database.backup") == "none");
    if (r.has_database_backup && !parseDigest(value("database.backup"), r.database_backup)) {
        error = "bad size or checksum for the database backup";
        return false;
    }
    if (!parseHex(value("database.original"), r.original_bytes.data(), r.original_bytes.size()) ||
        !parseHex(value("database.installed"), r.installed_bytes.data(), r.installed_bytes.size())) {
        error = "bad record bytes";
        return false;
    }
    r.has_previous_bytes = values.count("database.previous") != 0;
    r.previous_mod = value("previous.mod");
    if (r.has_previous_bytes &&
        !parseHex(value("database.previous"), r.previous_bytes.data(), r.previous_bytes.size())) {
        error = "bad record bytes";
        return false;
    }
    if (!takeFile(values, "geometry", r.geometry, error) || !takeFile(values, "textures", r.textures, error))
        return false;
    // Bytes the record says were written must lie in the ranges it says a
    // restore puts back.
    if (!r.extra_ranges) {
        const RecordPatch every = recordPatchAt(r.record_offset, true);
        const RecordPatch written = recordPatchAt(r.record_offset, false);
        for (size_t i = written.count; i < every.count; ++i) {
            const RecordRange& range = every.ranges[i];
            const auto from = static_cast<std::ptrdiff_t>(range.settings_offset);
            const auto to = static_cast<std::ptrdiff_t>(range.settings_offset + range.length);
            if (!std::equal(r.installed_bytes.begin() + from, r.installed_bytes.begin() + to,
                            r.original_bytes.begin() + from)) {
                error =
                    "extra_ranges=no, but database.installed differs from database.original in the ranges it "
                    "leaves out";
                return false;
            }
        }
    }
    return true;
}

RecordRead readInstallRecord(const std::string& gameFolder, const std::string& carFolder, InstallRecord& record,
                             std::string& error) {
    const std::string path = installRecordPath(gameFolder, carFolder);
    // carFolder may be the name of any file in the record folder (recordedCars).
    const std::string shown = printableText(path);
    const std::string folder = installRecordFolder(gameFolder);
    const std::string folderName = folder.substr(0, folder.size() - 1);
    const NameKind folderKind = nameKind(folderName);
    if (folderKind != NameKind::none && folderKind != NameKind::folder) {
        error = folderName + ": the record folder is not a folder (a link or a file)";
        return RecordRead::broken;
    }
    if (!nameTaken(path)) return RecordRead::missing;
    if (nameKind(path) == NameKind::link) {
        error = shown + ": is a link, not a regular file";
        return RecordRead::broken;
    }
    const FileIdentity identity = identityOfPath(path).value;
    if (identity.kind == FileKind::regularFile && identity.links > 1) {
        error = shown + ": has " + std::to_string(identity.links) +
                " names (hard links), so it may be another file; replace it with a copy of its own";
        return RecordRead::broken;
    }
    std::vector<uint8_t> bytes;
    std::string reason;
    const FileRead read = readWholeFile(path, bytes, kMaxRecordSize);
    if (!read.ok()) {
        reason = read.status == ReadStatus::tooLarge   ? "file too large"
                 : read.status == ReadStatus::notAFile ? "not a regular file (a device, pipe or socket)"
                 : read.status == ReadStatus::missing  ? "file not found"
                                                       : read.reason;
        error = shown + ": " + reason;
        return RecordRead::broken;
    }
    if (!parseInstallRecord(std::string(bytes.begin(), bytes.end()), record, reason)) {
        error = shown + ": " + reason;
        return RecordRead::broken;
    }
    if (record.car_folder != carFolder) {
        error = shown + ": the record is for another car: " + record.car_folder;
        return RecordRead::broken;
    }
    return RecordRead::found;
}

bool writeInstallRecord(const std::string& gameFolder, const InstallRecord& record, std::string& error) {
    const std::string folder = installRecordFolder(gameFolder);
    if (!isDirectory(folder)) {
        if (const Status created = createFolder(folder); !created) {
            error = folder + ": " + created.problem.text;
            return false;
        }
    }
    const std::string text = formatInstallRecord(record);
    const std::string path = installRecordPath(gameFolder, record.car_folder);
    if (const Status written = writeFileReplacing(path, text.data(), text.size()); !written) {
        error = path + ": " + written.problem.text;
        removeEmptyFolder(folder);  // made just now for nothing
        return false;
    }
    return true;
}

std::vector<std::string> recordedCars(const std::string& gameFolder) {
    std::vector<std::string> cars;
    std::vector<DirEntry> entries;
    listDirectory(installRecordFolder(gameFolder), std::string("*") + kRecordExtension, entries);
    const std::string extension = kRecordExtension;
    // A folder with a record's name is listed too: reading it fails, so it
    // is reported instead of passed over.
    for (const DirEntry& e : entries)
        if (e.name.size() > extension.size()) cars.push_back(e.name.substr(0, e.name.size() - extension.size()));
    std::sort(cars.begin(), cars.end());
    return cars;
}
