// What the Windows platform files share: paths in the form the wide
// services take, the system's reasons as Problems, and the one open that
// every file call goes through, reaching a name beneath a held root from
// the root's handle one name at a time.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform.h"

inline const char* const kInjected = "injected fault";

inline HANDLE handleOf(NativeFile file) { return reinterpret_cast<HANDLE>(file); }
inline NativeFile nativeOf(HANDLE handle) { return reinterpret_cast<NativeFile>(handle); }

struct FindHandle {
    HANDLE handle;
    explicit FindHandle(HANDLE h) : handle(h) {}
    ~FindHandle() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
};

// Closes what it holds unless told it does not own it (a root's handle).
struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool owned = true;
    Handle() = default;
    Handle(HANDLE h, bool own) : handle(h), owned(own) {}
    Handle(Handle&& other) noexcept : handle(other.handle), owned(other.owned) { other.handle = INVALID_HANDLE_VALUE; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle = other.handle;
            owned = other.owned;
            other.handle = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    ~Handle() { reset(); }
    void reset() {
        if (handle != INVALID_HANDLE_VALUE && owned) CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    HANDLE release() {
        const HANDLE h = handle;
        handle = INVALID_HANDLE_VALUE;
        return h;
    }
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

// The system's reason for the last failure (GetLastError) in words, its
// kind from the system's code: a missing name is notFound, a file another
// program holds is busy, anything else what the call calls its failure.
// The system's code stays the last error, for a caller that tells finer.
Problem systemProblem(ProblemCode code, const std::string& path = "");
// A refusal of this layer's own. The last error is cleared, so no caller
// takes an earlier call's system code for its reason.
Problem ownRefusal(ProblemCode code, const std::string& reason, const std::string& path = "");

// ---- path forms --------------------------------------------------------------------

bool sameText(const std::wstring& a, const std::wstring& b);
// The names Windows gives to devices in every folder ("NUL", "con.txt").
bool reservedDeviceName(const std::wstring& name);
// A path for the wide services, in the \\?\ form. A name the system would
// rewrite into another name is refused; "no file name" is notFound.
Result<std::wstring> systemPath(const std::string& utf8);
// The last name of a path (after its last separator).
std::wstring lastName(const std::wstring& path);
std::wstring withoutFinalSeparators(std::wstring path);
// For messages: the path as the user knows it, without the \\?\ form.
std::string shownPath(const std::wstring& path);
// The name of the file or folder behind a handle with every link resolved,
// in the \\?\ form, without a final separator.
bool finalPathOf(HANDLE file, std::wstring& path);
bool attributesOf(HANDLE file, DWORD& attributes);
// Something the directory lists under this name (\\?\ form, no wildcard)
// that may not open: on Wine a Unix link to nothing.
bool listedName(const std::wstring& path);

// ---- opens -----------------------------------------------------------------------

// CreateFileW's requests, also in NtCreateFile's terms.
struct OpenRequest {
    DWORD access = 0;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD disposition = OPEN_EXISTING;
    DWORD flags = 0;      // FILE_FLAG_*
    bool folder = false;  // create a folder (with CREATE_NEW)
    // What the call calls the system's refusal of the open itself.
    ProblemCode failure = ProblemCode::cannotOpen;
};

// What an open reached.
struct Opened {
    Handle file;
    // The last name is a link: a reparse point (opened itself), or a link
    // the system followed all the same (Wine shows a Unix symbolic link as a
    // plain file and opens what it points to).
    bool linked = false;
    std::wstring path;  // the \\?\ path asked for, set even when the open fails
};

// A held root as the platform files see it.
struct HeldRoot {
    FolderRoot* root = nullptr;
    std::wstring given;  // the root's path in the \\?\ form, no final separator
    std::wstring final;  // where its handle led when it was taken
};
// The innermost held root that path (\\?\ form) lies beneath, not the root
// itself, and the names from it to path; false when there is none.
bool rootOf(const std::wstring& path, HeldRoot& found, std::vector<std::wstring>& names);
// The folder that holds the last of names, reached from the root's handle
// one name at a time, none of them a link nor ".."; a Problem about path.
Status parentBeneath(const HeldRoot& held, const std::vector<std::wstring>& names, const std::string& path,
                     Handle& folder);

// Opens path as CreateFileW would, but: refused forms are refused; beneath a
// held root the file is reached from the root's handle without following a
// link, and what the handle reached is checked to be the very name asked
// for. Outside roots the last name's link is followed only without
// FILE_FLAG_OPEN_REPARSE_POINT.
Status openPath(const std::string& path, const OpenRequest& request, Opened& opened);
// Opens the name itself for examining, nothing of its content asked for, so
// a device is not started and a file held by another program still answers.
Status openName(const std::string& path, DWORD access, Opened& opened);
// An existing regular file; a device, a folder or a link is notAFile.
Result<NativeFile> openRegular(const std::string& path, DWORD access, DWORD share);

// ---- identities ------------------------------------------------------------------

Result<FileIdentity> identityOfHandle(HANDLE file);
// The identity of an opened name; a link followed all the same counts as a link.
Result<FileIdentity> identityOfOpened(const Opened& opened);
