/*
 * Builds DDS input for the tests and takes the resulting pack apart again. parsePack moves one
 * position through the file: root chunk, header chunk with hash list and block index, alignment
 * chunk, then the blocks. Counts and sizes read early fix where later parts must lie, so the order
 * of the checks matters. It stops at the first broken rule and returns what it had read until
 * then, with the reason in error.
 */
#include "pack_test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "jdlz.h"

std::vector<uint8_t> ddsBytes(uint32_t width, uint32_t height, uint32_t fourCC, size_t pixelBytes, uint8_t seed,
                              uint32_t magic) {
    // 4 bytes of magic and a 124-byte header come before the pixels; header fields not set below
    // stay 0.
    std::vector<uint8_t> bytes(128 + pixelBytes, 0);
    put32(bytes, 0, magic);
    put32(bytes, 4, 124);
    put32(bytes, 12, height);
    put32(bytes, 16, width);
    put32(bytes, 76, 32);
    put32(bytes, 80, 4);
    put32(bytes, 84, fourCC);
    // Somewhat compressible, different for each seed.
    for (size_t i = 0; i < pixelBytes; ++i) bytes[128 + i] = static_cast<uint8_t>((i / 7) * seed + (i % 5));
    return bytes;
}

size_t topImageBytes(uint32_t width, uint32_t height, uint32_t fourCC) {
    // A side under 4 still takes one block: 2 x 8 in DXT1 is 1 x 2 blocks of 8 bytes, 16 in all.
    const size_t across = width < 4 ? 1 : width / 4, down = height < 4 ? 1 : height / 4;
    return across * down * (fourCC == kDxt1 ? 8 : 16);
}

void makeFolder(const std::string& path) { std::filesystem::create_directories(path); }

uint32_t referenceHash(const std::string& text) {
    uint32_t h = 0xFFFFFFFFu;
    // The cast through signed char gives the same hash whether or not plain char is signed: byte
    // 0xE9 adds -23 either way. The sum wraps at 32 bits, so "A" gives -33 + 65 = 32.
    for (char c : text) h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h;
}

namespace {

bool allZero(const std::vector<uint8_t>& b, size_t from, size_t count) {
    // A range that runs past the end counts as not zero, so a cut-off file fails here instead of
    // being read out of bounds.
    if (from + count > b.size()) return false;
    for (size_t i = from; i < from + count; ++i)
        if (b[i] != 0) return false;
    return true;
}

std::string at(size_t position, const std::string& what) { return "at " + std::to_string(position) + ": " + what; }

}  // namespace

ParsedPack parsePack(const std::vector<uint8_t>& f) {
    ParsedPack p;
    auto fail = [&](const std::string& why) {
        p.error = why;
        return p;
    };
    // 64 bytes are the root chunk's 8-byte head and the first alignment chunk, 8 + 48.
    if (f.size() < 64) return fail("file shorter than 64 bytes");
    if (u32At(f, 0) != 0xB3300000u) return fail(at(0, "root chunk id"));
    if (u32At(f, 4) != f.size() - 8) return fail(at(4, "root size is not file length - 8"));
    if (u32At(f, 8) != 0 || u32At(f, 12) != 48 || !allZero(f, 16, 48)) return fail(at(8, "first alignment chunk"));

    if (u32At(f, 64) != 0xB3310000u) return fail(at(64, "header chunk id"));
    p.headerChunkSize = u32At(f, 68);
    if (u32At(f, 72) != 0x33310001u || u32At(f, 76) != 124) return fail(at(72, "pack-info chunk head"));
    if (u32At(f, 80) != 8 || !allZero(f, 84, 28)) return fail(at(80, "pack-info record start"));
    const std::string text = "VKR:Umbral/Duskroute Texture Compiler by korvin9";
    if (std::string(f.begin() + 112, f.begin() + 160) != text || !allZero(f, 160, 44))
        return fail(at(112, "pack-info text or its zero tail"));

    if (u32At(f, 204) != 0x33310002u) return fail(at(204, "hash-list chunk id"));
    const uint32_t hashBytes = u32At(f, 208);
    if (hashBytes % 8 != 0 || hashBytes == 0) return fail(at(208, "hash-list size"));
    const size_t n = hashBytes / 8;
    // The 148 bytes are the pack-info chunk (8 + 124) and the 8-byte heads of the hash list and
    // block index; each entry adds an 8-byte pair and a 24-byte record. Two entries give 212, so
    // the header chunk ends at 72 + 212 = 284.
    if (p.headerChunkSize != 32 * n + 148) return fail(at(68, "header chunk size is not 32 n + 148"));
    size_t pos = 212;
    for (size_t i = 0; i < n; ++i, pos += 8) {
        p.hashes.push_back(u32At(f, pos));
        // Also ends the loop when the count promises more than the file holds: past the end u32At
        // gives a nonzero filler.
        if (u32At(f, pos + 4) != 0) return fail(at(pos + 4, "hash-list pair's second word"));
    }
    p.blockIndexHead = pos;
    if (u32At(f, pos) != 0x33310003u || u32At(f, pos + 4) != 24 * n) return fail(at(pos, "block-index chunk head"));
    pos += 8;
    for (size_t i = 0; i < n; ++i, pos += 24) {
        ParsedRecord r;
        r.nameHash = u32At(f, pos);
        r.position = u32At(f, pos + 4);
        r.blockLength = u32At(f, pos + 8);
        r.payloadLength = u32At(f, pos + 12);
        r.field16 = u32At(f, pos + 16);
        r.field20 = u32At(f, pos + 20);
        if (r.field16 != 0x200 || r.field20 != 0) return fail(at(pos + 16, "block record's fixed words"));
        if (r.nameHash != p.hashes[i]) return fail(at(pos, "block record hash differs from the hash list"));
        p.records.push_back(r);
    }
    if (pos != 72 + p.headerChunkSize) return fail(at(pos, "header chunk does not end where its size says"));

    p.alignmentChunk = pos;
    if (u32At(f, pos) != 0) return fail(at(pos, "second alignment chunk id"));
    p.alignmentSize = u32At(f, pos + 4);
    if (!allZero(f, pos + 8, p.alignmentSize)) return fail(at(pos + 8, "alignment bytes"));
    pos += 8 + p.alignmentSize;
    // The padding must be the shortest that fits: with two entries the chunk's head ends at 292,
    // and 92 bytes lead to 384, which is 3 x 128.
    if (pos % 128 != 0 || p.alignmentSize >= 128)
        return fail(at(pos, "blocks do not start at the next multiple of 128"));
    p.firstBlock = pos;

    for (size_t i = 0; i < n; ++i) {
        const ParsedRecord& r = p.records[i];
        // pos is where the previous block ended, so blocks must follow each other without gaps, in
        // the order of their records.
        if (r.position != pos) return fail(at(pos, "block record position is not where the block starts"));
        ParsedBlock b;
        b.position = static_cast<uint32_t>(pos);
        if (u32At(f, pos) != 0x55441122u) return fail(at(pos, "block magic"));
        b.payloadLength = u32At(f, pos + 4);
        b.blockLength = u32At(f, pos + 8);
        if (!allZero(f, pos + 12, 12)) return fail(at(pos + 12, "block header tail"));
        if (b.payloadLength != r.payloadLength || b.blockLength != r.blockLength)
            return fail(at(pos, "block header differs from its record"));
        // Has to come before the subtraction below, which would wrap for a length under the
        // 24-byte block header, and before the decoder is given the stream.
        if (b.blockLength < 24 || pos + b.blockLength > f.size()) return fail(at(pos, "block runs past the file"));
        const uint8_t* stream = f.data() + pos + 24;
        const size_t streamLength = b.blockLength - 24;
        if (u32At(f, pos + 24 + 12) != streamLength)
            return fail(at(pos + 24, "JDLZ compressed size is not the stream length"));
        b.payload.assign(b.payloadLength, 0);
        if (JdlzCodec::decompress(stream, streamLength, b.payload.data(), b.payload.size()) != b.payloadLength)
            return fail(at(pos + 24, "JDLZ stream does not decode to the payload length"));
        pos += b.blockLength;
        p.blocks.push_back(std::move(b));
    }
    // Each block was checked to end within the file, so a difference here means leftover bytes.
    if (pos != f.size()) return fail(at(pos, "bytes after the last block"));
    return p;
}
