// What a front-end hands a compile run or a pack write besides its inputs:
// where the lines go, how many threads work, and the window's hooks.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "log_lines.h"
#include "problem.h"

struct RunHooks {
    // Every progress and error line, its severity beside its text (null:
    // dropped).
    LogSink log;
    // Called after each block of the pack has compressed (null: nobody watches).
    std::function<void(size_t done, size_t total)> progress;
    // Threads that read files, encode pictures and compress blocks; 0: one
    // per core. The pack is the same for any number.
    unsigned threads = 0;
    // Called on the calling thread now and then while it waits for those
    // threads, e.g. to let a window repaint (null: nothing).
    std::function<void()> whileWaiting;
    // Asked on the calling thread at every texture boundary (each file taken
    // in, each block written): true stops the run there, nothing is written
    // and the old pack stays as it was (null: never stops). The window's
    // close button sets it.
    std::function<bool()> stopRequested;

    bool stopNow() const { return stopRequested && stopRequested(); }
    void say(const LogLine& line) const {
        if (log) log(line);
    }
    void say(Severity severity, const std::string& text) const { say(LogLine{severity, text}); }
    void say(const Problem& problem) const {
        for (const LogLine& line : logLinesOf(problem)) say(line);
    }
};
