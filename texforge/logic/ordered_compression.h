// JDLZ compression of a run of payloads on worker threads, handed back one
// by one in their order on the calling thread, so the caller assembles the
// same bytes as a single-threaded loop would and does all its logging itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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
// thread alone when threads is 1). At most threads + 2 blocks are made,
// compressed or waiting to be taken at any time, so memory stays within a
// few payloads. Returns false when take ended the run.
bool compressInOrder(size_t count, unsigned threads, const OrderedCompression& work);
