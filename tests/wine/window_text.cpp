// Starts a Windows program, waits for its main window (by class), writes
// the wide text of every child control and of each message box the program
// shows at start to stdout in UTF-8, one "CLASS: text" line each (line
// breaks as \r \n), then closes the program. The texts are read as UTF-16
// (WM_GETTEXT to a Unicode window), so a name shows exactly as the window
// holds it, whatever the code page.
//
// Usage: window_text PROGRAM.exe WINDOW_CLASS
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring textOf(HWND window) {
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(wcslen(text.c_str()));
    return text;
}

void print(const char* kind, const std::wstring& text) {
    std::string line = utf8(text), shown;
    for (char c : line) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    std::printf("%s: %s\n", kind, shown.c_str());
}

struct Search {
    DWORD process;
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK findWindow(HWND window, LPARAM parameter) {
    Search& search = *reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (owner == search.process && IsWindowVisible(window) && wcscmp(name, search.className) == 0) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK printChild(HWND child, LPARAM) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    print(utf8(name).c_str(), textOf(child));
    return TRUE;
}

HWND waitFor(DWORD process, const wchar_t* className, DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 100) {
        Search search{process, className, nullptr};
        EnumWindows(findWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(100);
    }
    return nullptr;
}

}  // namespace

int main() {
    // The arguments in UTF-16: the program's path may hold any name.
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3) {
        std::fprintf(stderr, "usage: window_text PROGRAM.exe WINDOW_CLASS\n");
        return 2;
    }
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
    std::wstring folder = argv[1];
    folder = folder.substr(0, folder.find_last_of(L'\\'));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &info)) {
        std::printf("START FAILED: %lu\n", GetLastError());
        return 1;
    }
    // A message box at start (a refusal) comes before or instead of the window.
    const HWND box = waitFor(info.dwProcessId, L"#32770", 3000);
    if (box) {
        EnumChildWindows(box, printChild, 0);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    const HWND window = waitFor(info.dwProcessId, argv[2], box ? 3000 : 8000);
    if (window) {
        EnumChildWindows(window, printChild, 0);
        PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
        std::printf("NO WINDOW\n");
    }
    if (WaitForSingleObject(info.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 1);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    std::printf("EXIT: %lu\n", code);
    return 0;
}
