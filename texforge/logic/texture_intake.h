// One file of the texture folder on its way into the pack: read (a DDS
// file) or decoded and encoded (a picture) on a worker thread, with its
// block's compression begun there too, then handed to the compile run in
// the folder's order. Reading, encoding and compressing thus use every
// core while the run itself only checks, logs and keeps what it is given.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "early_compression.h"
#include "file_ops.h"
#include "picture_intake.h"

struct TextureIntake {
    bool isPicture = false;
    bool notRegular = false;  // a FIFO, a device, a dangling link: never opened
    FileRead read;            // a DDS file: how reading it went
    PictureIntake picture;    // a picture: its refusal or note (its DDS bytes are moved to dds)
    std::vector<uint8_t> dds;  // the DDS file as read, or as made from the picture
    std::shared_ptr<EarlyBlock> early;  // the block's beginning, or null
};

// How much pixel data the workers of one run may still begin early.
class EarlyBudget {
public:
    explicit EarlyBudget(uint64_t bytes) : left_(bytes) {}
    // True (and counted) when `bytes` more fit.
    bool claim(uint64_t bytes);

private:
    std::atomic<uint64_t> left_;
};

// Runs on a worker thread: everything of the file's way in that needs no
// other file.
TextureIntake takeInTextureFile(const std::string& path, const PictureSettings& settings, EarlyBudget& budget);
