// Throughput of the JDLZ codec over the kinds of data texforge packs.
// Run: build/bench/bin/jdlz_bench (bytes/second are of the uncompressed data).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/jdlz.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum DataKind { kRandom, kText, kDxt1, kDxt5, kFlat };

Bytes randomData(size_t n) {
    std::mt19937 rng(1);
    Bytes b(n);
    for (uint8_t& x : b) x = uint8_t(rng());
    return b;
}

Bytes textData(size_t n) {
    static const char* const words[] = {"the ", "car ",       "texture ", "pack ",   "wheel ", "of ",
                                        "and ", "block ",     "\r\n",     "engine ", "a ",     "mod ",
                                        "=1",   "[info]\r\n", "brake ",   "light "};
    std::mt19937 rng(2);
    std::string s;
    while (s.size() < n) s += words[rng() % (sizeof words / sizeof words[0])];
    return Bytes(s.begin(), s.begin() + long(n));
}

// DXT1 colour blocks: two RGB565 end points drifting like a gradient and
// index bits that are often uniform, sometimes noisy.
void appendColourBlock(Bytes& b, std::mt19937& rng, uint16_t& c0) {
    if (rng() % 4) c0 = uint16_t(c0 + 1 + rng() % 3);
    const uint16_t c1 = uint16_t(c0 - 0x21);
    const uint32_t indices = rng() % 3 ? 0xAAAAAAAAu : rng();
    const uint8_t block[8] = {
        uint8_t(c0),           uint8_t(c0 >> 8),       uint8_t(c1),           uint8_t(c1 >> 8), uint8_t(indices),
        uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
    b.insert(b.end(), block, block + 8);
}

Bytes dxtData(size_t n, bool withAlpha) {
    std::mt19937 rng(3);
    Bytes b;
    uint16_t c0 = 0x1234;
    while (b.size() < n) {
        if (withAlpha) {
            // DXT5 alpha block: mostly opaque, some soft edges.
            const bool opaque = rng() % 5 != 0;
            const uint8_t alpha[8] = {0xFF, uint8_t(opaque ? 0xFF : 0x40), 0, 0, 0, 0, 0, 0};
            b.insert(b.end(), alpha, alpha + 2);
            for (int k = 0; k < 6; ++k) b.push_back(opaque ? 0 : uint8_t(rng()));
        }
        appendColourBlock(b, rng, c0);
    }
    b.resize(n);
    return b;
}

Bytes flatData(size_t n) { return Bytes(n, 0x5A); }

Bytes makeData(DataKind kind, size_t n) {
    switch (kind) {
        case kRandom:
            return randomData(n);
        case kText:
            return textData(n);
        case kDxt1:
            return dxtData(n, false);
        case kDxt5:
            return dxtData(n, true);
        case kFlat:
            return flatData(n);
    }
    return {};
}

void Compress(benchmark::State& state) {
    const Bytes input = makeData(DataKind(state.range(0)), size_t(state.range(1)));
    Bytes block(JdlzCodec::maxCompressedSize(input.size()));
    size_t length = 0;
    for (auto _ : state) {
        length = JdlzCodec::compress(input.data(), int32_t(input.size()), block.data());
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    state.counters["ratio"] = double(length) / double(input.size());
}

void Decompress(benchmark::State& state) {
    const Bytes input = makeData(DataKind(state.range(0)), size_t(state.range(1)));
    Bytes block(JdlzCodec::maxCompressedSize(input.size()));
    block.resize(JdlzCodec::compress(input.data(), int32_t(input.size()), block.data()));
    Bytes output(input.size());
    uint32_t size = 0;
    for (auto _ : state) {
        size = JdlzCodec::decompress(block.data(), block.size(), output.data(), output.size());
        benchmark::DoNotOptimize(size);
    }
    if (size != input.size() || output != input) state.SkipWithError("round trip failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void kinds(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "bytes"});
    for (int kind : {kRandom, kText, kDxt1, kDxt5, kFlat})
        for (int64_t size : {int64_t(64) << 10, int64_t(1) << 20, int64_t(4) << 20}) b->Args({kind, size});
}

}  // namespace

BENCHMARK(Compress)->Apply(kinds)->Unit(benchmark::kMillisecond);
BENCHMARK(Decompress)->Apply(kinds)->Unit(benchmark::kMillisecond);
