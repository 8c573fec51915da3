// Compression of each texture's block begun while the compile run is still
// reading the other files. A block ends with the texture's record, whose
// offsets depend on every texture of the pack, so only the part of the
// block that its pixel data alone decides is compressed early (all but the
// last few KB); save finishes each block once the records are known.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "jdlz.h"

// A block compressed as far as its pixel data goes.
struct EarlyBlock {
    std::unique_ptr<uint8_t[]> stream;  // maxCompressedSize(payload length) bytes
    JdlzCodec::CompressionPoint point;
    bool started = false;  // stream and point hold a beginning to finish
};

// Background threads working through the blocks handed to them in turn.
struct EarlyCompression {
    struct Job {
        const uint8_t* pixels = nullptr;  // stays unchanged until finish() has returned
        uint32_t pixelBytes = 0;
        uint32_t payloadLength = 0;  // pixel bytes plus the record that follows them
        std::shared_ptr<EarlyBlock> block;
    };

    explicit EarlyCompression(unsigned threadCount);
    ~EarlyCompression();
    EarlyCompression(const EarlyCompression&) = delete;
    EarlyCompression& operator=(const EarlyCompression&) = delete;

    void add(const Job& job);
    // Waits until every block handed over is done and the threads have ended.
    void finish();

    // The beginnings wait in memory until save lays the file out beside
    // them, so only this much pixel data is begun early; the rest of a big
    // pack is compressed by save alone.
    static constexpr uint64_t kBudget = uint64_t(48) << 20;
    uint64_t begunBytes = 0;  // pixel bytes handed over so far

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> queue;
    bool closing = false;
    std::vector<std::thread> threads;
};
