// Pictures (PNG, TGA, BMP, JPEG, PSD, GIF) turned into DDS files in memory before
// they enter the pack (on worker threads: texture_intake.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dds_encode.h"
#include "log_lines.h"
#include "problem.h"

struct PictureSettings {
    DdsCompression compression = DdsCompression::automatic;
    BcQuality quality = BcQuality::normal;
    // Scale a picture whose sides are not allowed to the nearest allowed
    // size instead of refusing it.
    bool resize = false;
    // The front-end has --resize: a refusal for the sides points to it
    // rather than to the paint program alone.
    bool resizeOffered = false;
};

// The biggest picture file read; far beyond any 16384 x 16384 picture's
// honest size, and a limit before anything is allocated for it.
inline constexpr uint64_t kMaxPictureFileBytes = uint64_t(512) << 20;

// One picture's way into the pack.
struct PictureIntake {
    bool accepted = false;
    EncodedTexture texture;  // every mip level; ddsFileOf makes the DDS file
    // The refusal: the error naming the rule and the file, then on lines of
    // their own what was found ("found 300 x 200") and what to do when there
    // is one thing to do ("use --resize ..."). Code none when accepted.
    Problem refusal;
    // Said on the way in when accepted ("Resized 300 x 200 to 256 x 256: a.png").
    LogLine note;
};

// True for the files a texture folder offers: .dds and the pictures, in any case.
bool isTextureFileName(const std::string& fileName);

// The line for a file of the texture folder that is no texture file, naming
// the file, the reason and the fix: an error for a picture in a format
// texforge does not read (the modder meant it as a texture, so it counts as
// rejected), a warning for anything else (a readme, a thumbnail database).
LogLine leftOutLine(const std::string& fileName);

// The hint after a refusal for the sides, W x H being the nearest allowed
// sides: "use --resize to scale it to W x H, or resize the picture" when the
// front-end has --resize, else "resize the picture to W x H".
std::string sidesHint(uint32_t width, uint32_t height, bool resizeOffered);

// From the picture file's bytes (fileName names it in the lines).
PictureIntake pictureIntakeFromBytes(const std::string& fileName, const uint8_t* data, size_t size,
                                     const PictureSettings& settings);
// Reads the file at path (a regular file, at most kMaxPictureFileBytes) first.
PictureIntake pictureIntakeFromFile(const std::string& path, const PictureSettings& settings);
