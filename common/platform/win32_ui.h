// Windows-only helpers of the two GUI programs: the message pumps that keep a
// window painted during long work, the standard open and save dialogs, and
// zero-filled blocks from the process heap. Built only for Windows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform.h"  // WindowHandle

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
