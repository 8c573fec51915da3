// Worker threads compress; the calling thread takes the results in order.
#include "ordered_compression.h"

#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "jdlz.h"
#include "ordered_work.h"

namespace {

struct Compressed {
    std::unique_ptr<uint8_t[]> stream;  // sized for the worst case; only `length` bytes are written
    size_t length = 0;
};

// Payload buffers handed from block to block: a fresh megabyte costs its
// page faults every time, a reused one nothing. At most one per thread.
class SpareBuffers {
public:
    std::vector<uint8_t> get() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (buffers_.empty()) return {};
        std::vector<uint8_t> buffer = std::move(buffers_.back());
        buffers_.pop_back();
        return buffer;
    }
    void put(std::vector<uint8_t> buffer) {
        std::lock_guard<std::mutex> lock(mutex_);
        buffers_.push_back(std::move(buffer));
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> buffers_;
};

Compressed compressBlock(const OrderedCompression& work, size_t index, std::vector<uint8_t>& payload) {
    Compressed result;
    work.makePayload(index, payload);
    if (payload.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return result;
    if (work.compress) {
        result.length = work.compress(index, payload, result.stream);
        return result;
    }
    result.stream.reset(new uint8_t[JdlzCodec::maxCompressedSize(payload.size())]);
    result.length =
        JdlzCodec::compress(payload.data(), static_cast<int32_t>(payload.size()), result.stream.get());
    return result;
}

}  // namespace

unsigned compressionThreads(unsigned requested) {
    if (requested) return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? cores : 1;
}

bool compressInOrder(size_t count, unsigned threads, const OrderedCompression& work) {
    SpareBuffers spare;
    return runInOrder<Compressed>(
        count, threads,
        [&](size_t index, Compressed& block) {
            std::vector<uint8_t> payload = spare.get();
            block = compressBlock(work, index, payload);
            spare.put(std::move(payload));
        },
        [&](size_t index, Compressed& block) { return work.take(index, block.stream.get(), block.length); },
        work.whileWaiting);
}
