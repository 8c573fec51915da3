/*
 * Reads, writes and lists files by combining C streams with the platform layer's calls. Streams
 * are held in a FilePtr, which closes them on early returns; the writing functions take the stream
 * out and close it themselves, because the result of that close decides whether the write
 * succeeded.
 */
#include "file_ops.h"

#include <cstdint>
#include <cstdio>
#include <sys/types.h>
#include <memory>

#include "hash.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A failed fopen gives an empty FilePtr, for which unique_ptr doesn't call the closer.
FilePtr openFile(const std::string& path, const char* mode) { return FilePtr(std::fopen(path.c_str(), mode)); }

}  // namespace

bool fileExists(const std::string& path) { return canOpenForReading(path); }

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (!canOpenForReading(path)) return false;
    FilePtr f = openFile(path, "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    // fread returns 0 both at the end and on an error, so ferror decides the result. After a
    // failed read, bytes may hold the part that was read.
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    return !std::ferror(f.get());
}

bool readAt(const std::string& path, void* buffer, size_t count, uint64_t offset) {
    // fseeko takes the 64-bit off_t (_FILE_OFFSET_BITS=64): fseek's long is
    // 32-bit on 32-bit Linux and on Windows and would stop at 2 GiB.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    FilePtr f = openFile(path, "rb");
    if (!f) return false;
    if (fseeko(f.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, count, f.get()) == count;
}

bool writeFileReplacing(const std::string& path, const void* bytes, size_t count, std::string* error) {
    const std::string temporary = path + ".partial";
    auto fail = [&](const char* what) {
        deleteFile(temporary);
        if (error) *error = what;
        return false;
    };
    {
        FilePtr f = openFile(temporary, "wb");
        if (!f) return fail("cannot create file");
        if (count && std::fwrite(bytes, 1, count, f.get()) != count) return fail("write failed");
        // fwrite may only fill the stream's buffer, so a full disk can show up first in the flush
        // or the close. Both are checked before the rename, which is the first step that touches
        // path.
        if (std::fflush(f.get()) != 0) return fail("write failed");
        // release() hands over ownership so that the FilePtr doesn't close the stream a second
        // time.
        if (std::fclose(f.release()) != 0) return fail("write failed");
    }
    if (!moveFileReplace(temporary, path)) return fail("cannot replace file");
    return true;
}

bool appendToFile(const std::string& path, const void* bytes, size_t count) {
    FilePtr f = openFile(path, "ab");
    if (!f) return false;
    const bool written = std::fwrite(bytes, 1, count, f.get()) == count;
    // The close stands first in the condition so that it also runs after a short write; once
    // released, nothing else would close the stream.
    return std::fclose(f.release()) == 0 && written;
}

bool backupByRename(const std::string& path) { return moveFileReplace(path, path + ".bak"); }

// A file that can't be opened for reading counts as not existing here, so no deletion is tried.
bool deleteFileIfExists(const std::string& path) { return fileExists(path) && deleteFile(path); }

uint64_t fileSize(const std::string& path) {
    const int64_t size = fileSizeOf(path);
    // A negative size is the failure case and becomes 0, which callers can't tell from an empty
    // file.
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

uint32_t fileCrc32(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes) || bytes.empty()) return 0xFFFFFFFFu;
    return crc32(bytes.data(), bytes.size());
}

std::vector<std::string> listFolder(const std::string& folder, const std::string& pattern) {
    std::vector<DirEntry> entries;
    std::vector<std::string> paths;
    if (!listDirectory(folder, pattern, entries)) return paths;
    // Folder and name are joined without a separator, so folder must end in one: "maps/" and
    // "a.png" give "maps/a.png". A failed listing returns the same empty list as no match.
    for (const DirEntry& e : entries)
        if (!e.isDirectory && !e.isHidden) paths.push_back(folder + e.name);
    return paths;
}
