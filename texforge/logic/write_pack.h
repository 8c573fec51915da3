// Writing the pack: the entries sorted into block order, their blocks
// compressed on worker threads and laid out by the pack writer
// (pack_writer.h) as each block and those before it are done, through a
// temporary file, so a failed write leaves the old pack as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "problem.h"
#include "run_hooks.h"
#include "texture_pack.h"

// Sorts the entries into block order and places their images
// (placeTextureImage); the same again when repeated.
void placeEntries(TexturePack& pack);

// Writes the pack to outputPath, saying "Saving: PATH", then "Done." or
// what went wrong (also returned); the file's length when written. Stopped
// at a block boundary when run says so (cancelled, nothing said).
Result<uint64_t> savePack(TexturePack& pack, const std::string& outputPath, const RunHooks& run);

// The bytes savePack writes, laid out in memory; what went wrong is said
// and returned.
Result<std::vector<uint8_t>> packBytes(TexturePack& pack, const RunHooks& run = {});
