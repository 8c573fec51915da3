// Throughput of the JDLZ codec over the kinds of data texforge packs.
// Run: build/bench/bin/jdlz_bench (bytes/second are of the uncompressed data).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "jdlz.h"
#include "sample_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The values travel as integer benchmark arguments and show up in the names, as in
// Compress/kind:2/bytes:65536 for kDxt1. Reordering them changes what a name means.
enum DataKind { kRandom, kText, kDxt1, kDxt5, kFlat };

Bytes flatData(size_t n) { return Bytes(n, 0x5A); }

Bytes makeData(DataKind kind, size_t n) {
    switch (kind) {
        case kRandom:
            return sample_data::randomBytes(n, 1);
        case kText:
            return sample_data::textLike(n, 2);
        case kDxt1:
            return sample_data::dxtLike(n, 3);
        case kDxt5:
            return sample_data::dxtLike(n, 3, true);
        case kFlat:
            return flatData(n);
    }
    // Reached only if an integer outside the enum was cast to DataKind; kinds passes none.
    return {};
}

void Compress(benchmark::State& state) {
    const Bytes input = makeData(DataKind(state.range(0)), size_t(state.range(1)));
    // Allocated once at the worst-case size, so the timed loop measures compression without this
    // allocation.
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
    // compress runs before resize, so the block is filled at full size and then cut to the
    // stream's length, which decompress receives as its input size.
    block.resize(JdlzCodec::compress(input.data(), int32_t(input.size()), block.data()));
    Bytes output(input.size());
    uint32_t size = 0;
    for (auto _ : state) {
        size = JdlzCodec::decompress(block.data(), block.size(), output.data(), output.size());
        benchmark::DoNotOptimize(size);
    }
    // Compared after the loop, so the check is not timed; it sees the result of the last
    // iteration.
    if (size != input.size() || output != input) state.SkipWithError("round trip failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void kinds(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "bytes"});
    // Five kinds at 64 KiB, 1 MiB and 4 MiB make 15 runs for each function.
    for (int kind : {kRandom, kText, kDxt1, kDxt5, kFlat})
        for (int64_t size : {int64_t(64) << 10, int64_t(1) << 20, int64_t(4) << 20}) b->Args({kind, size});
}

}  // namespace

BENCHMARK(Compress)->Apply(kinds)->Unit(benchmark::kMillisecond);
BENCHMARK(Decompress)->Apply(kinds)->Unit(benchmark::kMillisecond);
