// Screenshots and colours read back from the screen.
#include "ui_automation.h"

#include <cstdio>
#include <vector>

// Copies the area into a bitmap, reads it back as 24-bit rows and writes the two headers and the
// pixels. The result tells only whether the file was written.
bool saveScreenshot(const RECT& area, const std::string& path) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context.
    SelectObject(memory, previous);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A positive height means rows from the bottom up, the usual order in a BMP file.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16.
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<char> pixels(static_cast<size_t>(stride) * height);
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    // 24-bit pixels need no colour table, so they follow the headers directly, at 14 + 40 = 54.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool written = std::fwrite(&file, sizeof file, 1, f) == 1 && std::fwrite(&header, sizeof header, 1, f) == 1 &&
                   std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    // fclose comes first so that the file is closed even after a failed write. It also flushes, so
    // its own failure counts.
    return std::fclose(f) == 0 && written;
}

namespace {

// Waits (at most a few seconds) until no window of another process covers
// the window, such as the console of a script the program started.
void waitUncovered(HWND window) {
    // Any shared area counts, whichever window is in front; edges that only touch do not. The
    // result of the wait is dropped, so after the time limit the caller goes on regardless.
    waitUntil(
        [&] {
            RECT mine{}, theirs{}, overlap{};
            GetWindowRect(window, &mine);
            for (HWND other : topWindowsOf(0)) {
                GetWindowRect(other, &theirs);
                if (processOf(other) != processOf(window) && IntersectRect(&overlap, &mine, &theirs)) return false;
            }
            return true;
        },
        10000);
}

}  // namespace

// The rectangle is taken after the wait, so a window that moved meanwhile is still framed
// correctly.
void screenshotOf(HWND window, const std::string& path) {
    waitUncovered(window);
    RECT r{};
    GetWindowRect(window, &r);
    Sleep(300);  // let the last paint reach the screen
    check(saveScreenshot(r, path), "screenshot " + path);
}

// Reads the screen rather than the window's own drawing, so a window lying on top gives its colour
// instead. GetPixel returns CLR_INVALID for a point off the screen.
COLORREF clientPixel(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    const HDC screen = GetDC(nullptr);
    const COLORREF color = GetPixel(screen, p.x, p.y);
    ReleaseDC(nullptr, screen);
    return color;
}

namespace {

// Red is the low byte of a COLORREF: 0x0000FF gives "255,0,0".
std::string colorText(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c));
}

}  // namespace

void checkColor(COLORREF actual, COLORREF expected, const std::string& what) {
    check(actual == expected, what + " is " + colorText(expected), "got " + colorText(actual));
}

// Painting may lag behind, so this polls for up to 5 seconds. The pixel is then read once more, so
// that a failure reports the colour really there.
void expectClientColor(HWND window, int x, int y, COLORREF expected, const std::string& what) {
    waitUntil([&] { return clientPixel(window, x, y) == expected; }, 5000);
    checkColor(clientPixel(window, x, y), expected, what);
}
