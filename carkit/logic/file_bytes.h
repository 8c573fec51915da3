// Reading a whole file that an author hands to the tools (a settings file, a
// database copy, the package's files) with the size known before anything is
// allocated: only regular files are opened, so a FIFO or a device never
// blocks a command, and a file larger than the caller's limit is refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class FileBytesStatus {
    ok,
    missing,     // nothing at the path
    notAFile,    // a folder, FIFO, device or the like
    tooLarge,    // larger than the caller's limit
    readFailed,  // it would not open or reading stopped early
};

// The status of the path as a regular file of at most maxSize bytes, and its
// size through size (0 unless ok or tooLarge). Nothing is opened.
FileBytesStatus examineFile(const std::string& path, uint64_t maxSize, uint64_t& size);

// Reads the whole file into bytes (cleared first).
FileBytesStatus readFileBytes(const std::string& path, uint64_t maxSize, std::vector<uint8_t>& bytes);

// "File not found: PATH", "Not a file: PATH", ... for a status other than ok.
std::string fileBytesProblem(FileBytesStatus status, const std::string& path, uint64_t maxSize);
