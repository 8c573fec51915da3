// Pictures (PNG, TGA, BMP, JPEG) turned into DDS files in memory before
// they enter the pack, and the ordered stage that does this on worker
// threads while the compile run goes through its files in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <vector>

#include "dds_encode.h"

struct PictureSettings {
    DdsCompression compression = DdsCompression::automatic;
    BcQuality quality = BcQuality::normal;
    // Scale a picture whose sides are not allowed to the nearest allowed
    // size instead of refusing it.
    bool resize = false;
};

// The biggest picture file read; far beyond any 16384 x 16384 picture's
// honest size, and a limit before anything is allocated for it.
inline constexpr uint64_t kMaxPictureFileBytes = uint64_t(512) << 20;

// One picture's way into the pack.
struct PictureIntake {
    bool accepted = false;
    std::vector<uint8_t> dds;  // the whole DDS file, every mip level
    // The refusal: the line naming the rule and the file, then what was
    // found ("  found 300 x 200"). Empty when accepted.
    std::string refusal;
    std::string found;
    // Said on the way in when accepted ("Resized 300 x 200 to 256 x 256: a.png").
    std::string note;
};

// True for the files a texture folder offers: .dds and the pictures, in any case.
bool isTextureFileName(const std::string& fileName);

// From the picture file's bytes (fileName names it in the lines).
PictureIntake pictureIntakeFromBytes(const std::string& fileName, const uint8_t* data, size_t size,
                                     const PictureSettings& settings);
// Reads the file at path (a regular file, at most kMaxPictureFileBytes) first.
PictureIntake pictureIntakeFromFile(const std::string& path, const PictureSettings& settings);

// Runs pictureIntakeFromFile for a list of paths on up to `threads` worker
// threads at a time, ahead of the reader but never more than `threads`
// pictures in flight, so memory holds a few pictures, not the folder. take(i)
// hands the results over in the order of the list.
class PictureStage {
public:
    PictureStage(std::vector<std::string> paths, PictureSettings settings, unsigned threads);
    ~PictureStage();
    PictureStage(const PictureStage&) = delete;
    PictureStage& operator=(const PictureStage&) = delete;

    size_t size() const { return paths_.size(); }
    // The result for paths[index]; call with index 0, 1, 2 ... in turn.
    PictureIntake take(size_t index);

private:
    void startUpTo(size_t end);

    std::vector<std::string> paths_;
    PictureSettings settings_;
    unsigned threads_;
    size_t started_ = 0;
    std::deque<std::future<PictureIntake>> inFlight_;  // paths_[started_ - inFlight_.size()] onwards
};
