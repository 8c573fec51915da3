// pe-check: checks the built Windows executables of one preset from their PE
// headers, as a user's Windows would load them:
//   - the machine: i386 for win32, x86-64 for win64;
//   - the subsystem: GUI for carkit.exe and texforge.exe, console for the
//     command-line tools;
//   - imports from system DLLs only (the programs ship without MinGW DLLs);
//   - the GUI programs carry an icon, a manifest and a version resource
//     whose product version is the build's, commit and all;
//   - no time of linking in the header (TimeDateStamp 0), so that two builds
//     of one commit are the same bytes.
//
// Usage: pe-check win32|win64 BIN_DIR
// Prints one line per check and "N passed, N failed"; exit 0 only when all pass.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "byte_io.h"
#include "file_ops.h"
#include "vkr_version.h"

namespace {

constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kMachineX8664 = 0x8664;
constexpr uint16_t kOptionalMagic32 = 0x10B;
constexpr uint16_t kOptionalMagic64 = 0x20B;
constexpr uint16_t kSubsystemGui = 2;
constexpr uint16_t kSubsystemConsole = 3;
constexpr uint32_t kImportDirectory = 1;
constexpr uint32_t kResourceDirectory = 2;
// Resource type ids.
constexpr uint32_t kRtIcon = 3;
constexpr uint32_t kRtGroupIcon = 14;
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kRtManifest = 24;

// DLLs that every Windows has; anything else would have to ship beside the program.
const char* const kSystemDlls[] = {"kernel32.dll", "user32.dll",   "gdi32.dll",    "shell32.dll",
                                   "ole32.dll",    "comctl32.dll", "comdlg32.dll", "advapi32.dll",
                                   "msvcrt.dll",   "shlwapi.dll",  "oleaut32.dll", "ws2_32.dll"};

struct Section {
    uint32_t virtualAddress = 0, virtualSize = 0, rawOffset = 0, rawSize = 0;
};

struct PeInfo {
    std::string error;  // empty when the headers read well
    uint16_t machine = 0;
    uint32_t timestamp = 0;
    uint16_t subsystem = 0;
    std::vector<std::string> imports;  // lower case
    std::set<uint32_t> resourceTypes;
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

struct Image {
    const std::vector<uint8_t>& bytes;
    std::vector<Section> sections;

    // File offset of a relative virtual address, or SIZE_MAX when no section holds it.
    size_t offsetOf(uint32_t rva) const {
        for (const Section& s : sections) {
            const uint32_t size = std::max(s.virtualSize, s.rawSize);
            if (rva >= s.virtualAddress && rva - s.virtualAddress < size && rva - s.virtualAddress < s.rawSize)
                return static_cast<size_t>(s.rawOffset) + (rva - s.virtualAddress);
        }
        return SIZE_MAX;
    }
    std::string textAt(uint32_t rva) const {
        std::string text;
        for (size_t at = offsetOf(rva); at < bytes.size() && bytes[at] && text.size() < 260; ++at)
            text += static_cast<char>(bytes[at]);
        return text;
    }
};

PeInfo failed(PeInfo info, const char* error) {
    info.error = error;
    return info;
}

PeInfo readPe(const std::vector<uint8_t>& bytes) {
    PeInfo info;
    ByteReader r(bytes.data(), bytes.size());
    if (r.u16() != 0x5A4D) return failed(info, "no MZ header");  // "MZ"
    r.seek(0x3C);
    const uint32_t peAt = r.u32();
    r.seek(peAt);
    if (r.u32() != 0x00004550) return failed(info, "no PE signature");  // "PE\0\0"
    info.machine = r.u16();
    const uint16_t sectionCount = r.u16();
    info.timestamp = r.u32();
    r.seek(r.offset() + 8);
    const uint16_t optionalSize = r.u16();
    r.u16();  // characteristics
    const size_t optionalAt = r.offset();
    const uint16_t magic = r.u16();
    if (magic != kOptionalMagic32 && magic != kOptionalMagic64) return failed(info, "unknown optional header");
    r.seek(optionalAt + 68);
    info.subsystem = r.u16();
    // The data directories follow the fixed fields: 96 bytes (PE32) or 112 (PE32+).
    const size_t directoriesAt = optionalAt + (magic == kOptionalMagic32 ? 96 : 112);
    r.seek(directoriesAt - 4);
    const uint32_t directoryCount = r.u32();
    auto directory = [&](uint32_t index) {
        ByteReader d(bytes.data(), bytes.size());
        if (index >= directoryCount) return uint32_t{0};
        d.seek(directoriesAt + 8 * index);
        return d.u32();
    };
    r.seek(optionalAt + optionalSize);
    Image image{bytes, {}};
    for (uint16_t k = 0; k < sectionCount; ++k) {
        r.seek(r.offset() + 8);  // name
        Section s;
        s.virtualSize = r.u32();
        s.virtualAddress = r.u32();
        s.rawSize = r.u32();
        s.rawOffset = r.u32();
        r.seek(r.offset() + 16);
        image.sections.push_back(s);
    }
    if (!r.ok()) return failed(info, "headers cut short");

    // Import descriptors (20 bytes each) up to an all-zero one; the name at +12.
    if (const uint32_t importRva = directory(kImportDirectory)) {
        const size_t at = image.offsetOf(importRva);
        if (at == SIZE_MAX) return failed(info, "import table outside the sections");
        ByteReader d(bytes.data(), bytes.size());
        d.seek(at);
        for (int k = 0; k < 256; ++k) {
            uint8_t descriptor[20];
            if (!d.bytes(descriptor, sizeof descriptor)) return failed(info, "import table cut short");
            const uint32_t nameRva = loadU32(descriptor + 12);
            if (nameRva == 0) break;
            info.imports.push_back(lower(image.textAt(nameRva)));
        }
    }
    // The resource root: 16-byte header with the named and id entry counts,
    // then 8-byte entries; id entries have the high bit of the first word clear.
    if (const uint32_t resourceRva = directory(kResourceDirectory)) {
        const size_t at = image.offsetOf(resourceRva);
        if (at == SIZE_MAX) return failed(info, "resources outside the sections");
        ByteReader d(bytes.data(), bytes.size());
        d.seek(at + 12);
        const unsigned entries = unsigned{d.u16()} + d.u16();
        for (unsigned k = 0; k < entries && d.ok(); ++k) {
            const uint32_t id = d.u32();
            d.u32();
            if (!(id & 0x80000000u)) info.resourceTypes.insert(id);
        }
        if (!d.ok()) return failed(info, "resource directory cut short");
    }
    return info;
}

struct Expectation {
    const char* file;
    uint16_t subsystem;
    std::vector<uint32_t> resources;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "win32" && std::string(argv[1]) != "win64")) {
        std::fprintf(stderr, "Usage: pe-check win32|win64 BIN_DIR\n");
        return 2;
    }
    const bool win64 = std::string(argv[1]) == "win64";
    std::string folder = argv[2];
    if (!folder.empty() && folder.back() != '/') folder += '/';

    const Expectation expected[] = {
        {"carkit.exe", kSubsystemGui, {kRtIcon, kRtGroupIcon, kRtManifest, kRtVersion}},
        {"texforge.exe", kSubsystemGui, {kRtIcon, kRtGroupIcon, kRtManifest, kRtVersion}},
        {"carkit-cli.exe", kSubsystemConsole, {}},
        {"texforge-cli.exe", kSubsystemConsole, {}},
        {"jdlz.exe", kSubsystemConsole, {}},
    };
    int passes = 0, failures = 0;
    auto check = [&](bool ok, const std::string& what) {
        std::printf("%-5s %s\n", ok ? "ok" : "FAIL", what.c_str());
        ++(ok ? passes : failures);
    };
    for (const Expectation& e : expected) {
        const std::string name = std::string(argv[1]) + "/" + e.file;
        const Result<std::vector<uint8_t>> read = readWholeFile(folder + e.file);
        if (!read) {
            check(false, name + ": cannot read " + folder + e.file);
            continue;
        }
        const std::vector<uint8_t>& bytes = read.value;
        const PeInfo pe = readPe(bytes);
        if (!pe.error.empty()) {
            check(false, name + ": " + pe.error);
            continue;
        }
        check(pe.machine == (win64 ? kMachineX8664 : kMachineI386), name + ": machine " + (win64 ? "x86-64" : "i386"));
        check(pe.timestamp == 0, name + ": no time in the PE header");
        check(pe.subsystem == e.subsystem,
              name + ": " + (e.subsystem == kSubsystemGui ? "GUI" : "console") + " subsystem");
        std::string foreign;
        for (const std::string& dll : pe.imports)
            if (std::find(std::begin(kSystemDlls), std::end(kSystemDlls), dll) == std::end(kSystemDlls))
                foreign += " " + dll;
        check(!pe.imports.empty() && foreign.empty(),
              name + ": imports only system DLLs" + (foreign.empty() ? "" : " (also" + foreign + ")"));
        for (const uint32_t type : e.resources) {
            const char* what = type == kRtIcon        ? "an icon"
                               : type == kRtGroupIcon ? "an icon group"
                               : type == kRtManifest  ? "a manifest"
                                                      : "a version resource";
            check(pe.resourceTypes.count(type) == 1, name + ": has " + what);
        }
        if (std::count(e.resources.begin(), e.resources.end(), kRtVersion)) {
            // The version resource's strings are UTF-16.
            std::vector<uint8_t> wide;
            for (const char c : std::string(VKR_VERSION)) wide.insert(wide.end(), {static_cast<uint8_t>(c), 0});
            check(std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end()) != bytes.end(),
                  name + ": names its version " VKR_VERSION);
        }
    }
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures ? 1 : 0;
}
