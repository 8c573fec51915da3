/*
 * Reads, replaces, copies, patches and appends to files through platform handles, reporting
 * failure as a Problem or a plain false. OpenFile holds the handles, so an early return still
 * closes them. Replacing and copying write to an AtomicFile and commit it last, whereas patchFile
 * and appendToFile change the existing file directly. The read loops work in chunks and take a
 * read shorter than the chunk as the end of the file. File identities that a caller recorded
 * earlier are compared with the opened file or with what the AtomicFile found at the target.
 */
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
    // A failed open becomes kNoFile, so a caller that does not need the reason can skip the Result
    // and ask isOpen, as readAt does.
    explicit OpenFile(const Result<NativeFile>& opened) : file(opened ? opened.value : kNoFile) {}
    ~OpenFile() { closeFile(file); }
    // Closes now, with the system's late write error.
    Status close() {
        const NativeFile handle = file;
        // Cleared before closing, so the destructor does not close the same handle a second time,
        // even when this close reports an error.
        file = kNoFile;
        return closeFile(handle);
    }
    // A copy would close the handle its original still uses.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool isOpen() const { return file != kNoFile; }
};

// Small enough for an allocator's pooled sizes: a loop over many files
// reuses it instead of mapping and unmapping memory each time.
constexpr size_t kChunk = 64 * 1024;

// A Problem with path as the file it is about.
Problem about(Problem problem, const std::string& path) {
    problem.path = path;
    return problem;
}

}  // namespace

Result<uint64_t> examineFile(const std::string& path, uint64_t maxBytes) {
    // The limit is inclusive: with maxBytes 10, a file of 10 bytes passes and one of 11 is
    // tooLarge.
    if (!isRegularFile(path))
        return fileProblem(pathExists(path) || isDirectory(path) ? ProblemCode::notAFile : ProblemCode::notFound, "",
                           path);
    const uint64_t size = fileSize(path);
    if (size <= maxBytes) return size;
    // Built from the Problem first and given the size afterwards, so this failed Result still
    // carries a usable value.
    Result<uint64_t> tooLarge = fileProblem(ProblemCode::tooLarge, "", path);
    tooLarge.value = size;
    return tooLarge;
}

Result<std::vector<uint8_t>> readWholeFile(const std::string& path, uint64_t maxBytes) {
    // Told apart before opening: opening a FIFO would wait for a writer.
    const Result<uint64_t> examined = examineFile(path, maxBytes);
    if (!examined) return examined.problem;
    const Result<NativeFile> opened = openForReading(path);
    if (!opened) return fileProblem(ProblemCode::cannotOpen, opened.problem.text, path);
    OpenFile f(opened.value);
    // The size of what was opened, which may differ from what was examined.
    const Result<uint64_t> sized = openFileSize(f.file);
    if (!sized) return fileProblem(ProblemCode::cannotRead, sized.problem.text, path);
    const uint64_t size = sized.value;
    // Repeats examineFile's limit on the opened file, before memory is reserved for it.
    if (size > maxBytes) return fileProblem(ProblemCode::tooLarge, "", path);
    std::vector<uint8_t> bytes;
    // The test keeps the cast from cutting the size short where size_t is narrower than 64 bits;
    // such a file simply grows the vector as it is read.
    if (size < SIZE_MAX) bytes.reserve(static_cast<size_t>(size));
    // One byte more than the file needs, so a small file ends in a single read: 10 bytes are read
    // into a chunk of 11, and the short count stops the loop without a second call.
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(kChunk, size + 1)));
    for (;;) {
        const Result<size_t> read = readFile(f.file, chunk.data(), chunk.size());
        if (!read) return fileProblem(ProblemCode::cannotRead, read.problem.text, path);
        const size_t got = read.value;
        if (got == 0) break;
        // Tested before the insert, so bytes never holds more than maxBytes even if the file has
        // grown since its size was taken.
        if (bytes.size() + got > maxBytes) return fileProblem(ProblemCode::tooLarge, "", path);
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + got);
        if (got < chunk.size()) break;
    }
    return bytes;
}

// Only cannotOpen and cannotRead leave the switch to have the system's reason added in brackets.
// tooLarge names the limit passed in, so maxBytes must be the one the read was made with.
std::string fileReadProblem(const Problem& read, const std::string& path, uint64_t maxBytes) {
    switch (read.code) {
        case ProblemCode::cannotOpen:
        case ProblemCode::cannotRead:
            break;
        case ProblemCode::tooLarge:
            return "File larger than " + std::to_string(maxBytes) + " bytes: " + path;
        case ProblemCode::none:
            return std::string();
        default:
            return std::string(problemWording(read.code)) + ": " + path;
    }
    const std::string reason = read.text.empty() ? std::string() : " (" + read.text + ")";
    return problemWording(read.code) + reason + ": " + path;
}

std::string failedToOpenText(const std::string& path) {
    return std::string(problemWording(ProblemCode::cannotOpen)) + ": " + path;
}

bool readAt(const std::string& path, void* buffer, size_t count, uint64_t offset) {
    OpenFile f(openForReading(path));
    return f.isOpen() && readFileAt(f.file, offset, buffer, count).ok();
}

// A return before the commit leaves the temporary file to the AtomicFile's destructor, which
// removes it.
Status writeFileReplacing(const std::string& path, const void* bytes, size_t count) {
    AtomicFile out;
    if (Status created = atomicCreate(path, out); !created) return created;
    if (Status written = atomicWrite(out, bytes, count); !written) return written;
    return atomicCommit(out, true);
}

// The CRC is carried from chunk to chunk, so the result does not depend on where the chunks divide
// the data. A file of exactly 131072 bytes takes three reads, 65536, 65536 and 0, because only a
// short read ends the loop. The handle stays open and belongs to the caller.
Result<FileDigest> fileDigestOf(NativeFile file) {
    FileDigest digest;
    std::vector<uint8_t> chunk(kChunk);
    for (;;) {
        const Result<size_t> got = readFile(file, chunk.data(), chunk.size());
        if (!got) return got.problem;
        digest.crc = crc32Continue(digest.crc, chunk.data(), got.value);
        digest.size += got.value;
        if (got.value < chunk.size()) return digest;
    }
}

Result<FileDigest> fileDigest(const std::string& path) {
    const Result<NativeFile> opened = openForReading(path);
    if (!opened) return about(opened.problem, path);
    OpenFile f(opened.value);
    Result<FileDigest> digest = fileDigestOf(f.file);
    if (!digest) digest.problem.path = path;
    return digest;
}

namespace {

// The copy is made from the file that was checked, not from whatever the
// name leads to by now.
Status sameAsChecked(NativeFile from, const std::string& source, const FileIdentity& checked) {
    const Result<FileIdentity> opened = identityOfFile(from);
    if (!opened) return about(opened.problem, source);
    if (!sameFile(opened.value, checked) || opened.value.links != 1)
        return fileProblem(ProblemCode::changedMeanwhile,
                           source + " was replaced after it was checked; it is not copied", source);
    return Status();
}

// What stands at the target must be what the plan saw: a file that
// appeared meanwhile, or another file swapped in, is not replaced.
Status targetAsPlanned(const AtomicFile& out, const std::string& target, const FileIdentity& planned) {
    if (planned.kind == FileKind::none && out.found.kind != FileKind::none)
        return fileProblem(ProblemCode::changedMeanwhile, target + " appeared after it was checked; it is not replaced",
                           target);
    if (planned.kind != FileKind::none && !sameFile(out.found, planned))
        return fileProblem(ProblemCode::changedMeanwhile,
                           target + " was replaced after it was checked; it is not replaced", target);
    return Status();
}

}  // namespace

// The source is opened and checked before anything is created at the target's side. The digest is
// taken from the same chunks that are written, so it describes the bytes copied even if the source
// changes later.
Result<FileDigest> copyFileDigest(const std::string& source, const std::string& target, bool overwrite,
                                  const CopyChecks* checks) {
    if (ioStepFails(IoStep::copy)) return fileProblem(ProblemCode::cannotWrite, "injected fault", target);
    const Result<NativeFile> opened = openForReading(source);
    if (!opened) return about(opened.problem, source);
    OpenFile from(opened.value);
    if (checks && checks->source)
        if (Status same = sameAsChecked(from.file, source, *checks->source); !same) return same.problem;
    // Refuses early, before a temporary file exists. The commit is given overwrite as well, which
    // covers a target that appears while the copy runs.
    if (!overwrite && nameTaken(target)) return fileProblem(ProblemCode::cannotWrite, "file exists", target);
    AtomicFile out;
    if (Status created = atomicCreate(target, out); !created) return created.problem;
    // Has to follow atomicCreate, which records in out.found what stands at the target. A mismatch
    // returns with out uncommitted, so its temporary file goes and the target stays.
    if (checks && checks->target)
        if (Status planned = targetAsPlanned(out, target, *checks->target); !planned) return planned.problem;
    FileDigest digest;
    std::vector<uint8_t> chunk(kChunk);
    for (;;) {
        const Result<size_t> got = readFile(from.file, chunk.data(), chunk.size());
        if (!got) return about(got.problem, source);
        if (Status written = atomicWrite(out, chunk.data(), got.value); !written) return written.problem;
        digest.crc = crc32Continue(digest.crc, chunk.data(), got.value);
        digest.size += got.value;
        if (got.value < chunk.size()) break;
    }
    // Reached only after the whole source has been read and written; a failed read returns earlier
    // and never replaces the target with a partial copy.
    if (Status committed = atomicCommit(out, overwrite); !committed) return committed.problem;
    return digest;
}

bool copyFile(const std::string& source, const std::string& target, bool overwrite) {
    return copyFileDigest(source, target, overwrite).ok();
}

// Works in passes: identity, then the range of every patch, then the writes, so a bad patch at the
// end of the list stops the first one from being written too. Patches go in order, and where two
// overlap the later one wins.
Status patchFile(const std::string& path, const FilePatch* patches, size_t count, const FileIdentity* expected) {
    const Result<NativeFile> opened = openForUpdate(path);
    if (!opened) return about(opened.problem, path);
    OpenFile f(opened.value);
    if (expected) {
        // Written only through the file that was checked, and only while
        // it has no other name that the write would change too.
        const Result<FileIdentity> found = identityOfFile(f.file);
        if (!found) return about(found.problem, path);
        if (!sameFile(found.value, *expected))
            return fileProblem(ProblemCode::changedMeanwhile, "the file was replaced after it was checked", path);
        if (found.value.links != 1)
            return fileProblem(ProblemCode::refused,
                               "the file has " + std::to_string(found.value.links) +
                                   " names (hard links): writing it would change the file under its other names too",
                               path);
    }
    const Result<uint64_t> size = openFileSize(f.file);
    if (!size) return about(size.problem, path);
    for (size_t i = 0; i < count; ++i)
        if (patches[i].offset > size.value || patches[i].count > size.value - patches[i].offset)
            return fileProblem(ProblemCode::damaged, "file too small for the data written", path);
    for (size_t i = 0; i < count; ++i)
        if (Status written = writeFileAt(f.file, patches[i].offset, patches[i].bytes, patches[i].count); !written)
            return about(written.problem, path);
    if (Status flushed = flushFile(f.file); !flushed) return about(flushed.problem, path);
    // Closed by hand because the destructor would drop an error that only shows up on closing.
    if (Status closed = f.close(); !closed) return about(closed.problem, path);
    return Status();
}

// The handle is closed again on return, so the answer holds for this moment only and reserves
// nothing.
Status canOpenForWriting(const std::string& path) {
    const Result<NativeFile> opened = openForUpdate(path);
    if (!opened) return about(opened.problem, path);
    OpenFile f(opened.value);
    return Status();
}

// Unlike patchFile it does not flush to the disk, but it does report an error that appears on
// closing.
Status appendToFile(const std::string& path, const void* bytes, size_t count) {
    const Result<NativeFile> opened = openForAppending(path);
    if (!opened) return about(opened.problem, path);
    OpenFile f(opened.value);
    if (Status written = writeFile(f.file, bytes, count); !written) return about(written.problem, path);
    if (Status closed = f.close(); !closed) return about(closed.problem, path);
    return Status();
}

bool backupByRename(const std::string& path) { return moveFileReplace(path, path + ".bak"); }

uint32_t fileCrc32(const std::string& path) {
    // The return value does not tell a failed read from an empty file; fileDigest does.
    const Result<FileDigest> digest = fileDigest(path);
    if (!digest || digest.value.size == 0) return 0xFFFFFFFFu;
    return digest.value.crc;
}

// The folder and the name are joined as they are, so folder must already end in a separator. A
// folder that cannot be listed gives an empty list, the same as one without matches.
std::vector<std::string> listFolder(const std::string& folder, const std::string& pattern) {
    std::vector<DirEntry> entries;
    std::vector<std::string> paths;
    if (!listDirectory(folder, pattern, entries)) return paths;
    for (const DirEntry& e : entries)
        if (!e.isDirectory && !e.isHidden) paths.push_back(folder + e.name);
    return paths;
}
