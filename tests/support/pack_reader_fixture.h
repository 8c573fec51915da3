// Packs made by texforge's writer from DDS files made by the tests, for the
// tests of the pack reader and of its passes on worker threads.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack_test_support.h"
#include "dds_reader.h"
#include "texture_pack.h"
#include "write_pack.h"

struct Source {
    std::string file;
    uint32_t width, height, fourCC;
    size_t pixelBytes;
};

// Packs made by the writer from DDS files made by the tests.
struct PackReaderTest : ::testing::Test {
    TempFolder folder;
    LogRecorder log;

    // Compiles the sources (through checkDds and addDds, as a run does) and
    // returns the pack's bytes; pack keeps the entries in block order.
    std::vector<uint8_t> compile(const std::vector<Source>& sources, TexturePack& pack) {
        RunHooks run;
        run.log = log.sink();
        for (size_t i = 0; i < sources.size(); ++i) {
            const Source& s = sources[i];
            const std::string path = folder.path + s.file;
            writeBytes(path, ddsBytes(s.width, s.height, s.fourCC, s.pixelBytes, static_cast<uint8_t>(i + 3)));
            EXPECT_TRUE(log.take(checkDds(path)) && addDds(pack, path, log.sink())) << s.file;
        }
        EXPECT_TRUE(savePack(pack, folder.path + "textures.bin", run).ok());
        return readBytes(folder.path + "textures.bin");
    }
};
