// POSIX: paths turned into places, folders held open as roots, and the
// questions asked of a folder before anything in it is changed.
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "paths_posix.h"

namespace {

// Head of the chain of held roots, linked through outer. It points at the caller's own FolderRoot
// objects, so a root must stay at its address until releaseFolderRoot unlinks it.
FolderRoot* gInnermostRoot = nullptr;

// Longest path handed to the system in one piece; longer ones are walked.
constexpr size_t kPathLimit = PATH_MAX - 1;

// Splits at slashes and drops empty and "." parts, so "a//./b/" gives a, b. A ".." is kept,
// because what it means depends on the caller: placeOf refuses it beneath a root and walks it
// elsewhere.
std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Steps into folder name beneath dir; links refused when rooted.
int stepInto(int dir, const std::string& name, bool rooted) {
    // O_PATH yields a handle that serves only as a base for further *at calls, and needs no read
    // permission on the folder. With O_NOFOLLOW and O_DIRECTORY together a link fails with
    // ENOTDIR, not ELOOP, which stepRefusal sorts out.
    return ::openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (rooted ? O_NOFOLLOW : 0));
}

// Why a step beneath a root failed, in words; errno stays the system's.
Problem stepRefusal(int dir, const std::string& name, const std::string& walked, const std::string& path) {
    const int reason = errno;
    struct stat info {};
    Problem problem;
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        problem =
            fileProblem(ProblemCode::refused,
                        walked + " is a symbolic link: it may lead out of the folder, so it is not followed", path);
    else if (reason == ENOTDIR)
        problem = fileProblem(ProblemCode::notFound, walked + " is not a folder", path);
    else
        problem = errnoProblem(ProblemCode::cannotOpen, path);
    // A link met on the way was reported as ENOTDIR. It becomes ELOOP here, since tryLockFile
    // tells a refused link from other failures by that value.
    errno = reason == ENOTDIR && S_ISLNK(info.st_mode) ? ELOOP : reason;
    return problem;
}

// The path with every link and "." or ".." resolved, or false.
bool resolvedPath(const std::string& path, std::string& resolved) {
    // Given a null buffer, realpath allocates the result with malloc, so it has to go back through
    // free. It fails when some part of the path does not exist.
    std::unique_ptr<char, void (*)(void*)> full(::realpath(path.c_str(), nullptr), std::free);
    if (!full) return false;
    resolved = full.get();
    return true;
}

// What stops a change in an open folder, or "" when nothing does.
std::string folderChangeRefusal(int folder) {
    // The three questions go from the volume to the folder to the user, and the first that finds
    // an obstacle gives the reason. A query that itself fails, such as the flags one on a file
    // system without such flags, counts as no obstacle.
    struct statvfs volume {};
    if (::fstatvfs(folder, &volume) == 0 && (volume.f_flag & ST_RDONLY))
        return "the folder is on a read-only file system";
    int flags = 0;
    if (::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
        return "the folder is marked immutable or append-only (chattr +i or +a): clear that mark first";
    // Adding or removing a name takes both write and search permission. AT_EACCESS asks for the
    // effective user, the one real changes are checked against.
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return "this user may not change files in the folder (" + std::string(std::strerror(errno)) +
               "): give the user write permission, or run as the folder's owner";
    return std::string();
}

}  // namespace

const FolderRoot* rootOf(const std::string& path) {
    for (const FolderRoot* root = gInnermostRoot; root; root = root->outer) {
        const std::string& base = root->path;
        // A root's path ends in a slash, so a plain prefix test respects whole names: "game/"
        // contains "game/a" but not "game2/a". The comparison is of text alone, so another
        // spelling of the same folder does not match.
        if (path.compare(0, base.size(), base) == 0) return root;
        // The folder itself may be named without its slash: "game" has 4 characters, one fewer
        // than "game/", and matches its start.
        if (path.size() + 1 == base.size() && base.compare(0, path.size(), path) == 0) return root;
    }
    return nullptr;
}

// Expects a freshly made Place, as the branches set only the fields they change. Beneath root
// "game/", the path "game/data/a.car" splits into data and a.car; the loop opens data, and the
// place becomes that handle with the name a.car.
Status placeOf(const std::string& path, Place& place) {
    if (path.empty()) return fileProblem(ProblemCode::notFound, "no file name");
    const FolderRoot* root = rootOf(path);
    std::vector<std::string> parts;
    int dir = AT_FDCWD;
    std::string walked;
    if (root) {
        place.rooted = true;
        dir = static_cast<int>(root->folder);
        walked = root->path;
        parts = componentsOf(path.size() < root->path.size() ? std::string() : path.substr(root->path.size()));
        for (const std::string& part : parts)
            if (part == "..") {
                // No system call failed here, yet callers may read errno after a refusal, so it is
                // given a value of its own.
                errno = EACCES;
                return fileProblem(ProblemCode::refused, "leads out of " + root->path + " through \"..\"", path);
            }
    } else if (path.size() <= kPathLimit) {
        // The directory stays AT_FDCWD and the whole path is the name, leaving the system to
        // resolve it, links included.
        place.name = path;
        return Status();
    } else {
        parts = componentsOf(path);
        if (path[0] == '/') dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), place.owned = true, walked = "/";
    }
    if (parts.empty()) {
        // Nothing is left after the split when the path names the starting folder itself. For a
        // root the handle is borrowed, so owned stays false and the Place's destructor leaves it
        // open.
        place.dir = dir;
        place.name = ".";
        return Status();
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        walked += parts[i];
        const int next = stepInto(dir, parts[i], place.rooted);
        if (next < 0) {
            const Problem problem =
                place.rooted ? stepRefusal(dir, parts[i], walked, path) : errnoProblem(ProblemCode::cannotOpen, path);
            const int reason = errno;
            // Clearing owned keeps the destructor from closing the same descriptor again. The
            // errno saved above is put back because close may change it.
            if (place.owned) ::close(dir);
            place.owned = false;
            errno = reason;
            return problem;
        }
        // Just the folders opened by this walk are closed. On the first step dir may be the root's
        // own handle or AT_FDCWD, neither of which is ours to close.
        if (place.owned) ::close(dir);
        dir = next;
        place.owned = true;
        walked += '/';
    }
    place.dir = dir;
    place.name = parts.back();
    // The split dropped the final slash. Outside a root it is put back, so the system still
    // insists that the name is a folder.
    if (path.back() == '/' && !place.rooted) place.name += '/';
    return Status();
}

int statPlace(const Place& place, struct stat& info, bool followOutsideRoot) {
    // Beneath a root the link itself is described whatever the caller asks for; followOutsideRoot
    // counts only for other places.
    return ::fstatat(place.dir, place.c(), &info, place.rooted || !followOutsideRoot ? AT_SYMLINK_NOFOLLOW : 0);
}

bool statPath(const std::string& path, struct stat& info, bool followOutsideRoot) {
    Place place;
    return placeOf(path, place).ok() && statPlace(place, info, followOutsideRoot) == 0;
}

Result<NativeFile> openRegular(const std::string& path, int flags) {
    Place place;
    if (Status placed = placeOf(path, place); !placed) return placed.problem;
    const int fd = ::openat(place.dir, place.c(), flags | place.noFollow() | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ELOOP && place.rooted)
            return fileProblem(ProblemCode::notAFile, "is a symbolic link; it is not followed", path);
        return errnoProblem(ProblemCode::cannotOpen, path);
    }
    // Refuses what is not a regular file before any byte is read or written.
    struct stat info {};
    Problem refusal;
    // Asks the open descriptor, not the path, so the answer holds for the very file that will be
    // used even if the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0)
        refusal = errnoProblem(ProblemCode::cannotOpen, path);
    else if (S_ISDIR(info.st_mode))
        refusal = fileProblem(ProblemCode::notAFile, "is a folder", path);
    else if (!S_ISREG(info.st_mode))
        refusal = fileProblem(ProblemCode::notAFile, "not a regular file (a device, pipe or socket)", path);
    if (refusal.code != ProblemCode::none) {
        ::close(fd);
        return refusal;
    }
    // Regular files never block; plain blocking calls from here on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor now belongs to the caller, who must close it.
    return NativeFile(fd);
}

Status pathInsideFolder(const std::string& path, const std::string& folder) {
    auto refused = [&](const std::string& reason) { return fileProblem(ProblemCode::refused, reason, path); };
    // Beneath a root the walk itself refuses every link and "..".
    const FolderRoot* held = rootOf(path);
    if (held && rootOf(folder.empty() ? "." : folder) == held) {
        Place place;
        if (Status placed = placeOf(path, place); !placed) return refused(placed.problem.text);
        struct stat info {};
        // The walk checks the folders on the way but not the last name, so that one is looked at
        // here. A name that does not exist yet passes.
        if (statPlace(place, info, false) == 0 && S_ISLNK(info.st_mode))
            return refused("it is a symbolic link: it may lead out of the folder, so it is not followed");
        return Status();
    }
    std::string root, reached;
    if (!resolvedPath(folder.empty() ? "." : folder, root)) return refused(std::strerror(errno));
    // The part of path that exists is resolved; what is missing below it
    // cannot be a link, only a way back up, which is refused.
    std::string existing = path;
    while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
    std::string missing;
    struct stat info {};
    // With only "mods" present, "mods/new/a.car" is cut twice, leaving existing "mods" and missing
    // "new/a.car". lstat makes a dangling link count as existing, so it is caught by the resolving
    // step below and not treated as a free name.
    while (!existing.empty() && ::lstat(existing.c_str(), &info) != 0) {
        const size_t cut = existing.find_last_of('/');
        missing = existing.substr(cut == std::string::npos ? 0 : cut + 1) + (missing.empty() ? "" : "/" + missing);
        existing = cut == std::string::npos ? std::string() : existing.substr(0, cut == 0 ? 1 : cut);
    }
    // The added slashes let a ".." at either end match as a whole name, while a name such as
    // "a..b" does not.
    if (("/" + missing + "/").find("/../") != std::string::npos)
        return refused("leads out of " + folder + " through \"..\"");
    if (!resolvedPath(existing.empty() ? "." : existing, reached))
        return refused(S_ISLNK(info.st_mode) ? existing + " is a link to nothing" : std::strerror(errno));
    // Every absolute path lies beneath "/", and the prefix test below would look for "//" and
    // fail.
    if (root == "/") return Status();
    // The slash belongs to the comparison: for root "/games/car", "/games/car2/a" is outside.
    if (reached == root || reached.compare(0, root.size() + 1, root + "/") == 0) return Status();
    return refused("leads out of " + folder + " (to " + reached + ")");
}

// ---- folders held open ----------------------------------------------------------

FolderRoot::~FolderRoot() { releaseFolderRoot(*this); }

// Every name is taken as it is written.
std::string pathNameProblem(const std::string&) { return std::string(); }

Status holdFolderRoot(const std::string& folder, FolderRoot& root) {
    // Whatever root held before is let go first, so after a failure below it holds nothing.
    releaseFolderRoot(root);
    // The final slash is what rootOf's prefix test relies on. An empty folder name means the
    // current folder.
    const std::string named = folder.empty() ? std::string("./") : folder.back() == '/' ? folder : folder + '/';
    // The folder itself is reached as the user named it (an outer root's
    // rules apply); a long path is walked.
    Place place;
    if (Status placed = placeOf(named, place); !placed) return placed;
    const int fd = ::openat(place.dir, place.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | place.noFollow());
    if (fd < 0)
        return errno == ENOTDIR ? fileProblem(ProblemCode::notAFile, "not a folder", folder)
                                : errnoProblem(ProblemCode::cannotOpen, folder);
    root.folder = fd;
    root.path = named;
    root.outer = gInnermostRoot;
    gInnermostRoot = &root;
    return Status();
}

void releaseFolderRoot(FolderRoot& root) {
    // Makes a second release harmless, so the destructor can run after an explicit call.
    if (root.folder == kNoFile) return;
    // Roots are released in the reverse order they were held.
    if (gInnermostRoot == &root) gInnermostRoot = root.outer;
    ::close(fdOf(root.folder));
    root.folder = kNoFile;
    root.outer = nullptr;
}

Status folderTakesFiles(const std::string& folder) {
    Place place;
    if (Status placed = placeOf(folder.empty() ? "." : folder, place); !placed) return placed;
    // Opened for reading and not with O_PATH, because the flags ioctl does not work on an O_PATH
    // descriptor.
    const int fd = ::openat(place.dir, place.c(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | place.noFollow());
    if (fd < 0) return errnoProblem(ProblemCode::cannotOpen, folder);
    const std::string refusal = folderChangeRefusal(fd);
    ::close(fd);
    if (refusal.empty()) return Status();
    return fileProblem(ProblemCode::refused, refusal, folder);
}

Status canReplaceFile(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    // Replacing a file changes its folder's entries, so the folder is asked first. The cut keeps
    // the slash: "game/a.car" asks about "game/", "/a.car" about "/", and a bare "a.car" about
    // ".".
    if (Status folder = folderTakesFiles(cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1));
        !folder)
        return folder;
    Place place;
    if (Status placed = placeOf(path, place); !placed) return placed;
    struct stat info {};
    // A missing name, or one that is not a regular file, has no mark to check here, so the
    // folder's answer stands.
    if (statPlace(place, info, false) != 0 || !S_ISREG(info.st_mode)) return Status();
    const int fd = ::openat(place.dir, place.c(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    int flags = 0;
    // A file that cannot be opened for reading, or whose flags cannot be read, counts as unmarked:
    // this reports a known obstacle and does not promise that the replacement will succeed.
    const bool marked =
        fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
    if (fd >= 0) ::close(fd);
    if (!marked) return Status();
    return fileProblem(ProblemCode::refused,
                       "the file is marked immutable or append-only (chattr +i or +a): clear that mark first", path);
}
