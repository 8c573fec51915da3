// The memory that pictures being decoded, resized and encoded may hold at
// once, shared by every worker thread and by every command that reads a
// picture (texforge's compile and convert, carkit's make-preview): a
// picture takes its share before its first pixel is decoded and gives it
// back when it is done with, so more threads make more pictures wait, not a
// higher peak.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "picture_codec.h"
#include "rgba_image.h"

class PictureBudget {
public:
    explicit PictureBudget(uint64_t bytes) : total(bytes), left(bytes) {}
    PictureBudget(const PictureBudget&) = delete;
    PictureBudget& operator=(const PictureBudget&) = delete;

    uint64_t size() const { return total; }
    // Waits until bytes are free and takes them; false at once when bytes
    // is more than the whole budget, which no wait can give.
    bool take(uint64_t bytes);
    void giveBack(uint64_t bytes);

private:
    const uint64_t total;
    uint64_t left;
    std::mutex mutex;
    std::condition_variable freed;
};

// Holds a share of a budget until it goes out of scope.
class BudgetShare {
public:
    BudgetShare(PictureBudget& budget, uint64_t share) : from(budget), bytes(share), held(budget.take(share)) {}
    ~BudgetShare() {
        if (held) from.giveBack(bytes);
    }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;
    bool granted() const { return held; }

private:
    PictureBudget& from;
    uint64_t bytes;
    bool held;
};

// What all pictures of the process may hold at once: with the rest of a
// compile, the run stays under 1.5 GB whatever the number of threads.
inline constexpr uint64_t kPictureBudgetBytes = uint64_t(1200) << 20;

// The process's one budget for pictures.
PictureBudget& pictureBudget();

// The words of a refusal that both programs say alike: the rule, before
// the file's name, and what was found.
inline constexpr const char* kPictureUnreadable = "Picture cannot be read: ";
inline constexpr const char* kPictureTooLarge = "Picture too large to decode: ";
inline constexpr const char* kPictureSideOverLimit = "Height and width can't be over 16384 pixels, even to resize: ";
struct PictureRefusal {
    std::string rule;   // one of the texts above
    std::string found;  // "a damaged picture (...)", "16384 x 16384, needing about ..."
};

// The last steps of every picture read, after the header and the caller's
// own rules for the sides: the file must hold what the header claims, then
// the picture waits for need bytes of the process's budget (what the
// decode takes, pictureDecodeBytes, and whatever the caller holds beside
// it while share lives), then it is decoded. False with the refusal.
bool decodeWithinBudget(const uint8_t* data, size_t size, const PictureHeader& header, uint32_t maxSide,
                        uint64_t need, std::optional<BudgetShare>& share, RgbaImage& picture,
                        PictureRefusal& refusal);
