/*
 * Keeps a count of free bytes under one mutex, on which take blocks until giveBack returns enough.
 */
#include "picture_budget.h"

bool PictureBudget::take(uint64_t bytes) {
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
    // Waiters need different amounts; waking one might pick one still short.
    freed.notify_all();
}

PictureBudget& pictureBudget() {
    static PictureBudget budget(kPictureBudgetBytes);
    return budget;
}
