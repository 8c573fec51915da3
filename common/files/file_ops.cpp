#include "file_ops.h"

#include <algorithm>
#include <memory>

#include "atomic_file.h"
#include "hash.h"

namespace {

// Closes on every way out of a function.
struct OpenFile {
    NativeFile file;
    explicit OpenFile(NativeFile f) : file(f) {}
    ~OpenFile() { closeFile(file, nullptr); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool isOpen() const { return file != kNoFile; }
};

// Small enough for an allocator's pooled sizes: a loop over many files
// reuses it instead of mapping and unmapping memory each time.
constexpr size_t kChunk = 64 * 1024;

bool fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool fileExists(const std::string& path) { return canOpenForReading(path); }

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes, std::string* error) {
    bytes.clear();
    OpenFile f(openForReading(path, error));
    if (!f.isOpen()) return false;
    uint64_t size = 0;
    if (!sizeOfFile(f.file, size, error)) return false;
    if (size > maxBytes) return fail(error, "file too large");
    // The file's own size is the only allocation up front; one that grows
    // while it is read is still cut off at the limit.
    if (size < SIZE_MAX) bytes.reserve(static_cast<size_t>(size));
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(kChunk, size + 1)));
    for (;;) {
        size_t got = 0;
        if (!readFile(f.file, chunk.data(), chunk.size(), got, error)) {
            bytes.clear();
            return false;
        }
        if (got == 0) break;
        if (bytes.size() + got > maxBytes) {
            bytes.clear();
            return fail(error, "file too large");
        }
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
        if (got < chunk.size()) break;
    }
    return true;
}

bool readAt(const std::string& path, void* buffer, size_t count, uint64_t offset) {
    OpenFile f(openForReading(path, nullptr));
    return f.isOpen() && readFileAt(f.file, offset, buffer, count, nullptr);
}

bool writeFileReplacing(const std::string& path, const void* bytes, size_t count, std::string* error) {
    AtomicFile out;
    return atomicCreate(path, out, error) && atomicWrite(out, bytes, count, error) && atomicCommit(out, true, error);
}

bool fileDigest(const std::string& path, FileDigest& digest, std::string* error) {
    digest = FileDigest();
    OpenFile f(openForReading(path, error));
    if (!f.isOpen()) return false;
    std::vector<uint8_t> chunk(kChunk);
    for (;;) {
        size_t got = 0;
        if (!readFile(f.file, chunk.data(), chunk.size(), got, error)) return false;
        digest.crc = crc32Continue(digest.crc, chunk.data(), got);
        digest.size += got;
        if (got < chunk.size()) return true;
    }
}

bool copyFileDigest(const std::string& source, const std::string& target, bool overwrite, FileDigest* copied,
                    std::string* error) {
    if (ioStepFails(IoStep::copy)) return fail(error, "injected fault");
    OpenFile from(openForReading(source, error));
    if (!from.isOpen()) return false;
    if (!overwrite && nameTaken(target)) return fail(error, "file exists");
    AtomicFile out;
    if (!atomicCreate(target, out, error)) return false;
    FileDigest digest;
    std::vector<uint8_t> chunk(kChunk);
    for (;;) {
        size_t got = 0;
        if (!readFile(from.file, chunk.data(), chunk.size(), got, error)) return false;
        if (!atomicWrite(out, chunk.data(), got, error)) return false;
        digest.crc = crc32Continue(digest.crc, chunk.data(), got);
        digest.size += got;
        if (got < chunk.size()) break;
    }
    if (!atomicCommit(out, overwrite, error)) return false;
    if (copied) *copied = digest;
    return true;
}

bool copyFile(const std::string& source, const std::string& target, bool overwrite) {
    return copyFileDigest(source, target, overwrite, nullptr, nullptr);
}

bool patchFile(const std::string& path, const FilePatch* patches, size_t count, std::string* error) {
    OpenFile f(openForUpdate(path, error));
    if (!f.isOpen()) return false;
    uint64_t size = 0;
    if (!sizeOfFile(f.file, size, error)) return false;
    for (size_t i = 0; i < count; ++i)
        if (patches[i].offset > size || patches[i].count > size - patches[i].offset)
            return fail(error, "file too small for the data written");
    for (size_t i = 0; i < count; ++i)
        if (!writeFileAt(f.file, patches[i].offset, patches[i].bytes, patches[i].count, error)) return false;
    if (!flushFile(f.file, error)) return false;
    const NativeFile handle = f.file;
    f.file = kNoFile;
    return closeFile(handle, error);
}

bool canOpenForWriting(const std::string& path, std::string* error) {
    OpenFile f(openForUpdate(path, error));
    return f.isOpen();
}

bool appendToFile(const std::string& path, const void* bytes, size_t count, std::string* error) {
    OpenFile f(openForAppending(path, error));
    if (!f.isOpen() || !writeFile(f.file, bytes, count, error)) return false;
    const NativeFile handle = f.file;
    f.file = kNoFile;
    return closeFile(handle, error);
}

bool backupByRename(const std::string& path) { return moveFileReplace(path, path + ".bak"); }

bool deleteFileIfExists(const std::string& path) { return fileExists(path) && deleteFile(path); }

uint64_t fileSize(const std::string& path) {
    const int64_t size = fileSizeOf(path);
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

uint32_t fileCrc32(const std::string& path) {
    FileDigest digest;
    if (!fileDigest(path, digest) || digest.size == 0) return 0xFFFFFFFFu;
    return digest.crc;
}

std::vector<std::string> listFolder(const std::string& folder, const std::string& pattern) {
    std::vector<DirEntry> entries;
    std::vector<std::string> paths;
    if (!listDirectory(folder, pattern, entries)) return paths;
    for (const DirEntry& e : entries)
        if (!e.isDirectory && !e.isHidden) paths.push_back(folder + e.name);
    return paths;
}
