// Windows-only helpers of the two GUI programs: the main window's skeleton,
// the message pumps that keep a window painted during long work, the
// standard open and save dialogs, and zero-filled blocks from the process
// heap. Built only for Windows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform.h"  // WindowHandle

// What sets one program's main window apart; the rest is the same for both.
struct MainWindowSpec {
    const wchar_t* className = nullptr;
    const wchar_t* title = nullptr;
    WNDPROC windowProc = nullptr;
    const wchar_t* icon = nullptr;  // the icon resource, large and small
    int background = NULL_BRUSH;    // a stock brush (GetStockObject)
    DWORD style = 0;
    int width = 0, height = 0;
    // Once the window exists, before it shows: its children and first text.
    void (*prepare)(HWND window) = nullptr;
    // Once it shows, before the first message; false ends the program with 0.
    bool (*start)(HWND window) = nullptr;
};

// Registers the window class, creates the window in the middle of the
// desktop, shows it and dispatches its messages until WM_QUIT. Returns the
// quit message's code, or 0 when the window could not be made or start
// said no.
int runMainWindow(HINSTANCE instance, int showCommand, const MainWindowSpec& spec);

// Dispatches every waiting paint message of the thread, nothing else, so a
// window repaints while a command runs and its clicks stay queued.
void pumpPaintMessages();
// The same over every waiting message.
void pumpMessages();

// filterPieces alternate description and pattern ("Textures", "*.dds").
// Each returns the chosen path, or "" when the user cancels.
std::string openFileDialog(WindowHandle owner, const std::vector<std::string>& filterPieces,
                           const std::string& defaultExtension, const std::string& initialFolder, unsigned flags);
std::string saveFileDialog(WindowHandle owner, const std::string& suggestedName,
                           const std::vector<std::string>& filterPieces, const std::string& defaultExtension,
                           const std::string& initialFolder, unsigned flags, bool askBeforeOverwriting);
std::string saveFileDialogPlain(WindowHandle owner, const std::vector<std::string>& filterPieces,
                                const std::string& defaultExtension, const std::string& initialFolder, unsigned flags,
                                bool askBeforeOverwriting);

// A zero-filled block from the process heap, or null.
void* heapAllocZeroed(size_t byteCount);
void heapFree(void* block);
