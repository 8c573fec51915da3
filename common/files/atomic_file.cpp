#include "atomic_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>

#include "text.h"

namespace {

// How often a large file is handed to the disk while it is written.
constexpr uint64_t kWriteOutStep = uint64_t(8) << 20;

const char* const kTemporaryMark = ".~";
const char* const kTemporaryExtension = ".tmp";

// Longest file name (one path component) the file systems the tools meet
// accept: NAME_MAX on Linux and the BSDs, MAX_PATH's component limit on NTFS.
constexpr size_t kNameLimit = 255;
// Characters of the unique part: 36^8 names, short enough that a target
// name near the limit still gets a temporary name beside it.
constexpr size_t kUniqueLength = 8;

// Unique within the process by the counter, across processes and runs by
// the random seed; createExclusive still refuses any name that exists.
std::string uniquePart() {
    static std::atomic<unsigned> counter{0};
    static const unsigned long long seed = [] {
        std::random_device device;
        const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
        return (static_cast<unsigned long long>(device()) << 32) ^ static_cast<unsigned long long>(now);
    }();
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned long long value = seed * 0x9E3779B97F4A7C15ull + (counter++) * 0xD1B54A32D192ED03ull;
    std::string text;
    for (size_t i = 0; i < kUniqueLength; ++i) {
        text += digits[value % 36];
        value /= 36;
    }
    return text;
}

Problem refusal(ProblemCode code, const std::string& text, const std::string& target) {
    return fileProblem(code, text, target);
}

std::string folderPart(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The temporary name beside target: its own name, cut where the whole
// would pass the limit, then ".~", the unique part and ".tmp".
Result<std::string> temporaryNameFor(const std::string& target, const std::string& unique) {
    const size_t cut = target.find_last_of("/\\");
    const size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
    const size_t nameLength = target.size() - nameStart;
    if (nameLength > kNameLimit)
        return refusal(ProblemCode::cannotWrite,
                       "file name too long (" + std::to_string(nameLength) + " characters, at most " +
                           std::to_string(kNameLimit) + ")",
                       target);
    const std::string tail = kTemporaryMark + unique + kTemporaryExtension;
    const size_t keep = std::min(nameLength, kNameLimit - tail.size());
    return target.substr(0, nameStart + keep) + tail;
}

// Why an existing target must not be replaced, or "" when it may be: a
// rename would put a new file where a device, a FIFO or a link was (as root
// even /dev/null), or cut one name of a hard-linked file loose from the rest.
std::string refusalOf(const FileIdentity& found) {
    switch (found.kind) {
        case FileKind::none:
        case FileKind::regularFile:
            break;
        case FileKind::folder:
            return "is a folder";
        case FileKind::link:
            return "is a symbolic link; it is not replaced";
        case FileKind::other:
            return "is not a regular file (a device, FIFO or socket); it is not replaced";
    }
    if (found.kind == FileKind::regularFile && found.links > 1)
        return "is a file with " + std::to_string(found.links) + " names (hard links); it is not replaced";
    return std::string();
}

}  // namespace

AtomicFile::~AtomicFile() { atomicAbandon(*this); }

Status atomicCreate(const std::string& target, AtomicFile& out) {
    atomicAbandon(out);
    if (target.empty()) return refusal(ProblemCode::cannotWrite, "no file name", target);
    if (isDirectory(target)) return refusal(ProblemCode::notAFile, "is a folder", target);
    // A name too long for the file system is said as such, before the
    // system's shorter "File name too long" of the look at the target.
    if (Result<std::string> name = temporaryNameFor(target, std::string(kUniqueLength, '0')); !name)
        return name.problem;
    const Result<FileIdentity> found = identityOfPath(target);
    if (!found) return found.problem;
    const std::string reason = refusalOf(found.value);
    if (!reason.empty()) return refusal(ProblemCode::notAFile, reason, target);
    Problem failed = refusal(ProblemCode::cannotWrite, "cannot create file", target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const Result<std::string> temporary = temporaryNameFor(target, uniquePart());
        if (!temporary) return temporary.problem;
        const Result<NativeFile> file = createExclusive(temporary.value);
        if (file) {
            out.target = target;
            out.temporary = temporary.value;
            out.file = file.value;
            out.written = out.writingOut = 0;
            out.found = found.value;
            return Status();
        }
        failed = file.problem;
        failed.path = target;
        // Only a name that happens to exist is worth another try.
        if (!nameTaken(temporary.value)) break;
    }
    return failed;
}

Status atomicWrite(AtomicFile& file, const void* bytes, size_t count) {
    if (file.file == kNoFile) return refusal(ProblemCode::cannotWrite, "file not open", file.target);
    if (count == 0) return Status();
    if (Status written = writeFile(file.file, bytes, count); !written) {
        written.problem.path = file.target;
        atomicAbandon(file);
        return written;
    }
    // A large file goes out to the disk while the rest is still being
    // made, so the flush at the commit waits for the last part only (for a
    // texture pack that wait was a tenth of the whole compile).
    file.written += count;
    if (file.written - file.writingOut >= kWriteOutStep) {
        startWritingOut(file.file, file.writingOut, file.written - file.writingOut);
        file.writingOut = file.written;
    }
    return Status();
}

namespace {

// The name may have been swapped since it was checked: the same rules
// again, and an existing file must still be the one checked.
Status stillReplaceable(const AtomicFile& file) {
    const Result<FileIdentity> now = identityOfPath(file.target);
    if (!now) return now.problem;
    const std::string reason = refusalOf(now.value);
    if (!reason.empty()) return refusal(ProblemCode::notAFile, reason, file.target);
    if (file.found.kind != FileKind::none && now.value.kind != FileKind::none && !sameFile(now.value, file.found))
        return refusal(ProblemCode::changedMeanwhile,
                       "was replaced by another file while the new one was written; it is not replaced", file.target);
    return Status();
}

}  // namespace

Status atomicCommit(AtomicFile& file, bool replace) {
    if (file.file == kNoFile) return refusal(ProblemCode::cannotWrite, "file not open", file.target);
    Status flushed = flushFile(file.file);
    const NativeFile handle = file.file;
    file.file = kNoFile;
    const Status closed = closeFile(handle);
    if (!flushed || !closed) {
        Problem problem = flushed ? closed.problem : flushed.problem;
        problem.path = file.target;
        atomicAbandon(file);
        return problem;
    }
    if (replace) {
        if (Status checked = stillReplaceable(file); !checked) {
            atomicAbandon(file);
            return checked;
        }
    }
    // A target that was not there when it was checked is created, never
    // replaced: a file that appeared meanwhile (another program's) stays.
    const bool mayReplace = replace && file.found.kind != FileKind::none;
    if (Status renamed = renameFile(file.temporary, file.target, mayReplace); !renamed) {
        if (!mayReplace && replace && nameTaken(file.target))
            renamed = refusal(ProblemCode::changedMeanwhile,
                              "appeared while the new file was written; it is not replaced", file.target);
        renamed.problem.path = file.target;
        atomicAbandon(file);
        return renamed;
    }
    flushFolder(folderPart(file.target));
    file.temporary.clear();
    file.target.clear();
    file.found = FileIdentity();
    return Status();
}

void atomicAbandon(AtomicFile& file) {
    if (file.file != kNoFile) closeFile(file.file);
    file.file = kNoFile;
    // Not through deleteFileIfExists: cleaning up is not a step that may fail on
    // purpose, and the name is ours alone.
    if (!file.temporary.empty()) discardTemporaryFile(file.temporary);
    file.temporary.clear();
    file.target.clear();
}

bool isTemporaryFileName(const std::string& name) {
    const size_t mark = name.rfind(kTemporaryMark);
    const std::string extension = kTemporaryExtension;
    return mark != std::string::npos && name.size() >= extension.size() &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0 &&
           mark + 2 < name.size() - extension.size();
}
