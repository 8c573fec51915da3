#include "package_check.h"

#include <cstdint>

#include "car_catalogue.h"
#include "file_bytes.h"
#include "preview_bitmap.h"
#include "texture_pack_probe.h"
#include "text.h"

namespace {

// Far above any real car file; a larger one is refused unread.
constexpr uint64_t kMaxCarFileSize = uint64_t(1) << 30;
// A BMP of the largest side the probe accepts, 32 bits per pixel, and more.
constexpr uint64_t kMaxPreviewSize = uint64_t(1) << 30;

std::string number(uint64_t value) { return decimalText(static_cast<uint32_t>(value)); }

struct Checker {
    std::string folder;
    PackageCheck result;

    void finding(FindingLevel level, const std::string& text, const std::string& name) {
        result.findings.push_back({level, text, folder + name});
    }

    // Reads a package file; a failure becomes an error finding.
    bool read(const std::string& name, uint64_t limit, std::vector<uint8_t>& bytes) {
        const FileBytesStatus status = readFileBytes(folder + name, limit, bytes);
        if (status == FileBytesStatus::ok) return true;
        finding(FindingLevel::error, fileBytesProblem(status, folder + name, limit), name);
        result.checked.push_back(name + ": unreadable");
        return false;
    }

    void geometry() {
        uint64_t size = 0;
        const FileBytesStatus status = examineFile(folder + "geometry.bin", kMaxCarFileSize, size);
        if (status != FileBytesStatus::ok) {
            finding(FindingLevel::error, fileBytesProblem(status, folder + "geometry.bin", kMaxCarFileSize),
                    "geometry.bin");
            result.checked.push_back("geometry.bin: unreadable");
        } else if (size == 0) {
            finding(FindingLevel::error, "Geometry file is empty", "geometry.bin");
            result.checked.push_back("geometry.bin: empty");
        } else {
            result.checked.push_back("geometry.bin: " + number(size) + " bytes");
        }
    }

    void textures() {
        std::vector<uint8_t> bytes;
        if (!read("textures.bin", kMaxCarFileSize, bytes)) return;
        TexturePackProbe probe;
        std::string problem;
        if (!probeTexturePack(bytes.data(), bytes.size(), probe, problem)) {
            finding(FindingLevel::error, "Not a texture pack: " + problem, "textures.bin");
            result.checked.push_back("textures.bin: not a texture pack");
            return;
        }
        result.checked.push_back("textures.bin: texture pack with " + number(probe.textureCount) + " texture" +
                                 (probe.textureCount == 1 ? "" : "s"));
    }

    void preview() {
        uint64_t size = 0;
        if (examineFile(folder + "view.bmp", kMaxPreviewSize, size) == FileBytesStatus::missing) {
            result.checked.push_back("view.bmp: none (the window shows no picture)");
            return;
        }
        std::vector<uint8_t> bytes;
        if (!read("view.bmp", kMaxPreviewSize, bytes)) return;
        PreviewBitmap bitmap;
        std::string problem;
        if (!probePreviewBitmap(bytes.data(), bytes.size(), bitmap, problem)) {
            finding(FindingLevel::error, "The window cannot show this picture: " + problem, "view.bmp");
            result.checked.push_back("view.bmp: not a picture the window can show");
            return;
        }
        const std::string shape = std::to_string(bitmap.width) + " x " + std::to_string(bitmap.height) + ", " +
                                  number(bitmap.bitsPerPixel) + " bits per pixel";
        result.checked.push_back("view.bmp: " + shape);
        if (bitmap.width > kPreviewAreaWidth || bitmap.height > kPreviewAreaHeight)
            finding(FindingLevel::warning,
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
        uint64_t next = UINT64_MAX;
        for (const CarEntry& entry : CarCatalogue::rows())
            if (entry.record_offset > record && entry.record_offset < next) next = entry.record_offset;
        if (patch.end() > next) {
            finding(FindingLevel::error,
                    "The settings reach " + hexadecimalText(static_cast<uint32_t>(patch.end())) +
                        ", past the start of the next car's record at " + hexadecimalText(static_cast<uint32_t>(next)),
                    name);
        }
        const bool extra = settings.extra_marker != NoExtraRanges;
        std::string line = name + ": record " + hexadecimalText(record) + " (" + info.car_folder + "), " +
                           (extra ? "64-byte range and both 6-byte ranges" : "64-byte range only (marker -1)");
        result.checked.push_back(line + (patch.end() > next ? "" : ", inside the car's record"));
        if (!extra) {
            bool unused = false;
            for (uint8_t b : settings.data_at_296) unused = unused || b != 0;
            for (uint8_t b : settings.data_at_310) unused = unused || b != 0;
            if (unused)
                finding(FindingLevel::warning,
                        "The two 6-byte ranges hold bytes, but the marker is -1, so they are not installed", name);
        }
    }
};

}  // namespace

bool PackageCheck::hasErrors() const {
    for (const CheckFinding& f : findings)
        if (f.level == FindingLevel::error) return true;
    return false;
}

PackageCheck checkPackageDeeply(const std::string& modFolder, const ModInfo& info, const CarSettings& settings) {
    Checker checker;
    checker.folder = modFolder;
    checker.result.checked.push_back("mod.ini: car " + info.car_folder + ", name, author and settings set");
    checker.settingsRanges(info, settings);
    checker.geometry();
    checker.textures();
    checker.result.checked.push_back("readme.txt: present");
    checker.preview();
    return checker.result;
}
