// What every fuzz target shares: the libFuzzer entry point, a check that
// stops the run loudly, and a scratch folder for readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// A broken promise of the code under test: prints what and aborts, so that
// libFuzzer keeps the input and the replay test fails.
[[noreturn]] void fuzzFail(const char* target, const std::string& what);
inline void fuzzCheck(bool condition, const char* target, const char* what) {
    if (!condition) fuzzFail(target, what);
}

// A folder of this process under the system's temporary folder, ending in a
// separator, removed when the process ends.
const std::string& scratchFolder();
// Writes the bytes to scratchFolder() + name and returns the path.
std::string writeScratchFile(const std::string& name, const uint8_t* data, size_t size);
