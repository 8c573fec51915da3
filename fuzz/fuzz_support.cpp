/*
 * Ends the process on a failed check and gives the fuzz targets one scratch folder, created on
 * first use.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "byte_files.h"
#include "temp_folder.h"

void fuzzFail(const char* target, const std::string& what) {
    std::fprintf(stderr, "fuzz %s: %s\n", target, what.c_str());
    std::abort();
}

const std::string& scratchFolder() {
    // Lives until the process ends, which removes it with its files.
    static const TempFolder folder;
    return folder.path;
}

std::string writeScratchFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = scratchFolder() + name;
    try {
        writeBytes(path, std::vector<uint8_t>(data, data + size));
    } catch (const std::exception& e) {
        // fuzzFail never returns, so a write that throws cannot hand the caller a path.
        fuzzFail("setup", e.what());
    }
    return path;
}
