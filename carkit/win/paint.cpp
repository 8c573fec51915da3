// The preview picture mod\view.bmp painted at the top left of the client
// area, and the owner-drawn buttons painted over it.
#include <string>

#include "carkit_window.h"
#include "platform.h"
#include "win_text.h"

// Made during static initialisation, in this order (definitions within one
// file are initialised top to bottom). The logic's CarMod object lives in
// another file, so its construction may come before or after these; neither
// side reads the other while being built (CarMod's construction does no
// work), so the order between the two files cannot matter. programFolder()
// keeps its state in a function-local static and is safe to call this early.
const std::string previewPath = programFolder() + "mod\\view.bmp";
// Null when the picture is missing or not a bitmap; deleted with the window.
HBITMAP previewBitmap =
    static_cast<HBITMAP>(LoadImageW(nullptr, widen(previewPath).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
// The buttons' caption font; lives until the process ends.
const HFONT buttonFont = CreateFontW(15, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Courier New");

namespace {

const COLORREF kPressedFill = RGB(255, 40, 40);
const COLORREF kNormalFill = RGB(40, 40, 160);
const COLORREF kCaptionColor = RGB(255, 255, 255);

void paintPreview(HWND window) {
    PAINTSTRUCT paint;
    const HDC context = BeginPaint(window, &paint);
    if (previewBitmap) {
        const HDC memory = CreateCompatibleDC(context);
        BITMAP picture{};
        GetObjectW(previewBitmap, sizeof picture, &picture);
        const HGDIOBJ previous = SelectObject(memory, previewBitmap);
        // Natural size, no scaling: the paint context clips to the client area.
        BitBlt(context, 0, 0, picture.bmWidth, picture.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    EndPaint(window, &paint);
}

void drawButton(const DRAWITEMSTRUCT& item) {
    // A focus-only change keeps the face that is already there.
    if (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        const HBRUSH fill = CreateSolidBrush((item.itemState & ODS_SELECTED) ? kPressedFill : kNormalFill);
        FillRect(item.hDC, &item.rcItem, fill);
        DeleteObject(fill);
    }
    wchar_t caption[256] = {};
    GetWindowTextW(item.hwndItem, caption, 256);
    FrameRect(item.hDC, &item.rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(item.hDC, TRANSPARENT);
    SelectObject(item.hDC, buttonFont);
    drawCenteredText(item.hDC, item.rcItem, caption);
}

}  // namespace

void drawCenteredText(HDC context, const RECT& rectangle, const wchar_t* text) {
    // The length of the very text drawn, in its own UTF-16 units.
    const int length = static_cast<int>(std::char_traits<wchar_t>::length(text));
    SIZE extent{};
    GetTextExtentPoint32W(context, text, length, &extent);
    SetTextColor(context, kCaptionColor);
    // (top + height) / 2 centres a caption in a rectangle that starts at 0,
    // which every button's item rectangle does.
    TextOutW(context, (rectangle.right - extent.cx) / 2, (rectangle.top + extent.cy) / 2, text, length);
}

LRESULT handlePaintMessages(HWND window, UINT message, WPARAM, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            if (previewBitmap) DeleteObject(previewBitmap);
            previewBitmap = nullptr;
            PostQuitMessage(0);
            return 1;
        case WM_PAINT:
            paintPreview(window);
            return 1;
        case WM_DRAWITEM:
            drawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return 1;
        default:
            return 0;
    }
}
