// Small file-system helpers over the platform layer. Each opens, uses and
// closes what it needs within the call and reports only through its result:
// a Status or Result whose Problem has the kind of failure as its code and
// the reason in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

// What readWholeFile finds before it reads, without opening anything (for
// callers that read only parts of a large file, the game database, or none
// of it): the file's size, or notFound (nothing at the path, or a link to
// nothing), notAFile (a folder, FIFO, device or the like) or tooLarge (more
// bytes than maxBytes). With tooLarge the value still holds the size, for a
// message that names it.
Result<uint64_t> examineFile(const std::string& path, uint64_t maxBytes);

// The whole regular file at path, at most maxBytes of it. The file's own size
// is the only allocation made up front, and a file that grows while it is
// read is still cut off at maxBytes; a FIFO or a device is refused without
// being opened, so nothing blocks and nothing is read without end. The
// Problem is examineFile's, or cannotOpen or cannotRead; as with the
// platform's file calls its text is the system's reason alone (empty for
// notFound, notAFile and tooLarge), for the caller's own sentence.
Result<std::vector<uint8_t>> readWholeFile(const std::string& path, uint64_t maxBytes = UINT64_MAX);

// The user's words for a failed read of path: "File not found: PATH", "Not a
// regular file: PATH", "File larger than N bytes: PATH", "Failed to open file
// (REASON): PATH", "Failed to read file (REASON): PATH"; empty for none.
std::string fileReadProblem(const Problem& read, const std::string& path, uint64_t maxBytes);
// "Failed to open file: PATH", the words of every reader for a file it could
// not take, whatever the reason: a reader that explains the reason adds it
// on a line of its own.
std::string failedToOpenText(const std::string& path);
// Reads count bytes at offset; false unless all of them were read.
bool readAt(const std::string& path, void* buffer, size_t count, uint64_t offset);

// Writes bytes to a new file through AtomicFile (common/atomic_file.h) and
// renames it over path. On any failure path keeps its old content, no
// temporary file is left, and the Problem says what went wrong.
Status writeFileReplacing(const std::string& path, const void* bytes, size_t count);

// Size and CRC-32 of a file's bytes: what an install record keeps of a file.
struct FileDigest {
    uint64_t size = 0;
    uint32_t crc = 0;
};
inline bool operator==(const FileDigest& a, const FileDigest& b) { return a.size == b.size && a.crc == b.crc; }
inline bool operator!=(const FileDigest& a, const FileDigest& b) { return !(a == b); }
Result<FileDigest> fileDigest(const std::string& path);
// The digest of an open file, read from its current position to its end.
Result<FileDigest> fileDigestOf(NativeFile file);

// Copies a regular file through a complete temporary copy beside the target
// (see common/atomic_file.h); with overwrite false an existing target makes
// it fail and stays untouched.
bool copyFile(const std::string& source, const std::string& target, bool overwrite);
// What a copy must find, as a plan saw it: the source the file that was
// checked (one name), the target the file that was checked, or nothing
// when kind is none (a file that appeared meanwhile is not replaced).
struct CopyChecks {
    const FileIdentity* source = nullptr;
    const FileIdentity* target = nullptr;
};
// copyFile that also tells why it failed (changedMeanwhile when a checked
// file was swapped) and gives the digest of the bytes copied.
Result<FileDigest> copyFileDigest(const std::string& source, const std::string& target, bool overwrite,
                                  const CopyChecks* checks = nullptr);

// Bytes to write at a position inside an existing file.
struct FilePatch {
    uint64_t offset;
    const void* bytes;
    size_t count;
};
// Writes the patches in order into the existing regular file, then flushes
// it. A patch reaching past the file's end is refused before anything is
// written: the file never grows.
// With expected, the file opened must be that file (else changedMeanwhile)
// and have no other name (else refused).
Status patchFile(const std::string& path, const FilePatch* patches, size_t count,
                 const FileIdentity* expected = nullptr);
// Whether the existing regular file can be opened for writing now (not
// read-only, not held by another program without sharing).
Status canOpenForWriting(const std::string& path);

Status appendToFile(const std::string& path, const void* bytes, size_t count);
// Renames path to path + ".bak", replacing an existing backup.
bool backupByRename(const std::string& path);
// CRC-32 of the whole file; 0xFFFFFFFF (-1) when it cannot be opened or is empty.
uint32_t fileCrc32(const std::string& path);
// Full paths (folder + name) of the files matching pattern, leaving out
// hidden entries and folders, in search order.
std::vector<std::string> listFolder(const std::string& folder, const std::string& pattern);
