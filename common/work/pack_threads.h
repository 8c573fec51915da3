// The pack reader's whole-pack passes on worker threads: the blocks decode
// on every core and are handed back in block order, so what a caller sees
// (the textures, the first fault) is what the one-thread passes in
// pack_reader.h give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pack_reader.h"

// decodePackTextures on `threads` threads (0: one per core); take runs on
// the calling thread in block order, and at most threads + 2 decoded
// textures exist at once, never the whole pack.
bool decodePackTexturesThreaded(const std::vector<uint8_t>& file, const PackContents& contents, unsigned threads,
                                const std::function<bool(size_t index, PackTexture& texture)>& take, PackFault& fault);

// verifyTexturePack with the blocks decoded on `threads` threads (0: one per
// core); each is checked in file order, so the first fault is the one a
// block-by-block check finds.
bool verifyTexturePackThreaded(const std::vector<uint8_t>& file, PackFault& fault, unsigned threads = 0);
