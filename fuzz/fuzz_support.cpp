#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

void removeScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
}

}  // namespace

void fuzzFail(const char* target, const std::string& what) {
    std::fprintf(stderr, "fuzz %s: %s\n", target, what.c_str());
    std::abort();
}

const std::string& scratchFolder() {
    // Never destroyed: the exit handler that removes the folder needs its name.
    static const std::string* const folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vkr-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) fuzzFail("setup", "cannot make a scratch folder in " + pattern);
        std::atexit(removeScratchFolder);
        return new std::string(pattern + "/");
    }();
    return *folder;
}

std::string writeScratchFile(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = scratchFolder() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fuzzFail("setup", "cannot create " + path);
    const bool written = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) fuzzFail("setup", "cannot write " + path);
    return path;
}
