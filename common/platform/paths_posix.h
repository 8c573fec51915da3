// What the POSIX platform files share: a path turned into a place (a folder
// handle and one name within it), walked from a held root when there is one.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform.h"

inline int fdOf(NativeFile file) { return static_cast<int>(file); }

inline const char* const kInjected = "injected fault";

// The system's reason for the last failure (errno), in words; a missing
// name is notFound whatever the caller would call its failure.
inline Problem errnoProblem(ProblemCode code, const std::string& path = "") {
    const int reason = errno;
    return fileProblem(reason == ENOENT || reason == ENOTDIR ? ProblemCode::notFound : code, std::strerror(reason),
                       path);
}

// ---- places: a folder handle and a name within it ----------------------------
//
// Every call that takes a path turns it into a place first. A path beneath
// a held root is walked from the root's handle one component at a time,
// refusing links and "..", so what the call acts on is the file beneath the
// folder that was checked, whatever is renamed meanwhile. Other paths are
// taken as they are, except one too long for the system, which is walked
// from the current folder (links followed: the user named it).

struct Place {
    int dir = AT_FDCWD;
    std::string name;     // one component, or "." for the folder itself
    bool owned = false;   // dir is ours to close
    bool rooted = false;  // reached beneath a root: never follow a link
    Place() = default;
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (owned) ::close(dir);
    }
    const char* c() const { return name.c_str(); }
    int noFollow() const { return rooted ? O_NOFOLLOW : 0; }
    int statFlags() const { return rooted ? AT_SYMLINK_NOFOLLOW : 0; }
};

// The innermost held root whose folder contains path, or null.
const FolderRoot* rootOf(const std::string& path);
// The place of path; errno stays the system's on failure (ELOOP for a link
// beneath a root), and the Problem's code is notFound or refused.
Status placeOf(const std::string& path, Place& place);
// lstat (stat outside a root where links are followed) of a place.
int statPlace(const Place& place, struct stat& info, bool followOutsideRoot);
bool statPath(const std::string& path, struct stat& info, bool followOutsideRoot);
// Opens without blocking on a FIFO, then checks the kind of file before any
// byte is read or written. flags may add O_CREAT (with mode 0666).
Result<NativeFile> openRegular(const std::string& path, int flags);
