// Worker threads compress; the calling thread takes the results in order.
#include "ordered_work.h"

#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "jdlz.h"

namespace {

// A buffer of at least `capacity` bytes; only the bytes written are touched.
struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
};

struct Compressed {
    Buffer stream;
    size_t length = 0;
};

// Buffers handed from block to block: a fresh megabyte costs its page
// faults every time it is written, a reused one nothing. There are never
// more of them than blocks in flight.
template <typename T>
class Spares {
public:
    T get() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spares_.empty()) return T();
        T spare = std::move(spares_.back());
        spares_.pop_back();
        return spare;
    }
    void put(T spare) {
        std::lock_guard<std::mutex> lock(mutex_);
        spares_.push_back(std::move(spare));
    }

private:
    std::mutex mutex_;
    std::vector<T> spares_;
};

}  // namespace

bool compressInOrder(size_t count, unsigned threads, const OrderedCompression& work) {
    Spares<std::vector<uint8_t>> payloads;
    Spares<Buffer> streams;
    return runInOrder<Compressed>(
        count, threads,
        [&](size_t index, Compressed& block) {
            std::vector<uint8_t> payload = payloads.get();
            work.makePayload(index, payload);
            if (payload.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
                block.stream = streams.get();
                const size_t needed = JdlzCodec::maxCompressedSize(payload.size());
                if (block.stream.capacity < needed)
                    block.stream = Buffer{std::unique_ptr<uint8_t[]>(new uint8_t[needed]), needed};
                block.length =
                    JdlzCodec::compress(payload.data(), static_cast<int32_t>(payload.size()), block.stream.bytes.get());
            }
            payloads.put(std::move(payload));
        },
        [&](size_t index, Compressed& block) {
            const bool go = work.take(index, block.stream.bytes.get(), block.length);
            if (block.stream.bytes) streams.put(std::move(block.stream));
            return go;
        },
        work.whileWaiting);
}
