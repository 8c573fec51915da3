// Building a whole textures.bin in memory from DDS textures of a car-sized
// pack. Run: build/bench/bin/texture_pack_bench (bytes/second are of the
// pixel data packed).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dxt_encoder.h"
#include "texture_pack.h"
#include "write_pack.h"

namespace {

// A picture with smooth areas and edges, like a car skin.
Picture skin(uint32_t side, uint32_t seed) {
    Picture p(side, side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const bool panel = ((x / 32) + (y / 48) + seed) % 3 == 0;
            p.at(x, y) = Rgba{static_cast<uint8_t>(x * 255 / side), static_cast<uint8_t>(panel ? 200 : 60 + seed * 20),
                              static_cast<uint8_t>(y * 255 / side), static_cast<uint8_t>(panel ? 255 : (x ^ y) & 0xFF)};
        }
    return p;
}

// n textures of side x side with full mip chains, alternating DXT1 and DXT5.
std::vector<TextureEntry> carTextures(int n, uint32_t side) {
    std::vector<TextureEntry> entries;
    for (int i = 0; i < n; ++i) {
        const bool dxt1 = i % 2 == 0;
        const std::vector<uint8_t> dds =
            makeDds(skin(side, static_cast<uint32_t>(i)), dxt1 ? DxtFormat::dxt1 : DxtFormat::dxt5, true);
        TextureEntry e;
        e.pixelData.assign(dds.begin() + kDdsHeaderSize, dds.end());
        e.pixelDataSize = static_cast<uint32_t>(e.pixelData.size());
        e.textureInfo.nameHash = 0x1000u * static_cast<uint32_t>(i + 1);
        e.textureInfo.imageSize = e.textureInfo.dataEnd = dxt1 ? side * side / 2 : side * side;
        entries.push_back(std::move(e));
    }
    return entries;
}

void BM_BuildPack(benchmark::State& state) {
    TexturePack pack;
    pack.entries = carTextures(static_cast<int>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    int64_t pixelBytes = 0;
    for (const TextureEntry& e : pack.entries) pixelBytes += e.pixelDataSize;
    std::vector<uint8_t> file;
    for (auto _ : state) {
        file = packBytes(pack).value;
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(state.iterations() * pixelBytes);
    state.counters["ratio"] = static_cast<double>(file.size()) / static_cast<double>(pixelBytes);
}
BENCHMARK(BM_BuildPack)->Args({8, 256})->Args({4, 1024})->Unit(benchmark::kMillisecond);

}  // namespace
