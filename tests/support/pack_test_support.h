// Fixtures shared by the texforge tests: DDS files made to order, a log
// recorder and a reader of textures.bin written from the format
// description alone (it shares no code with the writer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_files.h"  // readBytes, writeBytes, u32At, put32
#include "log_lines.h"
#include "problem.h"
#include "temp_folder.h"

inline constexpr uint32_t kDxt1 = 0x31545844u;  // "DXT1"
inline constexpr uint32_t kDxt3 = 0x33545844u;  // "DXT3"
inline constexpr uint32_t kDxt5 = 0x35545844u;  // "DXT5"

// A DDS header with the given fields, followed by pixelBytes bytes of a
// pattern that depends on seed.
std::vector<uint8_t> ddsBytes(uint32_t width, uint32_t height, uint32_t fourCC, size_t pixelBytes, uint8_t seed = 1,
                              uint32_t magic = 0x20534444u);

// Bytes of a whole DXT top image: 4 x 4 blocks (at least one each way) of 8
// bytes for DXT1, 16 for the others.
size_t topImageBytes(uint32_t width, uint32_t height, uint32_t fourCC);

void makeFolder(const std::string& path);

struct LogRecorder {
    std::vector<std::string> lines;
    LogSink sink() {
        return [this](const LogLine& line) { lines.push_back(displayText(line)); };
    }
    // A verdict's lines, when it refused; true when it did not.
    bool take(const Status& status) {
        if (!status.ok())
            for (const LogLine& line : logLinesOf(status.problem)) lines.push_back(displayText(line));
        return status.ok();
    }
};

// StrHash33 written out again: h = h * 33 + signed byte, from 0xFFFFFFFF.
uint32_t referenceHash(const std::string& text);

// ---- An independent reader of textures.bin --------------------------------------

struct ParsedRecord {
    uint32_t nameHash = 0, position = 0, blockLength = 0, payloadLength = 0, field16 = 0, field20 = 0;
};

struct ParsedBlock {
    uint32_t position = 0;
    uint32_t payloadLength = 0;
    uint32_t blockLength = 0;
    std::vector<uint8_t> payload;  // the decompressed JDLZ stream
};

struct ParsedPack {
    std::string error;  // the first broken rule; empty when the file reads well
    uint32_t headerChunkSize = 0;
    std::vector<uint32_t> hashes;
    std::vector<ParsedRecord> records;
    size_t blockIndexHead = 0;
    size_t alignmentChunk = 0;
    uint32_t alignmentSize = 0;
    size_t firstBlock = 0;
    std::vector<ParsedBlock> blocks;
};

// Walks the whole file and checks every fixed value, size and position on
// the way; decompresses every block.
ParsedPack parsePack(const std::vector<uint8_t>& file);
