// JDLZ beside zlib, lz4, zstd and memcpy on the same inputs, in one process,
// single-threaded: DXT1/DXT5 textures made from photographs (one block per
// texture, as texforge compresses them), English text, random bytes and long
// runs. Prints Google Benchmark's lines, then one side-by-side table of MB/s
// (best of the repetitions, CPU time) and ratio (compressed / original).
//
// Run: scripts/bench.sh, or build/bench/bin/codec_compare_bench --corpus=DIR
// with DIR made by scripts/make-bench-corpus.sh (default build/bench/corpus).
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "jdlz.h"

namespace {

using Bytes = std::vector<uint8_t>;
// A DDS file starts with a 4-byte magic number and a 124-byte header, together 128 bytes, before
// the pixel data.
constexpr size_t kDdsHeaderBytes = 128;

// One data set: the pieces each codec compresses on its own.
struct DataSet {
    // The key follows the slash in benchmark names and indexes the inner map of results, so it
    // must not contain a slash itself. The title only heads a table column.
    std::string key, title;
    std::vector<Bytes> pieces;
    // Stays 0 until the end of loadDataSets, which sums the piece sizes. Every throughput and
    // ratio is worked out from it.
    size_t bytes = 0;
};

// A file that cannot be opened gives an empty vector, because the iterator over a failed stream
// already equals the end iterator. Callers treat empty as absent.
Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Builds the sets in a fixed order, with the textures first if there are any; main relies on that
// position to notice that they are absent. The random and runs sets need no files, so they exist
// even without a corpus.
std::vector<DataSet> loadDataSets(const std::string& corpus) {
    std::vector<DataSet> sets;
    DataSet dxt{"dxt", "DXT textures", {}, 0};
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error_code overload a missing directory gives an empty range instead of an
    // exception, so the textures are simply left out.
    for (const auto& entry : std::filesystem::directory_iterator(corpus + "/textures", error))
        if (entry.path().extension() == ".dds") files.push_back(entry.path());
    // Directory order is unspecified. Sorting fixes the order in which pieces are processed, and
    // also which piece comes last and gets the full comparison after decompression.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        Bytes b = readFile(path);
        // A file of 128 bytes or fewer holds no pixel data. Skipping it also keeps the erase below
        // within the vector and guarantees that no piece is empty.
        if (b.size() <= kDdsHeaderBytes) continue;
        b.erase(b.begin(), b.begin() + kDdsHeaderBytes);  // the pixel data texforge packs
        dxt.pieces.push_back(std::move(b));
    }
    if (!dxt.pieces.empty()) sets.push_back(std::move(dxt));

    const Bytes text = readFile(corpus + "/english.txt");
    if (!text.empty()) sets.push_back({"text", "English text", {text}, 0});

    // The fixed seed gives the same random bytes on each run. The runs below go on drawing from
    // this generator, so changing the size of the random set changes them too.
    std::mt19937 rng(1);
    Bytes random(4 << 20);
    for (uint8_t& x : random) x = static_cast<uint8_t>(rng());
    sets.push_back({"random", "Random bytes", {random}, 0});

    // Run lengths go from 64 to 20063 bytes. The last run may overshoot 4 MiB (4194304 bytes), so
    // the resize afterwards trims the data to exactly that size.
    Bytes runs;
    while (runs.size() < (4u << 20)) runs.insert(runs.end(), 64 + rng() % 20000, static_cast<uint8_t>(rng()));
    runs.resize(4 << 20);
    sets.push_back({"runs", "Long runs", {runs}, 0});

    for (DataSet& s : sets)
        for (const Bytes& p : s.pieces) s.bytes += p.size();
    return sets;
}

// A codec direction: fills out with the stream (compress) or the data
// (decompress) made from in, returns the bytes it produced.
using Step = std::function<size_t(const Bytes& in, Bytes& out)>;

// The two steps size their output differently: compress grows out to the codec's worst case and
// leaves it that large, so the caller must cut it to the returned length, while decompress takes
// out.size() as the capacity and needs it set to the original size beforehand.
struct Codec {
    std::string key, title;
    Step compress;
    Step decompress;  // null: no decompression row
    bool compressRow = true;  // false: compress only makes the streams to decompress
};

// JDLZ decoding on one of the decoder's paths.
Step jdlzDecodeOn(JdlzCodec::DecodePath path) {
    // The path is captured by value because the returned step outlives this call. A failed decode
    // returns 0, which can never pass for success, since no piece is empty.
    return [path](const Bytes& in, Bytes& out) {
        const JdlzCodec::DecodeResult r = JdlzCodec::decodeOnPath(in.data(), in.size(), out.data(), out.size(), path);
        return r.status == JdlzCodec::DecodeStatus::ok ? size_t{r.declaredSize} : size_t{0};
    };
}

// JDLZ must stay first in the list: the entries for the separate decoder paths copy their compress
// step from list.front().
std::vector<Codec> codecs() {
    std::vector<Codec> list;
    list.push_back({"jdlz", "JDLZ",
                    [](const Bytes& in, Bytes& out) {
                        out.resize(JdlzCodec::maxCompressedSize(in.size()));
                        return JdlzCodec::compress(in.data(), static_cast<int32_t>(in.size()), out.data());
                    },
                    [](const Bytes& in, Bytes& out) {
                        return size_t{JdlzCodec::decompress(in.data(), in.size(), out.data(), out.size())};
                    }});
    // The decoder's paths side by side: the one chosen at run time above, and
    // the SSE2 one that processors without SSSE3 (and 32-bit builds on them) run.
    for (JdlzCodec::DecodePath path : {JdlzCodec::DecodePath::sse2, JdlzCodec::DecodePath::exact}) {
        // An unavailable path gets no benchmark, and its row in the table then shows dashes.
        if (!JdlzCodec::decodePathAvailable(path)) continue;
        // The name becomes part of the key, so the path's table row is found only if it matches,
        // as in jdlz_sse2_decompress.
        const std::string name = JdlzCodec::decodePathName(path);
        list.push_back({"jdlz_" + name, std::string("JDLZ ") + name + " path", list.front().compress,
                        jdlzDecodeOn(path), false});
    }
    // zlib as the compress2 one-call interface runs it: a new deflate state
    // (about 270 KB, allocated and cleared) for every texture.
    for (int level : {1, 6}) {
        list.push_back({"zlib" + std::to_string(level), "zlib " + std::to_string(level),
                        [level](const Bytes& in, Bytes& out) {
                            out.resize(compressBound(in.size()));
                            // On entry length is the room in out; on success compress2 replaces it
                            // with the size of the stream.
                            uLongf length = out.size();
                            return compress2(out.data(), &length, in.data(), in.size(), level) == Z_OK ? length : 0;
                        },
                        nullptr});
    }
    // zlib level 1 through one deflate stream made once and reset for every
    // texture, as a program compressing many pieces would keep it.
    list.push_back({"zlib1reuse", "zlib 1 (stream reused)",
                    [](const Bytes& in, Bytes& out) {
                        // Made on the first call and shared by all later ones, which works because
                        // the benchmarks run on one thread.
                        static z_stream* stream = [] {
                            auto* z = new z_stream{};
                            deflateInit(z, 1);
                            return z;
                        }();
                        out.resize(deflateBound(stream, in.size()));
                        // Resetting keeps the allocated state and the level but begins a new
                        // stream with total_out at 0. Without it total_out would not be the length
                        // of this piece alone.
                        deflateReset(stream);
                        stream->next_in = const_cast<Bytef*>(in.data());
                        stream->avail_in = static_cast<uInt>(in.size());
                        stream->next_out = out.data();
                        stream->avail_out = static_cast<uInt>(out.size());
                        // The output has deflateBound bytes of room, so a single Z_FINISH call can
                        // complete the stream; any result other than Z_STREAM_END counts as
                        // failure.
                        return deflate(stream, Z_FINISH) == Z_STREAM_END ? size_t(stream->total_out) : size_t{0};
                    },
                    nullptr});
    // zlib's inflate of its level-6 stream.
    list.push_back({"inflate", "zlib inflate (of level 6)",
                    [](const Bytes& in, Bytes& out) {
                        // Only prepares the level-6 streams for inflate to read. registerAll
                        // leaves out a compression row for this key, since zlib6 already measures
                        // the same call.
                        out.resize(compressBound(in.size()));
                        uLongf length = out.size();
                        return compress2(out.data(), &length, in.data(), in.size(), 6) == Z_OK ? length : 0;
                    },
                    [](const Bytes& in, Bytes& out) {
                        uLongf length = out.size();
                        return uncompress(out.data(), &length, in.data(), in.size()) == Z_OK ? length : 0;
                    }});
    list.push_back({"lz4", "lz4 default",
                    [](const Bytes& in, Bytes& out) {
                        out.resize(LZ4_compressBound(static_cast<int>(in.size())));
                        return size_t(LZ4_compress_default(reinterpret_cast<const char*>(in.data()),
                                                           reinterpret_cast<char*>(out.data()),
                                                           static_cast<int>(in.size()), static_cast<int>(out.size())));
                    },
                    [](const Bytes& in, Bytes& out) {
                        const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(in.data()),
                                                          reinterpret_cast<char*>(out.data()),
                                                          static_cast<int>(in.size()), static_cast<int>(out.size()));
                        // LZ4 reports malformed input as a negative number, which would turn into
                        // a huge size if cast directly.
                        return n < 0 ? size_t{0} : size_t(n);
                    }});
    list.push_back({"zstd1", "zstd 1",
                    [](const Bytes& in, Bytes& out) {
                        // The context is kept between calls, so only the first one pays for
                        // creating it, unlike the compress2 rows.
                        static ZSTD_CCtx* context = ZSTD_createCCtx();
                        out.resize(ZSTD_compressBound(in.size()));
                        const size_t n = ZSTD_compressCCtx(context, out.data(), out.size(), in.data(), in.size(), 1);
                        // zstd returns its error codes as size_t values, so they must be told
                        // apart from lengths before use.
                        return ZSTD_isError(n) ? size_t{0} : n;
                    },
                    [](const Bytes& in, Bytes& out) {
                        static ZSTD_DCtx* context = ZSTD_createDCtx();
                        const size_t n = ZSTD_decompressDCtx(context, out.data(), out.size(), in.data(), in.size());
                        return ZSTD_isError(n) ? size_t{0} : n;
                    }});
    return list;
}

// Results by row and data set, filled by the reporter.
struct Cell {
    // 0 means that no successful run was recorded, and printTable then prints dashes.
    double bestBytesPerSecond = 0;
    double ratio = 0;
};
// The outer key is the row, such as jdlz_compress, and the inner key is the data set, such as dxt.
std::map<std::string, std::map<std::string, Cell>> results;

class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Repetitions also produce aggregate entries such as mean and standard deviation,
            // which are not measurements of their own. Runs marked with an error are dropped too,
            // so a failed decode never supplies a speed.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            if (slash == std::string::npos) continue;
            // Takes the part between the first two slashes: in jdlz_compress/dxt/repeats:3 they
            // are at 13 and 17, so 3 characters from 14 give dxt. Without a second slash the count
            // is huge and substr stops at the end of the name.
            Cell& cell = results[name.substr(0, slash)][name.substr(slash + 1, name.find('/', slash + 1) - slash - 1)];
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) cell.bestBytesPerSecond = std::max(cell.bestBytesPerSecond, double(rate->second));
            const auto ratio = run.counters.find("ratio");
            if (ratio != run.counters.end()) cell.ratio = ratio->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The benchmarks run only after this function has returned. They hold each set by reference, so
// sets must outlive the run, but copy the codec, because the list from codecs() is gone by then.
void registerAll(const std::vector<DataSet>& sets) {
    for (const Codec& codec : codecs()) {
        for (const DataSet& set : sets) {
            if (codec.key != "inflate" && codec.compressRow) {
                benchmark::RegisterBenchmark((codec.key + "_compress/" + set.key).c_str(),
                                             [&set, codec](benchmark::State& state) {
                                                 Bytes out;
                                                 size_t total = 0;
                                                 for (auto _ : state) {
                                                     // Restarted in each iteration so that the ratio
                                                     // covers one pass over the set, not the sum of all
                                                     // passes.
                                                     total = 0;
                                                     for (const Bytes& piece : set.pieces) total += codec.compress(piece, out);
                                                     benchmark::DoNotOptimize(out.data());
                                                 }
                                                 // Counts original bytes, not compressed ones, so
                                                 // compression, decompression and memcpy speeds can
                                                 // be compared directly.
                                                 state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.bytes));
                                                 state.counters["ratio"] = double(total) / double(set.bytes);
                                             });
            }
            if (!codec.decompress) continue;
            benchmark::RegisterBenchmark(
                (codec.key + "_decompress/" + set.key).c_str(), [&set, codec](benchmark::State& state) {
                    std::vector<Bytes> streams;
                    size_t total = 0;
                    for (const Bytes& piece : set.pieces) {
                        Bytes stream;
                        // The streams are made before the timed loop. The compress call finishes
                        // before resize starts, so the stream is filled at its worst-case size and
                        // then cut to the real length.
                        stream.resize(codec.compress(piece, stream));
                        total += stream.size();
                        streams.push_back(std::move(stream));
                    }
                    Bytes out;
                    for (auto _ : state) {
                        for (size_t k = 0; k < streams.size(); ++k) {
                            out.resize(set.pieces[k].size());
                            // A step that fails returns 0, which differs from the piece size, and
                            // the run is then marked as an error.
                            if (codec.decompress(streams[k], out) != out.size()) state.SkipWithError("decode failed");
                        }
                        benchmark::DoNotOptimize(out.data());
                    }
                    // The last piece must come back exactly.
                    if (!streams.empty() && out != set.pieces.back()) state.SkipWithError("round trip failed");
                    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.bytes));
                    state.counters["ratio"] = double(total) / double(set.bytes);
                });
        }
    }
    for (const DataSet& set : sets) {
        benchmark::RegisterBenchmark(("memcpy/" + set.key).c_str(), [&set](benchmark::State& state) {
            Bytes out(set.bytes);
            for (auto _ : state) {
                size_t at = 0;
                for (const Bytes& piece : set.pieces) {
                    std::memcpy(out.data() + at, piece.data(), piece.size());
                    at += piece.size();
                }
                benchmark::DoNotOptimize(out.data());
                // Makes the compiler treat the copied bytes as observed, so it cannot drop the
                // copies as unused.
                benchmark::ClobberMemory();
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.bytes));
            state.counters["ratio"] = 1.0;
        });
    }
}

void printTable(const std::vector<DataSet>& sets) {
    // The first string must equal the codec key plus _compress or _decompress. A codec added to
    // codecs() appears in the table only if it gets a row here.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"jdlz_compress", "JDLZ compress"},
        {"jdlz_decompress", "JDLZ decompress (path chosen at run time)"},
        {"jdlz_sse2_decompress", "JDLZ decompress, SSE2 path"},
        {"jdlz_exact_decompress", "JDLZ decompress, item by item"},
        {"zlib1_compress", "zlib 1 compress (compress2)"},
        {"zlib1reuse_compress", "zlib 1 compress (stream reused)"},
        {"zlib6_compress", "zlib 6 compress"},
        {"inflate_decompress", "zlib inflate (level-6 stream)"},
        {"lz4_compress", "lz4 default compress"}, {"lz4_decompress", "lz4 decompress"},
        {"zstd1_compress", "zstd 1 compress"},    {"zstd1_decompress", "zstd 1 decompress"},
        {"memcpy", "memcpy"}};
    std::printf("\n| |");
    // MB means 1e6 bytes, so the 4 MiB sets are headed 4.2 MB.
    for (const DataSet& s : sets) std::printf(" %s (%.1f MB) MB/s | ratio |", s.title.c_str(), double(s.bytes) / 1e6);
    std::printf("\n|---|");
    for (size_t k = 0; k < sets.size(); ++k) std::printf("---:|---:|");
    std::printf("\n");
    for (const auto& row : rows) {
        std::printf("| %s |", row.second.c_str());
        for (const DataSet& s : sets) {
            // Indexing creates an empty cell for a benchmark that did not run, for example one
            // filtered out on the command line.
            const Cell& c = results[row.first][s.key];
            if (c.bestBytesPerSecond > 0)
                std::printf(" %.0f | %.3f |", c.bestBytesPerSecond / 1e6, c.ratio);
            else
                std::printf(" - | - |");
        }
        std::printf("\n");
    }
    auto rate = [](const std::string& row) { return results[row]["dxt"].bestBytesPerSecond; };
    if (rate("jdlz_compress") > 0 && rate("zlib1_compress") > 0) {
        std::printf("\nOn the DXT textures (decoder path chosen at run time: %s):\n",
                    JdlzCodec::decodePathName(JdlzCodec::automaticDecodePath()));
        std::printf("  JDLZ compress   = %.2fx zlib level 1 through compress2 (a new deflate state per texture)\n",
                    rate("jdlz_compress") / rate("zlib1_compress"));
        std::printf("                  = %.2fx zlib level 1 through one reused deflate stream (target 1.2x)\n",
                    rate("jdlz_compress") / rate("zlib1reuse_compress"));
        std::printf("                  = %.2fx zlib level 6 through compress2\n",
                    rate("jdlz_compress") / rate("zlib6_compress"));
        std::printf("  JDLZ decompress = %.2fx zlib inflate of its level-6 stream (target 5.0x)\n",
                    rate("jdlz_decompress") / rate("inflate_decompress"));
        if (rate("jdlz_sse2_decompress") > 0)
            std::printf("  SSE2 path       = %.2fx zlib inflate (target 4.4x)\n",
                        rate("jdlz_sse2_decompress") / rate("inflate_decompress"));
        if (rate("jdlz_exact_decompress") > 0)
            std::printf("  item by item    = %.2fx zlib inflate\n",
                        rate("jdlz_exact_decompress") / rate("inflate_decompress"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Removes the library's own flags from argv, so the loop below sees only what is left and can
    // reject anything unknown.
    benchmark::Initialize(&argc, argv);
    std::string corpus = "build/bench/corpus";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // rfind from position 0 tests for a prefix; the prefix has 9 characters, so --corpus=data
        // gives data.
        if (a.rfind("--corpus=", 0) == 0) {
            corpus = a.substr(9);
        } else {
            std::fprintf(stderr, "codec_compare_bench: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    const std::vector<DataSet> sets = loadDataSets(corpus);
    // Only a warning: the remaining sets are still measured, and the DXT columns are missing from
    // the table.
    if (sets.empty() || sets[0].key != "dxt")
        std::fprintf(stderr, "codec_compare_bench: no DDS textures in %s/textures (scripts/make-bench-corpus.sh)\n",
                     corpus.c_str());
    registerAll(sets);
    TableReporter reporter;
    // Fills results through the reporter, so it has to come before printTable.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(sets);
    benchmark::Shutdown();
    return 0;
}
