// The background threads of the early compression.
#include "early_compression.h"

#include <limits>
#include <system_error>

#include "ordered_compression.h"
#include "texture_pack.h"

namespace {

void compressBeginning(const EarlyCompression::Job& job) {
    EarlyBlock& block = *job.block;
    block.stream.reset(new uint8_t[JdlzCodec::maxCompressedSize(job.payloadLength)]);
    block.started = JdlzCodec::compressBeginning(job.pixels, job.pixelBytes, static_cast<int32_t>(job.payloadLength),
                                                 block.stream.get(), block.point);
    if (!block.started) block.stream.reset();
}

}  // namespace

EarlyCompression::EarlyCompression(unsigned threadCount) {
    auto worker = [this] {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return closing || !queue.empty(); });
                if (queue.empty()) return;  // closing, and nothing left
                job = queue.front();
                queue.pop_front();
            }
            compressBeginning(job);
        }
    };
    try {
        for (unsigned k = 0; k < threadCount; ++k) threads.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads, or none: add() then does the work itself.
    }
}

EarlyCompression::~EarlyCompression() { finish(); }

void EarlyCompression::add(const Job& job) {
    if (threads.empty()) {
        compressBeginning(job);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(job);
    }
    wake.notify_one();
}

void EarlyCompression::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
    threads.clear();
}

void TexturePack::compressEarly(TextureEntry& entry) {
    const unsigned threads = compressionThreads(compressThreads);
    if (threads <= 1) return;  // one thread: everything in save, in turn
    const uint64_t payloadLength = uint64_t(entry.pixelDataSize) + kTextureInfoSize;
    if (entry.pixelData.size() != entry.pixelDataSize ||
        payloadLength > uint64_t(std::numeric_limits<int32_t>::max()))
        return;  // save reports it
    if (!earlyCompression) earlyCompression = std::make_shared<EarlyCompression>(threads);
    if (earlyCompression->begunBytes + entry.pixelDataSize > EarlyCompression::kBudget) return;
    earlyCompression->begunBytes += entry.pixelDataSize;
    entry.early = std::make_shared<EarlyBlock>();
    EarlyCompression::Job job;
    job.pixels = entry.pixelData.data();
    job.pixelBytes = entry.pixelDataSize;
    job.payloadLength = static_cast<uint32_t>(payloadLength);
    job.block = entry.early;
    earlyCompression->add(job);
}
