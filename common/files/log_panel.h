// The read-only text panel that shows texforge's progress and error lines:
// a multi-line edit control over the top of its parent window, leaving a
// 45-pixel strip at the bottom for the parent's buttons. Built only for
// Windows; one instance per program.
#pragma once

#include <string>

#include "platform.h"  // WindowHandle

struct LogPanel {
    WindowHandle parent = nullptr;
    WindowHandle panel = nullptr;
    // Every line added so far, each followed by "\r\n": what the panel shows.
    std::string text;
    // When on, add() also appends each line to "log.txt" beside the program.
    bool fileLogging = false;

    // Creates the panel (and its Arial 16 font) over the parent's client area
    // and switches file logging off.
    void create(WindowHandle parentWindow);
    // Follows the parent's new client size.
    void resize();
    // Appends a line, shows the whole text scrolled to its end and lets the
    // window repaint before returning.
    void add(const std::string& message);
    void setFileLogging(bool on) { fileLogging = on; }
    void place(int x, int y, int width, int height);
};

// The height of the strip below the panel that holds the parent's buttons.
inline constexpr int kLogPanelButtonStrip = 45;
