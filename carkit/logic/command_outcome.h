// What a carkit command tells the user, as a value: every message with its
// kind, in the order the user reads them. The logic never shows anything;
// the window turns the messages into message boxes, the command-line tool
// into lines on stdout and stderr.
#pragma once

#include <string>
#include <vector>

#include "problem.h"

// The two commands that change a game folder. Their messages name them as
// the user knows them from the window: "Installation ...", "Uninstallation ...".
enum class Command { install, restore };
const char* commandWord(Command command);

// success: the command did what was asked, error: why it stopped (both a
// message box in the window); note and warning are for the terminal only.
struct Message {
    Severity kind;
    std::string text;  // plain: lines end in '\n'; the window renders them for its message box
};

// Whether the window shows a message of this kind as a message box.
inline bool shownInWindow(Severity kind) { return kind == Severity::success || kind == Severity::error; }

struct CommandOutcome {
    bool ok = false;
    std::vector<Message> messages;
    // Restore found no install record and no car backups: nothing is
    // installed for the car in that folder.
    bool nothing_installed = false;

    void add(Severity kind, const std::string& text) { messages.push_back({kind, text}); }
    // Adds the failure message; the outcome stays failed. Returns the outcome,
    // so a command can end with `return outcome.fail(...)`.
    CommandOutcome& fail(const std::string& text) {
        add(Severity::error, text);
        ok = false;
        return *this;
    }
    CommandOutcome& succeed(const std::string& text) {
        add(Severity::success, text);
        ok = true;
        return *this;
    }
};
