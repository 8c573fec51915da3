// Checking DDS files and turning accepted ones into texture entries: the
// TexturePack members checkDds, checkDdsFile, addDds and addDdsBytes
// (declared with the pack, texture_pack.h) and what the compile run shares
// with them.
#pragma once

#include <cstdint>
#include <string>

#include "log.h"
#include "texture_pack_format.h"

// The warning for a folder entry that is no regular file (a FIFO, a device,
// a dangling link): it is skipped without being opened.
LogLine notRegularFileMessage(const std::string& fileName);

// The largest DDS file accepted: its header and the most pixel data a
// texture has (a 2048 x 2048 DXT5 image with all its mips). Reading stops
// there, so no file costs more memory than a texture can use.
inline constexpr uint64_t kMaxDdsFileSize = kDdsHeaderSize + kMaxPixelDataSize;
