// The texture pack as texforge builds it: the accepted textures, each with
// its pixel data and its record, until the pack is written (write_pack.h).
// Its layout is common/format/pack/pack_writer.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "log_lines.h"
#include "problem.h"
#include "texture_pack_format.h"

// One accepted texture.
struct TextureEntry {
    // A DDS file after its 128-byte header, unchanged, or a picture's levels.
    std::vector<uint8_t> pixelData;
    uint32_t pixelDataSize = 0;
    TextureInfo textureInfo;
    std::string fileName;  // the file it came from, for messages naming it
};

struct TexturePack {
    // In the order they were admitted, until the pack is written: then in
    // block order with their images placed.
    std::vector<TextureEntry> entries;

    // Takes a texture in under the name its file gives (textureNameOf), its
    // record made from the header's fields, the pixel data moved in. The
    // game finds a texture by its hash alone, so a second texture under one
    // hash or one stored name is refused, naming both files. Says nothing:
    // admittedLines is what the log says of an admitted texture.
    Status admit(const std::string& path, const DdsImage& image, std::vector<uint8_t> pixelData);
};

// What the log says of a texture admit took in: a warning when its name is
// stored cut to 46 characters, then "Compiled texture: NAME".
std::vector<LogLine> admittedLines(const TextureEntry& entry);
