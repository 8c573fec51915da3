// Worker threads compress; the calling thread takes the results in order.
#include "ordered_compression.h"

#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "jdlz.h"

namespace {

// A compressed block: the buffer is sized for the worst case, but only the
// bytes the compressor writes are ever touched.
struct Compressed {
    std::unique_ptr<uint8_t[]> stream;
    size_t length = 0;
    bool done = false;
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
    if (threads <= 1 || count <= 1) {
        std::vector<uint8_t> payload;
        for (size_t i = 0; i < count; ++i) {
            const Compressed block = compressBlock(work, i, payload);
            if (!work.take(i, block.stream.get(), block.length)) return false;
        }
        return true;
    }

    if (threads > count) threads = static_cast<unsigned>(count);
    // Block i lives in slot i % window from the moment a worker claims it
    // until the calling thread takes it.
    const size_t window = threads + 2;
    std::vector<Compressed> slots(window);
    std::mutex mutex;
    std::condition_variable claimable, finished;
    size_t nextToClaim = 0, nextToTake = 0;
    bool stop = false;

    auto worker = [&] {
        std::vector<uint8_t> payload;  // reused from block to block
        for (;;) {
            size_t index;
            {
                std::unique_lock<std::mutex> lock(mutex);
                claimable.wait(lock, [&] { return stop || nextToClaim >= count || nextToClaim < nextToTake + window; });
                if (stop || nextToClaim >= count) return;
                index = nextToClaim++;
            }
            Compressed block = compressBlock(work, index, payload);
            block.done = true;
            {
                std::lock_guard<std::mutex> lock(mutex);
                slots[index % window] = std::move(block);
            }
            finished.notify_one();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    try {
        for (unsigned k = 0; k < threads; ++k) pool.emplace_back(worker);
    } catch (const std::system_error&) {
        // The system refused a thread: go on with those that started.
    }
    if (pool.empty()) return compressInOrder(count, 1, work);

    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        Compressed block;
        {
            std::unique_lock<std::mutex> lock(mutex);
            Compressed& slot = slots[i % window];
            if (work.whileWaiting) {
                while (!finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return slot.done; })) {
                    lock.unlock();
                    work.whileWaiting();
                    lock.lock();
                }
            } else {
                finished.wait(lock, [&] { return slot.done; });
            }
            block = std::move(slot);
            slot = Compressed();
        }
        ok = work.take(i, block.stream.get(), block.length);
        block = Compressed();
        {
            // Only now may a worker start the block that reuses the slot.
            std::lock_guard<std::mutex> lock(mutex);
            ++nextToTake;
        }
        claimable.notify_all();
    }

    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    claimable.notify_all();
    for (std::thread& t : pool) t.join();
    return ok;
}
