/*
 * Checks a mod package file by file, collecting a line for what was found and a list of problems
 * instead of giving up at the first one. A Checker carries the folder and the growing result, and
 * its methods share both. mod.ini is read first because it names the settings file, and the
 * settings' ranges are looked at only when both have passed without an error. The geometry,
 * textures, read-me and picture are then examined whatever the first two gave. The order also
 * decides loads, which is worked out from the findings present at that moment.
 */
#include "package_check.h"

#include <cstdint>

#include "car_catalogue.h"
#include "file_ops.h"
#include "ini_file.h"
#include "settings_file.h"
#include "pack_threads.h"
#include "preview_bitmap.h"
#include "text.h"

namespace {

// A BMP of the largest side the probe accepts, 32 bits per pixel, and more.
constexpr uint64_t kMaxPreviewSize = uint64_t(1) << 30;

// Keeps only the low 32 bits, so it is for values known to be small: a geometry size has already
// been held to kMaxCarFileSize, 2^30 or 1073741824, well under the 4294967295 that fits.
std::string number(uint64_t value) { return decimalText(static_cast<uint32_t>(value)); }

// Serves one package: the methods append to result and never clear it, so a second run on the same
// object would mix the findings of two packages.
struct Checker {
    // Must end in a separator, because file names are appended to it directly: "mod/" and
    // "mod.ini" give "mod/mod.ini".
    std::string folder;
    PackageCheck result;

    // The path is the plain joining of folder and name. packagePassesCheck compares it with
    // modFolder + "geometry.bin" and "textures.bin", so another spelling of the path here would
    // break that match.
    void finding(Severity severity, ProblemCode code, const std::string& text, const std::string& name) {
        result.findings.push_back({severity, code, text, folder + name});
    }

    // A file that cannot be read, in words that say what to do; missing
    // tells the author where the file comes from.
    void unreadable(const std::string& name, const Problem& read, uint64_t limit, const std::string& missing) {
        std::string text;
        ProblemCode code = ProblemCode::cannotRead;
        // The finding keeps the kind of failure in its code, since callers act on it: notFound is
        // what lets install leave a vanished car file to its own copy step. Other causes stay
        // cannotRead and carry the system's words.
        switch (read.code) {
            case ProblemCode::none:
                return;
            case ProblemCode::notFound:
                text = "File not found; " + missing;
                code = ProblemCode::notFound;
                break;
            case ProblemCode::notAFile:
                text = "Not a regular file; put the file itself here";
                code = ProblemCode::notAFile;
                break;
            case ProblemCode::tooLarge:
                text = "File larger than " + std::to_string(limit) + " bytes; no car file is that large";
                code = ProblemCode::tooLarge;
                break;
            default:  // cannotOpen, cannotRead: the system's reason
                text = "Cannot read the file (" + read.text + "); check its permissions";
                break;
        }
        finding(Severity::error, code, text, name);
        // Adds the summary line as well as the finding, so a caller that gets a failure from here
        // only has to return.
        result.checked.push_back(printableText(name) +
                                 (read.code == ProblemCode::notFound ? ": missing" : ": unreadable"));
    }

    // Reads a package file; a failure becomes an error finding.
    bool read(const std::string& name, uint64_t limit, std::vector<uint8_t>& bytes, const std::string& missing) {
        Result<std::vector<uint8_t>> read = readWholeFile(folder + name, limit);
        // Moved before the test, so on failure the caller's old bytes are replaced too; they count
        // only when this returns true.
        bytes = std::move(read.value);
        if (read) return true;
        unreadable(name, read.problem, limit, missing);
        return false;
    }

    // mod.ini's four values, as the start-up check reads and tests them.
    bool modIni() {
        const std::string path = folder + "mod.ini";
        // Only whether it is a readable regular file matters, so the limit is the largest
        // possible. A failure ends here with one finding, rather than going on to complain about
        // each of the four keys.
        const Result<uint64_t> found = examineFile(path, UINT64_MAX);
        if (!found) {
            unreadable("mod.ini", found.problem, UINT64_MAX,
                       "start a package with carkit-cli new, or write mod.ini with its [info] section");
            return false;
        }
        IniFile ini;
        ini.openPath(path);
        ini.setSection("info");
        // A reference into result, so the values read stay there for settingsFile and
        // settingsRanges, even when some of them are faulty.
        ModInfo& info = result.info;
        info.car_folder = ini.readString("car_folder", "");
        info.target_car_name = ini.readString("target_car_name", "");
        info.author = ini.readString("author", "");
        info.settings = ini.readString("settings", "");
        // Pairs each value with the advice given when it is empty. The values are references into
        // info, so they must be read before this table is built.
        const struct {
            const std::string& value;
            const char* text;
        } keys[] = {
            {info.car_folder,
             "car_folder is not set; set it to the identifier of the car the mod replaces "
             "(carkit-cli cars lists them)"},
            {info.target_car_name, "target_car_name is not set; set it to the mod car's name"},
            {info.author, "author is not set; set it to the mod's author"},
            {info.settings, "settings is not set; set it to the settings file's name without .umbral"},
        };
        // Turns false at a fault without leaving the method, so one pass reports every unset key
        // and an unknown car together.
        bool complete = true;
        for (const auto& key : keys) {
            if (!key.value.empty()) continue;
            finding(Severity::error, ProblemCode::damaged, key.text, "mod.ini");
            complete = false;
        }
        if (!info.car_folder.empty() && !CarCatalogue::entryForId(info.car_folder)) {
            finding(Severity::error, ProblemCode::damaged,
                    "car_folder " + printableText(info.car_folder) +
                        " is not a car of the game; carkit-cli cars lists the identifiers (case matters)",
                    "mod.ini");
            complete = false;
        }
        // The name is appended to the folder to form the settings path, so a value such as
        // "..\other" would lead outside the package. Returning false keeps settingsFile from
        // building that path.
        if (!info.settings.empty() && info.settings.find_first_of("/\\:") != std::string::npos) {
            finding(Severity::error, ProblemCode::damaged,
                    "settings must be a file name in the mod folder, without a folder", "mod.ini");
            return false;
        }
        result.checked.push_back(
            "mod.ini: " +
            std::string(complete ? "car " + info.car_folder + ", name, author and settings set" : "incomplete"));
        // An incomplete mod.ini still lets the settings file be checked as long as it names one.
        // With author empty and settings "tuned", the author is reported and tuned.umbral is
        // examined too; loads stays false because of the first error.
        return complete || !info.settings.empty();
    }

    // The settings file: readable, decodable, for a known record, for the
    // car mod.ini names.
    bool settingsFile() {
        const ModInfo& info = result.info;
        const std::string name = info.settings + ".umbral";
        // The closing advice shared by the findings below; ID stands in the command when mod.ini
        // gives no car.
        const std::string remake = "make it with carkit-cli make-settings --car " +
                                   (info.car_folder.empty() ? std::string("ID") : printableText(info.car_folder)) +
                                   " --from DATABASE";
        const Result<uint64_t> found = examineFile(folder + name, SettingsFileMaxSize);
        // A file that is too large is not reported here but goes on to the settings reader, whose
        // refusal is then worded as a file the game cannot use.
        if (!found && found.problem.code != ProblemCode::tooLarge) {
            unreadable(name, found.problem, SettingsFileMaxSize, remake);
            return false;
        }
        const Result<CarSettings> read = readCarSettingsFile(folder + name);
        if (!read) {
            finding(Severity::error, ProblemCode::damaged,
                    "Not a settings file the game can use (" + read.problem.text + "); " + remake, name);
            result.checked.push_back(printableText(name) + ": unreadable");
            return false;
        }
        // Stored before the record is checked, so settings can be filled although loads ends up
        // false.
        result.settings = read.value;
        const uint32_t record = result.settings.record_offset;
        if (!CarCatalogue::isKnownRecordOffset(record)) {
            finding(Severity::error, ProblemCode::damaged,
                    "Unknown car record offset " + hexadecimalText(record) + "; " + remake, name);
            return false;
        }
        // The cars are compared by catalogue name: the one owning the record offset in the
        // settings against the one car_folder stands for.
        const std::string foundCar = CarCatalogue::nameForRecordOffset(record);
        // An unknown car_folder was reported with mod.ini already.
        if (CarCatalogue::entryForId(info.car_folder) && CarCatalogue::nameForId(info.car_folder) != foundCar) {
            finding(Severity::error, ProblemCode::damaged,
                    "The settings are for " + foundCar + ", but mod.ini's car_folder " + info.car_folder + " is " +
                        CarCatalogue::nameForId(info.car_folder) + "; " + remake + ", or correct car_folder",
                    name);
            return false;
        }
        return true;
    }

    void readme() {
        const Result<uint64_t> found = examineFile(folder + "readme.txt", UINT64_MAX);
        if (!found) {
            unreadable("readme.txt", found.problem, UINT64_MAX,
                       "write one for the players (the window's Readme opens it)");
            return;
        }
        result.checked.push_back("readme.txt: present");
    }

    // Only its size matters here; install copies it as it is.
    void geometry() {
        const Result<uint64_t> found = examineFile(folder + "geometry.bin", kMaxCarFileSize);
        // Means something only when found succeeded, which is why the failure is tested before the
        // size is compared with zero.
        const uint64_t size = found.value;
        if (!found) {
            unreadable("geometry.bin", found.problem, kMaxCarFileSize,
                       "copy the car's geometry.bin here (carkit-cli new DIR --from-game GAME_DIR --car ID "
                       "starts from the stock car's)");
        } else if (size == 0) {
            finding(Severity::error, ProblemCode::damaged, "Geometry file is empty", "geometry.bin");
            result.checked.push_back("geometry.bin: empty");
        } else {
            result.checked.push_back("geometry.bin: " + number(size) + " bytes");
        }
    }

    void textures() {
        std::vector<uint8_t> bytes;
        if (!read("textures.bin", kMaxCarFileSize, bytes,
                  "compile one with texforge-cli compile TEXTURES -o " + folder + "textures.bin"))
            return;
        // The same checks as texforge-cli verify, so both name the same fault
        // at the same offset.
        PackFault fault;
        // Verification covers the whole pack and comes before the records are counted, so the
        // summary never gives a texture count for a pack that failed.
        if (!verifyTexturePackThreaded(bytes, fault)) {
            finding(Severity::error, ProblemCode::damaged, "Not a sound texture pack: " + fault.text(), "textures.bin");
            result.checked.push_back("textures.bin: not a sound texture pack");
            return;
        }
        PackContents contents;
        readTexturePack(bytes, contents, fault);
        const size_t count = contents.records.size();
        result.checked.push_back("textures.bin: texture pack with " + number(count) + " texture" +
                                 (count == 1 ? "" : "s") + ", every block verified");
    }

    void preview() {
        // The picture is optional: its absence gives a summary line and no finding. Any other
        // trouble, such as a folder of that name, falls through to read, which reports it as an
        // error.
        if (examineFile(folder + "view.bmp", kMaxPreviewSize).problem.code == ProblemCode::notFound) {
            result.checked.push_back("view.bmp: none (the window shows no picture)");
            return;
        }
        std::vector<uint8_t> bytes;
        if (!read("view.bmp", kMaxPreviewSize, bytes, "")) return;
        const Result<PreviewBitmap> probed = probePreviewBitmap(bytes.data(), bytes.size());
        if (!probed) {
            finding(Severity::error, ProblemCode::unsupported,
                    "The window cannot show this picture: " + probed.problem.text, "view.bmp");
            result.checked.push_back("view.bmp: not a picture the window can show");
            return;
        }
        const PreviewBitmap& bitmap = probed.value;
        const std::string shape = std::to_string(bitmap.width) + " x " + std::to_string(bitmap.height) + ", " +
                                  number(bitmap.bits_per_pixel) + " bits per pixel";
        result.checked.push_back("view.bmp: " + shape);
        // Only a warning, so an oversized picture does not stop install. Exactly the area's width
        // and height still fits.
        if (bitmap.width > kPreviewAreaWidth || bitmap.height > kPreviewAreaHeight)
            finding(Severity::warning, ProblemCode::unsupported,
                    "Picture of " + std::to_string(bitmap.width) + " x " + std::to_string(bitmap.height) +
                        " is larger than the window's " + std::to_string(kPreviewAreaWidth) + " x " +
                        std::to_string(kPreviewAreaHeight) + " picture area; only its top-left part shows",
                    "view.bmp");
    }

    // The ranges lie inside the car's own record: they end before the next
    // known record begins.
    void settingsRanges(const ModInfo& info, const CarSettings& settings) {
        const std::string name = info.settings + ".umbral";
        const RecordPatch patch = recordPatchFor(settings);
        const uint32_t record = settings.record_offset;
        // Becomes the smallest known record offset above this one. With records at 100, 500 and
        // 900 and this one at 500, next is 900: ranges ending at 900 pass and at 901 are an error.
        // For the last record it stays at the maximum, so no limit applies.
        uint64_t next = UINT64_MAX;
        for (const CarEntry& entry : CarCatalogue::rows())
            if (entry.record_offset > record && entry.record_offset < next) next = entry.record_offset;
        if (patch.end() > next) {
            finding(Severity::error, ProblemCode::damaged,
                    "The settings reach " + hexadecimalText(static_cast<uint32_t>(patch.end())) +
                        ", past the start of the next car's record at " + hexadecimalText(static_cast<uint32_t>(next)),
                    name);
        }
        const bool extra = settings.extra_marker != NoExtraRanges;
        std::string line = printableText(name) + ": record " + hexadecimalText(record) + " (" + info.car_folder +
                           "), " + (extra ? "64-byte range and both 6-byte ranges" : "64-byte range only (marker -1)");
        result.checked.push_back(line + (patch.end() > next ? "" : ", inside the car's record"));
        if (!extra) {
            // One non-zero byte in either 6-byte range is enough for the warning; ranges of zeros
            // pass without a word.
            bool unused = false;
            for (uint8_t b : settings.data_at_296) unused = unused || b != 0;
            for (uint8_t b : settings.data_at_310) unused = unused || b != 0;
            if (unused)
                finding(Severity::warning, ProblemCode::unsupported,
                        "The two 6-byte ranges hold bytes, but the marker is -1, so they are not installed", name);
        }
    }
};

}  // namespace

// Warnings do not count, and an empty list gives false. The answer covers the findings so far, so
// it can change as checks go on.
bool PackageCheck::hasErrors() const {
    for (const Problem& f : findings)
        if (f.severity == Severity::error) return true;
    return false;
}

PackageCheck checkPackage(const std::string& modFolder) {
    Checker checker;
    checker.folder = modFolder;
    PackageCheck& result = checker.result;
    // settingsFile depends on the name modIni stored, so the order is fixed and a false from
    // modIni skips it.
    if (checker.modIni() && checker.settingsFile()) {
        // Must be computed before the other files are checked, or an empty geometry.bin would make
        // loads false. A range error added by settingsRanges likewise leaves loads true but counts
        // in hasErrors.
        result.loads = !result.hasErrors();
        if (result.loads) checker.settingsRanges(result.info, result.settings);
    }
    checker.geometry();
    checker.textures();
    checker.readme();
    checker.preview();
    return result;
}
