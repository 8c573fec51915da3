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

FileRead examineFile(const std::string& path, uint64_t maxBytes) {
    FileRead result;
    if (!isRegularFile(path)) {
        result.status = pathExists(path) || isDirectory(path) ? ReadStatus::notAFile : ReadStatus::missing;
        return result;
    }
    result.size = fileSize(path);
    if (result.size > maxBytes) result.status = ReadStatus::tooLarge;
    return result;
}

FileRead readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes) {
    bytes.clear();
    FileRead result;
    auto failed = [&](ReadStatus status, const std::string& reason) {
        bytes.clear();
        bytes.shrink_to_fit();
        result.status = status;
        result.reason = reason;
        return result;
    };
    // Told apart before opening: opening a FIFO would wait for a writer.
    result = examineFile(path, maxBytes);
    if (!result.ok()) return result;
    std::string error;
    OpenFile f(openForReading(path, &error));
    if (!f.isOpen()) return failed(ReadStatus::openFailed, error);
    // The size of what was opened, which may differ from what was examined.
    uint64_t size = 0;
    if (!openFileSize(f.file, size, &error)) return failed(ReadStatus::readFailed, error);
    result.size = size;
    if (size > maxBytes) return failed(ReadStatus::tooLarge, "");
    if (size < SIZE_MAX) bytes.reserve(static_cast<size_t>(size));
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(kChunk, size + 1)));
    for (;;) {
        size_t got = 0;
        if (!readFile(f.file, chunk.data(), chunk.size(), got, &error)) return failed(ReadStatus::readFailed, error);
        if (got == 0) break;
        if (bytes.size() + got > maxBytes) return failed(ReadStatus::tooLarge, "");
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
        if (got < chunk.size()) break;
    }
    return result;
}

std::string fileReadProblem(const FileRead& read, const std::string& path, uint64_t maxBytes) {
    switch (read.status) {
        case ReadStatus::ok:
            return std::string();
        case ReadStatus::missing:
            return "File not found: " + path;
        case ReadStatus::notAFile:
            return "Not a regular file: " + path;
        case ReadStatus::tooLarge:
            return "File larger than " + std::to_string(maxBytes) + " bytes: " + path;
        case ReadStatus::openFailed:
        case ReadStatus::readFailed:
            break;
    }
    const std::string reason = read.reason.empty() ? std::string() : " (" + read.reason + ")";
    return std::string(read.status == ReadStatus::openFailed ? "Failed to open file" : "Failed to read file") + reason +
           ": " + path;
}

bool readAt(const std::string& path, void* buffer, size_t count, uint64_t offset) {
    OpenFile f(openForReading(path, nullptr));
    return f.isOpen() && readFileAt(f.file, offset, buffer, count, nullptr);
}

bool writeFileReplacing(const std::string& path, const void* bytes, size_t count, std::string* error) {
    AtomicFile out;
    return atomicCreate(path, out, error) && atomicWrite(out, bytes, count, error) && atomicCommit(out, true, error);
}

bool fileDigestOf(NativeFile file, FileDigest& digest, std::string* error) {
    digest = FileDigest();
    std::vector<uint8_t> chunk(kChunk);
    for (;;) {
        size_t got = 0;
        if (!readFile(file, chunk.data(), chunk.size(), got, error)) return false;
        digest.crc = crc32Continue(digest.crc, chunk.data(), got);
        digest.size += got;
        if (got < chunk.size()) return true;
    }
}

bool fileDigest(const std::string& path, FileDigest& digest, std::string* error) {
    digest = FileDigest();
    OpenFile f(openForReading(path, error));
    return f.isOpen() && fileDigestOf(f.file, digest, error);
}

bool copyFileDigest(const std::string& source, const std::string& target, bool overwrite, FileDigest* copied,
                    std::string* error, const CopyChecks* checks) {
    if (ioStepFails(IoStep::copy)) return fail(error, "injected fault");
    OpenFile from(openForReading(source, error));
    if (!from.isOpen()) return false;
    if (checks && checks->source) {
        // The copy is made from the file that was checked, not from
        // whatever the name leads to by now.
        FileIdentity opened;
        if (!identityOfFile(from.file, opened, error)) return false;
        if (!sameFile(opened, *checks->source) || opened.links != 1)
            return fail(error, source + " was replaced after it was checked; it is not copied");
    }
    if (!overwrite && nameTaken(target)) return fail(error, "file exists");
    AtomicFile out;
    if (!atomicCreate(target, out, error)) return false;
    if (checks && checks->target) {
        // What stands at the target must be what the plan saw: a file that
        // appeared meanwhile, or another file swapped in, is not replaced.
        const FileIdentity& planned = *checks->target;
        if (planned.kind == FileKind::none && out.found.kind != FileKind::none)
            return fail(error, target + " appeared after it was checked; it is not replaced");
        if (planned.kind != FileKind::none && !sameFile(out.found, planned))
            return fail(error, target + " was replaced after it was checked; it is not replaced");
    }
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

bool patchFile(const std::string& path, const FilePatch* patches, size_t count, std::string* error,
               const FileIdentity* expected) {
    OpenFile f(openForUpdate(path, error));
    if (!f.isOpen()) return false;
    if (expected) {
        // Written only through the file that was checked, and only while
        // it has no other name that the write would change too.
        FileIdentity opened;
        if (!identityOfFile(f.file, opened, error)) return false;
        if (!sameFile(opened, *expected)) return fail(error, "the file was replaced after it was checked");
        if (opened.links != 1)
            return fail(error, "the file has " + std::to_string(opened.links) +
                                   " names (hard links): writing it would change the file under its other names too");
    }
    uint64_t size = 0;
    if (!openFileSize(f.file, size, error)) return false;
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
