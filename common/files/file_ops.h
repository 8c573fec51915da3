// Small file-system helpers over the platform layer. Each opens, uses and
// closes what it needs within the call and reports only through its result
// (and, where given, an error text naming the reason).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

// A file (not a folder, pipe or device) that can be opened for reading.
bool fileExists(const std::string& path);

// Whole-file reading of a regular file; false when it cannot be opened or
// read, or holds more than maxBytes (error then says "file too large").
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes = UINT64_MAX,
                   std::string* error = nullptr);
// Reads count bytes at offset; false unless all of them were read.
bool readAt(const std::string& path, void* buffer, size_t count, uint64_t offset);

// Writes bytes to a new file through AtomicFile (common/atomic_file.h) and
// renames it over path. On any failure path keeps its old content, no
// temporary file is left, and error (when given) says what went wrong.
bool writeFileReplacing(const std::string& path, const void* bytes, size_t count, std::string* error = nullptr);

// Size and CRC-32 of a file's bytes: what an install record keeps of a file.
struct FileDigest {
    uint64_t size = 0;
    uint32_t crc = 0;
};
inline bool operator==(const FileDigest& a, const FileDigest& b) { return a.size == b.size && a.crc == b.crc; }
inline bool operator!=(const FileDigest& a, const FileDigest& b) { return !(a == b); }
bool fileDigest(const std::string& path, FileDigest& digest, std::string* error = nullptr);

// Copies a regular file through a complete temporary copy beside the target
// (see common/atomic_file.h); with overwrite false an existing target makes
// it fail and stays untouched.
bool copyFile(const std::string& source, const std::string& target, bool overwrite);
// copyFile that also tells why it failed and the digest of the bytes copied.
bool copyFileDigest(const std::string& source, const std::string& target, bool overwrite, FileDigest* copied,
                    std::string* error);

// Bytes to write at a position inside an existing file.
struct FilePatch {
    uint64_t offset;
    const void* bytes;
    size_t count;
};
// Writes the patches in order into the existing regular file, then flushes
// it. A patch reaching past the file's end is refused before anything is
// written: the file never grows.
bool patchFile(const std::string& path, const FilePatch* patches, size_t count, std::string* error = nullptr);
// True when the existing regular file can be opened for writing now (not
// read-only, not held by another program without sharing).
bool canOpenForWriting(const std::string& path, std::string* error = nullptr);

bool appendToFile(const std::string& path, const void* bytes, size_t count, std::string* error = nullptr);
// Renames path to path + ".bak", replacing an existing backup.
bool backupByRename(const std::string& path);
// Deletes the file when it exists; true only when it was deleted.
bool deleteFileIfExists(const std::string& path);
// Size found by seeking to the end; 0 when the file cannot be opened.
uint64_t fileSize(const std::string& path);
// CRC-32 of the whole file; 0xFFFFFFFF (-1) when it cannot be opened or is empty.
uint32_t fileCrc32(const std::string& path);
// Full paths (folder + name) of the files matching pattern, leaving out
// hidden entries and folders, in search order.
std::vector<std::string> listFolder(const std::string& folder, const std::string& pattern);
