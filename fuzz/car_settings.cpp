// Any bytes as a car settings file (".umbral"), both from memory and through
// the mod loader's bounded file read. An accepted file must survive being
// written again, and the loader must say exactly what the decoder found.
#include <cstring>
#include <string>

#include "car_mod.h"
#include "car_settings.h"
#include "byte_io.h"
#include "platform.h"
#include "fuzz_support.h"

namespace {

const char* const kTarget = "car_settings";

std::string expectedMessage(SettingsFileStatus status, uint32_t version) {
    const std::string prefix = "fuzz.umbral:\n";
    switch (status) {
        case SettingsFileStatus::ok:
            return "";
        case SettingsFileStatus::invalidType:
            return prefix + "Invalid file type.";
        case SettingsFileStatus::unsupportedVersion:
            return prefix + "Unsupported version: " + std::to_string(version);
        case SettingsFileStatus::corrupted:
            return prefix + "File data corrupted.";
    }
    return "unknown status";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CarSettings settings{};
    uint32_t version = 0;
    const SettingsFileStatus status = decodeCarSettingsFile(data, size, settings, version);

    const bool magicOk = size >= SettingsHeaderSize && loadU32(data) == SettingsFileMagic;
    fuzzCheck(magicOk || status == SettingsFileStatus::invalidType, kTarget, "file without the magic accepted");
    fuzzCheck(version == (magicOk ? loadU32(data + 4) : 0), kTarget, "version differs from the header");
    if (status == SettingsFileStatus::ok) {
        fuzzCheck(version == SettingsFileVersion, kTarget, "unknown version accepted");
        fuzzCheck(size >= SettingsHeaderSize + SettingsMinBodySize && size <= SettingsFileMaxSize, kTarget,
                  "file of a refused size accepted");

        // What was read must come back unchanged through the writer and the reader.
        const std::vector<uint8_t> file = encodeCarSettingsFile(settings);
        fuzzCheck(!file.empty(), kTarget, "accepted settings cannot be written");
        CarSettings reread{};
        uint32_t rereadVersion = 0;
        fuzzCheck(decodeCarSettingsFile(file.data(), file.size(), reread, rereadVersion) == SettingsFileStatus::ok,
                  kTarget, "written file refused");
        fuzzCheck(carSettingsToBytes(reread) == carSettingsToBytes(settings), kTarget, "written file reads otherwise");
    }

    // The loader reads the same bytes from a file and reports the same verdict.
    writeScratchFile("fuzz.umbral", data, size);
    CarMod mod;
    mod.mod_folder = scratchFolder();
    mod.info.settings = "fuzz";
    const Status read = mod.readCarSettings();
    const bool loaded = read.ok();
    fuzzCheck(loaded == (status == SettingsFileStatus::ok), kTarget, "loader and decoder disagree");
    if (read.problem.text != expectedMessage(status, version)) fuzzFail(kTarget, "loader said: " + read.problem.text);
    if (loaded)
        fuzzCheck(carSettingsToBytes(mod.car_settings) == carSettingsToBytes(settings), kTarget,
                  "loader read other settings");
    return 0;
}
