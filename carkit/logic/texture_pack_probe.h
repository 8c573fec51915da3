// Whether a mod's textures.bin is a texture pack the game can read: the
// chunk structure of docs/texture-pack.md, the block index and every block's
// JDLZ stream. The checker of a package, not a reader for the pack's use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TexturePackProbe {
    uint32_t textureCount = 0;
};

// True when bytes hold a complete pack; otherwise problem says the first
// thing found wrong ("no root chunk (0xB3300000) at the start", ...).
bool probeTexturePack(const uint8_t* bytes, size_t size, TexturePackProbe& probe, std::string& problem);
