// The pack reader's passes on worker threads agree with its one-thread passes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pack_reader.h"
#include "pack_reader_fixture.h"
#include "pack_threads.h"

namespace {

// All blocks on any number of threads: handed over in block order, the run
// ends where take says so, and a block that does not decode is reported once
// every block before it was handed over.
TEST_F(PackReaderTest, DecodingEveryBlockOnThreadsKeepsBlockOrder) {
    std::vector<Source> sources;
    for (int i = 0; i < 7; ++i) sources.push_back({"t" + std::to_string(i) + ".dds", 16, 16, kDxt1, 128});
    TexturePack pack;
    const std::vector<uint8_t> file = compile(sources, pack);
    const Result<PackContents> read = readTexturePack(file);
    ASSERT_TRUE(read) << read.problem.text;
    const PackContents& contents = read.value;
    std::vector<uint8_t> broken = file;
    broken[contents.records[4].position + kBlockHeaderSize] ^= 0xFF;  // block 5's JDLZ magic

    // The format layer's one-thread passes (kSequential) and the threaded
    // ones must agree.
    constexpr unsigned kSequential = ~0u;
    using Take = std::function<bool(size_t, PackTexture&)>;
    auto decodeAll = [&](unsigned threads, const std::vector<uint8_t>& bytes, const Take& take, PackFault& fault) {
        return threads == kSequential ? decodePackTextures(bytes, contents, take, fault)
                                      : decodePackTexturesThreaded(bytes, contents, threads, take, fault);
    };
    for (const unsigned threads : {kSequential, 1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(threads == kSequential ? std::string("one-thread pass") : std::to_string(threads) + " threads");
        std::vector<size_t> order;
        PackFault fault;
        EXPECT_TRUE(decodeAll(
            threads, file,
            [&](size_t index, PackTexture& texture) {
                order.push_back(index);
                EXPECT_EQ(texture.pixelData, pack.entries[index].pixelData);
                return true;
            },
            fault));
        EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6}));

        order.clear();
        EXPECT_FALSE(decodeAll(
            threads, file,
            [&](size_t index, PackTexture&) {
                order.push_back(index);
                return index < 2;
            },
            fault));
        EXPECT_TRUE(fault.where.empty()) << "take ended the run, no fault: " << fault.text();
        EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2}));

        order.clear();
        EXPECT_FALSE(decodeAll(
            threads, broken,
            [&](size_t index, PackTexture&) {
                order.push_back(index);
                return true;
            },
            fault));
        EXPECT_EQ(fault.where, "block 5 stream");
        EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3}));
        EXPECT_FALSE(threads == kSequential ? verifyTexturePack(broken, fault)
                                            : verifyTexturePackThreaded(broken, fault, threads));
        EXPECT_EQ(fault.where, "block 5 stream");
    }
}

}  // namespace
