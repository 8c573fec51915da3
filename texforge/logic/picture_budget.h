// The memory that pictures being decoded, resized and encoded may hold at
// once, shared by every worker thread: a picture takes its share before
// its first pixel is decoded and gives it back when its DDS file is made,
// so more threads make more pictures wait, not a higher peak.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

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
