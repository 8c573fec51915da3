/*
 * Keeps a count of free bytes that decoders wait on, and ties each decode to a share of it. On
 * success the share stays with the caller, so the picture's memory remains counted until the
 * caller drops it.
 */
#include "picture_budget.h"

bool PictureBudget::take(uint64_t bytes) {
    // Without this test the wait below could never end, since left never exceeds total.
    if (bytes > total) return false;
    std::unique_lock<std::mutex> hold(mutex);
    freed.wait(hold, [&] { return left >= bytes; });
    left -= bytes;
    return true;
}

void PictureBudget::giveBack(uint64_t bytes) {
    {
        std::lock_guard<std::mutex> hold(mutex);
        left += bytes;
    }
    // Waiters need different amounts: waking just one could pick one that still does not fit while
    // another would.
    freed.notify_all();
}

PictureBudget& pictureBudget() {
    static PictureBudget budget(kPictureBudgetBytes);
    return budget;
}

namespace {

// Rounds up: 1048577 bytes give "2 MB".
std::string megabytes(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB"; }

}  // namespace

bool decodeWithinBudget(const uint8_t* data, size_t size, const PictureHeader& header, uint32_t maxSide, uint64_t need,
                        std::optional<BudgetShare>& share, RgbaImage& picture, PictureRefusal& refusal) {
    picture = RgbaImage();
    if (const Status fits = pictureDataFits(data, size, header); !fits) {
        refusal = {kPictureUnreadable, fits.problem.text};
        return false;
    }
    // emplace first destroys a share already held here, returning its bytes before the new wait.
    share.emplace(pictureBudget(), need);
    if (!share->granted()) {
        refusal = {kPictureTooLarge, std::to_string(header.width) + " x " + std::to_string(header.height) +
                                         ", needing about " + megabytes(need) + " of memory, more than the " +
                                         megabytes(pictureBudget().size()) + " pictures may take"};
        return false;
    }
    Result<RgbaImage> decoded = decodePicture(data, size, maxSide);
    if (!decoded) {
        refusal = {kPictureUnreadable, decoded.problem.text};
        return false;
    }
    picture = std::move(decoded.value);
    return true;
}
