// carkit's window: the main window with its commands (main.cpp) and the
// painting of the preview picture and the owner-drawn buttons (paint.cpp).
#pragma once

#include <windows.h>

// Child control identifiers of the main window.
enum : int {
    IDC_INSTALL = 200,
    IDC_RESTORE = 201,
    IDC_README = 202,
    IDC_INFO = 203,
    IDC_ABOUT = 204,
};

// Handles WM_DESTROY, WM_PAINT and WM_DRAWITEM and returns 1 for them; 0 for
// every other message, which the window procedure then handles itself.
LRESULT handlePaintMessages(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Draws text in white, centred across the rectangle, with the context's font.
void drawCenteredText(HDC context, const RECT& rectangle, const wchar_t* text);
