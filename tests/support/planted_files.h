// The odd things the safety tests plant where a file belongs: links, FIFOs,
// device nodes, files a user may not write. On POSIX they are made
// directly. The Windows build's tests run under Wine, where a link is
// planted from the Linux side as a Unix link by /bin/sh (Wine shows it as
// the file or folder it leads to, and its CreateSymbolicLink makes
// nothing); Windows has no FIFOs or device nodes, so a test or a case that
// needs one is skipped with the reason.
#pragma once

#include <filesystem>
#include <string>

#include "platform.h"

#ifdef _WIN32
#include <windows.h>

#include "win_text.h"
#else
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace planted {

#ifdef _WIN32
inline constexpr bool kHasFifos = false;
inline constexpr const char* kNoFifos = "Windows has no FIFOs or device nodes";
inline constexpr const char* kNullDevice = "NUL";

inline bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The Unix name of a Windows path under Wine; "" elsewhere.
inline std::string unixName(const std::string& path) {
    using Call = char*(CDECL*)(const wchar_t*);
    const auto call = reinterpret_cast<Call>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = call ? call(widen(path).c_str()) : nullptr;
    if (!name) return std::string();
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// A Unix program that Wine starts cannot be awaited: the command leaves a
// marker last, and the marker is awaited.
inline bool runUnix(const std::string& command, const std::string& marker) {
    const std::string line = "/bin/sh -c \"" + command + " && touch '" + unixName(marker) + "'\"";
    std::wstring wide = widen(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &wide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 1000 && GetFileAttributesW(widen(marker).c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(10);
    return DeleteFileW(widen(marker).c_str()) != 0;
}

// link becomes a symbolic link to target (a file or a folder, existing or not).
inline void plantLink(const std::string& target, const std::string& link) {
    // A relative target stays relative, as the link would hold it.
    const bool relative = target.find(':') == std::string::npos && target[0] != '\\' && target[0] != '/';
    std::string to = relative ? target : unixName(target), at = unixName(link);
    while (to.size() > 1 && to.back() == '/') to.pop_back();
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    if (to.empty() || at.empty() || !runUnix("ln -s '" + to + "' '" + at + "'", link + ".planted"))
        throw std::runtime_error("cannot plant a link at " + link);
}
// Removes the name itself, a Unix link included (Windows' removal would not).
inline void removeName(const std::string& path) {
    if (!underWine()) {
        std::filesystem::remove(path);
        return;
    }
    if (!runUnix("rm -rf '" + unixName(path) + "'", path + ".removed"))
        throw std::runtime_error("cannot remove " + path);
}
inline bool makeFifo(const std::string&) { return false; }
inline bool makeNullDevice(const std::string&) { return false; }
// Wine run as root writes read-only files all the same; Windows does not.
inline bool writeProtectionHolds() { return !underWine(); }
#else
inline constexpr bool kHasFifos = true;
inline constexpr const char* kNoFifos = "";
inline constexpr const char* kNullDevice = "/dev/null";

inline void plantLink(const std::string& target, const std::string& link) {
    std::filesystem::create_symlink(target, link);
}
inline void removeName(const std::string& path) { std::filesystem::remove(path); }
inline bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
inline bool makeNullDevice(const std::string& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}
// root writes files whatever their modes.
inline bool writeProtectionHolds() { return ::geteuid() != 0; }
#endif

// A link seen as a link: Wine shows a Unix link as what it leads to, and only
// the platform layer, which asks where the handle leads, tells.
inline bool isLink(const std::string& path) {
    const Result<FileIdentity> identity = identityOfPath(path);
    return identity && identity.value.kind == FileKind::link;
}

}  // namespace planted

// Skips the test where it needs a FIFO or a device node.
#define SKIP_WITHOUT_FIFOS() \
    if (!planted::kHasFifos) GTEST_SKIP() << planted::kNoFifos
