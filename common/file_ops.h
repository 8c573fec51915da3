// Small file-system helpers over the platform layer. Each opens, uses and
// closes what it needs within the call and reports only through its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"  // pathExists, copyFile

// A file (not a folder) that can be opened for reading.
bool fileExists(const std::string& path);

// Whole-file reading; false when the file cannot be opened or read.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
// Reads count bytes at offset; false unless all of them were read.
bool readAt(const std::string& path, void* buffer, size_t count, uint64_t offset);

// Writes bytes to a temporary file beside path, then renames it over path.
// On any failure the temporary file is removed, path keeps its old content,
// and error (when given) says what went wrong.
bool writeFileReplacing(const std::string& path, const void* bytes, size_t count, std::string* error = nullptr);

bool appendToFile(const std::string& path, const void* bytes, size_t count);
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
