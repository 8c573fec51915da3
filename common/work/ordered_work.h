// Work on items 0 to count - 1 on worker threads, the results handed to the
// calling thread one by one in item order, with only a few results in
// memory at any time: the shape of reading a folder's files, of compressing
// a pack's blocks and of decoding them. The one place that starts threads;
// the format layer below stays single-threaded, and so does whoever takes
// the results.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The threads for a request: requested itself, or every core the system
// reports when it is 0 (at least 1).
inline unsigned workerThreads(unsigned requested) {
    if (requested) return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? cores : 1;
}

// Runs work(i, result) for every item, on `threads` threads (on the calling
// thread alone when threads is 1), and take(i, result) on the calling thread
// in item order. At most threads + 2 results exist at once. A take that
// returns false ends the run: the items not yet begun are never worked on.
// Returns false when take ended the run. whileWaiting, when given, is called
// on the calling thread about every 20 ms while it waits for a result (a
// window keeps repainting).
template <typename Result>
bool runInOrder(size_t count, unsigned threads, const std::function<void(size_t, Result&)>& work,
                const std::function<bool(size_t, Result&)>& take, const std::function<void()>& whileWaiting = nullptr) {
    if (threads <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i) {
            Result result{};
            work(i, result);
            if (!take(i, result)) return false;
        }
        return true;
    }
    if (threads > count) threads = static_cast<unsigned>(count);

    struct Slot {
        Result result{};
        bool done = false;
    };
    // Item i lives in slot i % window from the moment a worker claims it
    // until the calling thread has taken it.
    const size_t window = threads + 2;
    std::vector<Slot> slots(window);
    std::mutex mutex;
    std::condition_variable claimable, finished;
    size_t nextToClaim = 0, nextToTake = 0;
    bool stop = false;

    auto worker = [&] {
        for (;;) {
            size_t index;
            {
                std::unique_lock<std::mutex> lock(mutex);
                claimable.wait(lock, [&] { return stop || nextToClaim >= count || nextToClaim < nextToTake + window; });
                if (stop || nextToClaim >= count) return;
                index = nextToClaim++;
            }
            Result result{};
            work(index, result);
            {
                std::lock_guard<std::mutex> lock(mutex);
                Slot& slot = slots[index % window];
                slot.result = std::move(result);
                slot.done = true;
            }
            finished.notify_all();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    try {
        for (unsigned k = 0; k < threads; ++k) pool.emplace_back(worker);
    } catch (const std::system_error&) {
        // The system refused a thread: go on with those that started.
    }
    if (pool.empty()) return runInOrder<Result>(count, 1, work, take, whileWaiting);

    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        Result result{};
        {
            std::unique_lock<std::mutex> lock(mutex);
            Slot& slot = slots[i % window];
            if (whileWaiting) {
                while (!finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return slot.done; })) {
                    lock.unlock();
                    whileWaiting();
                    lock.lock();
                }
            } else {
                finished.wait(lock, [&] { return slot.done; });
            }
            result = std::move(slot.result);
            slot = Slot();
        }
        ok = take(i, result);
        result = Result{};  // freed before the slot is handed on
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++nextToTake;
            if (!ok) stop = true;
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

// JDLZ compression of a run of payloads on worker threads, handed back one
// by one in their order on the calling thread, so the caller assembles the
// same bytes as a single-threaded loop would and does all its logging itself.
struct OrderedCompression {
    // Puts block `index`'s uncompressed bytes into payload (whose old
    // content is of no use). Runs on a worker thread, several at once, so it
    // may only read what stays unchanged during the run.
    std::function<void(size_t index, std::vector<uint8_t>& payload)> makePayload;
    // Receives block `index`'s JDLZ stream, in index order, on the calling
    // thread; length 0 when the payload could not be compressed. Returning
    // false ends the run.
    std::function<bool(size_t index, const uint8_t* stream, size_t length)> take;
    // Called on the calling thread now and then while it waits for a worker,
    // e.g. to let a window repaint. May be null.
    std::function<void()> whileWaiting;
};

// Compresses blocks 0 to count - 1 with `threads` threads (on the calling
// thread alone when threads is 1) through runInOrder, so at most threads + 2
// blocks are made, compressed or waiting to be taken at any time and memory
// stays within a few payloads. Returns false when take ended the run.
bool compressInOrder(size_t count, unsigned threads, const OrderedCompression& work);
