/*
 * Runs the pack reader's block decoding on workers through runInOrder and judges each result on
 * the calling thread. Workers read the shared file and contents and each write to their own
 * DecodedBlock. The reported fault, the caller's take and the running data offset are touched on
 * the calling thread alone, so they need no lock.
 */
#include "pack_threads.h"

#include "ordered_work.h"

namespace {

// A block decoded on a worker thread, or why it was not.
struct DecodedBlock {
    PackTexture texture;
    PackFault fault;
    bool ok = false;
};

void decodeBlock(const std::vector<uint8_t>& file, const PackContents& contents, size_t index, DecodedBlock& block) {
    block.ok = decodePackTexture(file, contents, index, block.texture, block.fault);
}

}  // namespace

bool decodePackTexturesThreaded(const std::vector<uint8_t>& file, const PackContents& contents, unsigned threads,
                                const std::function<bool(size_t index, PackTexture& texture)>& take, PackFault& fault) {
    // Cleared first, so a false return with fault still at its default means take ended the run,
    // not a bad block.
    fault = PackFault();
    bool faulty = false;
    const bool taken = runInOrder<DecodedBlock>(
        contents.records.size(), workerThreads(threads),
        [&](size_t index, DecodedBlock& block) { decodeBlock(file, contents, index, block); },
        [&](size_t index, DecodedBlock& block) {
            if (block.ok) return take(index, block.texture);
            fault = block.fault;
            faulty = true;
            return false;
        });
    return taken && !faulty;
}

bool verifyTexturePackThreaded(const std::vector<uint8_t>& file, PackFault& fault, unsigned threads) {
    PackContents contents;
    if (!readTexturePack(file, contents, fault)) return false;
    if (!verifyPackLayout(file, contents, fault)) return false;
    // Carried across the checks of all blocks, which works because they run one after another in
    // index order.
    uint32_t dataOffset = 0;
    return runInOrder<DecodedBlock>(
        contents.records.size(), workerThreads(threads),
        [&](size_t index, DecodedBlock& block) { decodeBlock(file, contents, index, block); },
        [&](size_t i, DecodedBlock& block) {
            return verifyDecodedBlock(file, contents, i, block.ok, block.texture, block.fault, dataOffset, fault);
        });
}
