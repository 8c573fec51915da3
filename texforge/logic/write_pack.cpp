#include "write_pack.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include "atomic_file.h"
#include "byte_io.h"
#include "file_ops.h"
#include "jdlz.h"
#include "ordered_work.h"
#include "pack_writer.h"
#include "platform.h"
#include "text.h"

namespace {

using Append = std::function<bool(const uint8_t* bytes, size_t count)>;
using Patch = std::function<bool(size_t offset, const uint8_t* bytes, size_t count)>;

// Why a pack could not be written, in the words a user acts on: the two
// usual mistakes are told apart before the file layer's own reason.
std::string writeFailureReason(const std::string& path, const std::string& fileLayerError) {
    if (isDirectory(path)) return "it is a folder";
    const size_t separator = path.find_last_of(std::string("/") + kPathSeparator);
    const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    if (!folder.empty() && !isDirectory(folder)) return "folder missing: " + printableText(folder);
    return fileLayerError.empty() ? std::string("write failed") : fileLayerError;
}

Problem sayProblem(const RunHooks& run, ProblemCode code, const std::string& text) {
    const Problem problem{Severity::error, code, text, ""};
    run.say(problem);
    return problem;
}

// The first entry whose pixel data does not fit a block, said.
Status checkSizes(const TexturePack& pack, const RunHooks& run) {
    for (const TextureEntry& e : pack.entries) {
        const size_t payloadSize = static_cast<size_t>(e.pixelDataSize) + kTextureInfoSize;
        if (e.pixelData.size() != e.pixelDataSize ||
            payloadSize > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            return sayProblem(run, ProblemCode::tooLarge, "Invalid size: " + printableText(storedName(e.textureInfo)));
    }
    return {};
}

// Lays the placed entries out in file order through append, each block as
// soon as it and the blocks before it are compressed, then patches in the
// block index and the root size. A failed append or patch comes back as a
// cannotWrite Problem without text, for the caller to word with the file
// layer's reason; a stop as cancelled, unsaid; anything else is said here.
Status writeEntries(const TexturePack& pack, const RunHooks& run, const Append& append, const Patch& patch) {
    const Problem writeFailed{Severity::error, ProblemCode::cannotWrite, "", ""};
    std::vector<uint32_t> hashes;
    hashes.reserve(pack.entries.size());
    for (const TextureEntry& e : pack.entries) hashes.push_back(e.textureInfo.nameHash);
    PackWriter writer(hashes);
    if (!append(writer.head().data(), writer.head().size())) return writeFailed;

    // Worker threads compress the blocks; this thread lays them out in block
    // order, so the file is the same whatever the number of threads.
    Status status;
    OrderedCompression work;
    work.makePayload = [&pack](size_t index, std::vector<uint8_t>& payload) {
        const TextureEntry& e = pack.entries[index];
        makeBlockPayload(e.pixelData.data(), e.pixelDataSize, e.textureInfo, payload);
    };
    work.take = [&](size_t index, const uint8_t* stream, size_t streamLength) {
        if (run.stopNow()) {
            status = problemOf(ProblemCode::cancelled);
            return false;  // the temporary file goes; the old pack stays
        }
        const TextureEntry& e = pack.entries[index];
        const auto header = writer.addBlock(static_cast<size_t>(e.pixelDataSize) + kTextureInfoSize, streamLength);
        if (!header) {
            // Every position in the file is a u32.
            status = header.problem.code == ProblemCode::tooLarge
                         ? sayProblem(run, ProblemCode::tooLarge, "Textures too large for one pack.")
                         : sayProblem(run, ProblemCode::damaged,
                                      "Failed to compress texture: " + printableText(storedName(e.textureInfo)));
            return false;
        }
        if (!append(header.value.data(), header.value.size()) || !append(stream, streamLength)) {
            status = writeFailed;
            return false;
        }
        if (run.progress) run.progress(writer.records().size(), pack.entries.size());
        return true;
    };
    work.whileWaiting = run.whileWaiting;
    if (!compressInOrder(pack.entries.size(), workerThreads(run.threads), work)) return status;

    const Result<std::vector<PackPatch>> patches = writer.closing();
    if (!patches) return sayProblem(run, patches.problem.code, patches.problem.text);
    for (const PackPatch& p : patches.value)
        if (!patch(p.offset, p.bytes.data(), p.bytes.size())) return writeFailed;
    return {};
}

}  // namespace

void placeEntries(TexturePack& pack) {
    // Equal hashes keep the order they were added in, so a run over the same
    // folder always gives the same file.
    std::stable_sort(pack.entries.begin(), pack.entries.end(), [](const TextureEntry& a, const TextureEntry& b) {
        return beforeInBlockOrder(a.textureInfo, b.textureInfo);
    });
    uint32_t offset = 0;
    for (TextureEntry& e : pack.entries) offset = placeTextureImage(e.textureInfo, offset);
}

Result<uint64_t> savePack(TexturePack& pack, const std::string& outputPath, const RunHooks& run) {
    placeEntries(pack);
    run.say(Severity::note, "Saving: " + printableText(outputPath));
    if (pack.entries.empty()) return sayProblem(run, ProblemCode::refused, "0 textures to save.");
    const Status sizes = checkSizes(pack, run);
    if (!sizes) return sizes.problem;
    // Each block goes into the temporary file as soon as it and the blocks
    // before it are compressed, so writing overlaps compressing and the
    // compressed pack is never held in memory as a whole.
    AtomicFile out;
    Status step;  // the last file step, whose problem words a failed write
    uint64_t length = 0;
    auto wrote = [&step](Status status) {
        step = std::move(status);
        return step.ok();
    };
    Status written = Status(problemOf(ProblemCode::cannotWrite));
    if (wrote(atomicCreate(outputPath, out)))
        written = writeEntries(
            pack, run,
            [&](const uint8_t* bytes, size_t count) {
                length += count;
                return wrote(atomicWrite(out, bytes, count));
            },
            [&](size_t offset, const uint8_t* bytes, size_t count) {
                return wrote(writeFileAt(out.file, offset, bytes, count));
            });
    // A fault writeEntries said itself, or a stop, ends the save here; the
    // file layer's faults are said with the reason below.
    if (!written && written.problem.code != ProblemCode::cannotWrite) return written.problem;
    if (!written || !wrote(atomicCommit(out, true)))
        return sayProblem(run, ProblemCode::cannotWrite,
                          "Failed to write file (" + writeFailureReason(outputPath, step.problem.text) +
                              "): " + printableText(outputPath));
    run.say(Severity::note, "Done.");
    return length;
}

Result<std::vector<uint8_t>> packBytes(TexturePack& pack, const RunHooks& run) {
    placeEntries(pack);
    const Status sizes = checkSizes(pack, run);
    if (!sizes) return sizes.problem;
    std::vector<uint8_t> file;
    // Each block can take up to its worst case; reserving that much costs
    // address space only, and spares the copies of a growing buffer.
    size_t reserved = kHeaderChunkPosition + 32 * pack.entries.size() + kHeaderChunkBase + kBlockAlignment;
    for (const TextureEntry& e : pack.entries)
        reserved +=
            kBlockHeaderSize + JdlzCodec::maxCompressedSize(static_cast<size_t>(e.pixelDataSize) + kTextureInfoSize);
    file.reserve(reserved);
    const Status written = writeEntries(
        pack, run,
        [&file](const uint8_t* bytes, size_t count) {
            appendBytes(file, bytes, count);
            return true;
        },
        [&file](size_t offset, const uint8_t* bytes, size_t count) {
            std::memcpy(file.data() + offset, bytes, count);
            return true;
        });
    if (!written) return written.problem;
    return file;
}
