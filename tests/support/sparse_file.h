// Files of several GiB that take no disk space: a hole of the given size with
// a few real bytes written at chosen offsets. Tests near the 2 and 4 GiB
// limits use them, so nothing large is written or allocated.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

// Creates (or truncates) path as a sparse file of size bytes and writes bytes
// at offset; false on any failure. Needs the 64-bit off_t that the build
// sets everywhere (_FILE_OFFSET_BITS=64).
inline bool makeSparseFile(const std::string& path, uint64_t size, uint64_t offset = 0,
                           const std::vector<uint8_t>& bytes = {}) {
    static_assert(sizeof(off_t) == 8, "64-bit file offsets are required");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    if (ok && !bytes.empty())
        ok = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

inline constexpr uint64_t kGiB = 1024ull * 1024 * 1024;
