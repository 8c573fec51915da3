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
