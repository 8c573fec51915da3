#include "log_panel.h"

#include <windows.h>

#include "log.h"
#include "win32_ui.h"
#include "win_text.h"

namespace {

HWND handleOf(WindowHandle window) { return static_cast<HWND>(window); }

}  // namespace

void LogPanel::create(WindowHandle parentWindow) {
    parent = parentWindow;
    RECT client{};
    GetClientRect(handleOf(parent), &client);
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(handleOf(parent), GWLP_HINSTANCE));
    panel = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE,
        0, 0, client.right, client.bottom - kLogPanelButtonStrip, handleOf(parent), nullptr, instance, nullptr);
    // Created once; it lives as long as the process.
    const HFONT font = CreateFontW(16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Arial");
    SendMessageW(handleOf(panel), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    fileLogging = false;
}

void LogPanel::resize() {
    RECT client{};
    GetClientRect(handleOf(parent), &client);
    MoveWindow(handleOf(panel), 0, 0, client.right, client.bottom - kLogPanelButtonStrip, TRUE);
}

void LogPanel::add(const std::string& message) {
    text += message;
    text += "\r\n";
    // The whole text is sent again each time; without redraw the panel does
    // not flicker through the intermediate states.
    SendMessageW(handleOf(panel), WM_SETREDRAW, FALSE, 0);
    // UTF-8 inside, UTF-16 to the control: every name shows on any code page.
    SetWindowTextW(handleOf(panel), widen(text).c_str());
    SendMessageW(handleOf(panel), WM_VSCROLL, SB_BOTTOM, 0);
    SendMessageW(handleOf(panel), WM_SETREDRAW, TRUE, 0);
    // Turning redraw back on does not repaint by itself; what changed while it
    // was off must be invalidated for the pump below to have work.
    InvalidateRect(handleOf(panel), nullptr, TRUE);
    pumpPaintMessages();
    if (fileLogging) appendLogLine("log.txt", message);
}

void LogPanel::place(int x, int y, int width, int height) { MoveWindow(handleOf(panel), x, y, width, height, TRUE); }
