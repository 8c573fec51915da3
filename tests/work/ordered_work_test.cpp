// Compression on worker threads: results in order on the calling thread,
// a bounded number of blocks in flight, an early stop, repaint calls.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "jdlz.h"
#include "ordered_work.h"

namespace {

// Depends on the index alone, so take can rebuild what a worker made. Sizes run from 100 to 3099
// bytes: index 1 gives 100 + 7919 % 3000 = 2019. Its bytes come in runs of two, 0 0 4 4 8 8, which
// leaves repeats to compress.
std::vector<uint8_t> payloadFor(size_t index) {
    std::vector<uint8_t> p(100 + (index * 7919) % 3000);
    for (size_t k = 0; k < p.size(); ++k) p[k] = static_cast<uint8_t>((k / (1 + index % 5)) * (index + 3));
    return p;
}

// Shared by the workers and the calling thread: the vectors change under the mutex, the counters
// are atomic.
struct Recorder {
    std::mutex mutex;
    std::vector<size_t> taken;
    std::vector<std::thread::id> makers, takers;
    std::atomic<int> made{0}, inFlight{0}, mostInFlight{0}, waits{0};
};

// The callbacks hold the recorder by reference, so it must outlive the run. SIZE_MAX, the default
// for both limits, means no early stop and no slow block.
OrderedCompression workFor(Recorder& r, size_t stopAfter = SIZE_MAX, size_t slowBlock = SIZE_MAX) {
    OrderedCompression work;
    work.makePayload = [&r, slowBlock](size_t index, std::vector<uint8_t>& payload) {
        const int now = ++r.inFlight;
        // Raises the maximum without a lock. A failed exchange reloads most, and the loop ends
        // once now is no longer greater.
        for (int most = r.mostInFlight; now > most && !r.mostInFlight.compare_exchange_weak(most, now);) {
        }
        ++r.made;
        // Sleeps before the lock is taken, so the other workers can go on recording.
        if (index == slowBlock) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        payload = payloadFor(index);
        std::lock_guard<std::mutex> lock(r.mutex);
        r.makers.push_back(std::this_thread::get_id());
    };
    work.take = [&r, stopAfter](size_t index, const uint8_t* stream, size_t length) {
        // A block counts as in flight from the start of makePayload until it is taken here.
        --r.inFlight;
        const std::vector<uint8_t> expected = payloadFor(index);
        std::vector<uint8_t> decoded(expected.size());
        EXPECT_EQ(JdlzCodec::decompress(stream, length, decoded.data(), decoded.size()), expected.size()) << index;
        EXPECT_EQ(decoded, expected) << index;
        std::lock_guard<std::mutex> lock(r.mutex);
        r.taken.push_back(index);
        r.takers.push_back(std::this_thread::get_id());
        // With stopAfter 5 the fifth take returns false, since 5 < 5 fails, and that block is
        // already recorded.
        return r.taken.size() < stopAfter;
    };
    work.whileWaiting = [&r] { ++r.waits; };
    return work;
}

TEST(OrderedCompression, TakesEveryBlockInOrderOnTheCallingThread) {
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        Recorder r;
        // Block 3 is slow, so with several threads later blocks can be ready before it and must
        // still be taken after it.
        ASSERT_TRUE(compressInOrder(40, threads, workFor(r, SIZE_MAX, 3))) << threads;
        ASSERT_EQ(r.taken.size(), 40u) << threads;
        for (size_t i = 0; i < r.taken.size(); ++i) EXPECT_EQ(r.taken[i], i) << threads;
        for (const std::thread::id& id : r.takers) EXPECT_EQ(id, std::this_thread::get_id());
        // Never more blocks made but not yet taken than threads + 2.
        EXPECT_LE(r.mostInFlight.load(), static_cast<int>(threads) + 2) << threads;
        // With a single thread nothing is claimed about who makes the blocks or whether a wait
        // happens.
        if (threads > 1) {
            for (const std::thread::id& id : r.makers) EXPECT_NE(id, std::this_thread::get_id());
            EXPECT_GT(r.waits.load(), 0) << "the slow block keeps the calling thread waiting";
        }
    }
}

TEST(OrderedCompression, StopsWhenTakeSaysSo) {
    for (unsigned threads : {1u, 4u}) {
        Recorder r;
        EXPECT_FALSE(compressInOrder(30, threads, workFor(r, 5))) << threads;
        EXPECT_EQ(r.taken.size(), 5u) << threads;
        // Workers may have run ahead by the in-flight limit when the stop comes: with 4 threads at
        // most 5 + 4 + 2 = 11 of the 30 blocks.
        EXPECT_LE(r.made.load(), 5 + static_cast<int>(threads) + 2) << threads;
    }
}

// An empty run succeeds without calling take. A requested thread count is kept, while 0 leaves the
// choice to workerThreads, which must give at least one.
TEST(OrderedCompression, NoBlocksAndThreadCounts) {
    Recorder r;
    EXPECT_TRUE(compressInOrder(0, 4, workFor(r)));
    EXPECT_TRUE(r.taken.empty());
    EXPECT_EQ(workerThreads(3), 3u);
    EXPECT_GE(workerThreads(0), 1u);
}

}  // namespace
