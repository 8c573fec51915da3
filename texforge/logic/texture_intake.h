// One file of the texture folder on its way into the pack: read (a DDS
// file) or decoded and encoded (a picture) on a worker thread, then handed
// to the compile run in the folder's order. Reading and encoding thus use
// every core while the run itself only checks, logs and keeps what it is
// given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_ops.h"
#include "picture_intake.h"

struct TextureIntake {
    bool isPicture = false;
    bool notRegular = false;           // a FIFO, a device, a dangling link: never opened
    PictureIntake picture;             // a picture: its refusal or note, or its encoded texture
    Result<std::vector<uint8_t>> dds;  // a DDS file: its bytes, or why reading failed
};

// Runs on a worker thread: everything of the file's way in that needs no
// other file.
TextureIntake takeInTextureFile(const std::string& path, const PictureSettings& settings);
