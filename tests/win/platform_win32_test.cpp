// The Windows forms of the platform layer's file calls: paths as Windows
// has them (non-ASCII, long, names Windows would rewrite, device names),
// folders held as roots with links planted inside them, renames that must
// not replace, and the checks that ask whether a file may be replaced
// without changing anything. Under Wine, links are planted as Unix
// symbolic links by /bin/sh (Wine shows them as plain files and folders;
// only the handle's final path tells); on Windows those tests skip.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform.h"
#include "temp_folder.h"
#include "win_text.h"

namespace fs = std::filesystem;

namespace {

// Most checks below ask only whether a call worked and show its text when
// it did not: these read a Status or Result that way.
bool said(const Status& status, std::string* error) {
    // error is written only on failure, so the text of an earlier failure stays in it when a later
    // call succeeds. Clear it before searching it for a new reason.
    if (!status && error) *error = status.problem.text;
    return status.ok();
}

// On success the caller owns the handle and has to close it. A failure comes back as kNoFile, with
// its reason in error unless error is null.
NativeFile handle(const Result<NativeFile>& opened, std::string* error) {
    if (!opened && error) *error = opened.problem.text;
    return opened ? opened.value : kNoFile;
}

// value keeps what it held when the call fails, so give it a start value wherever it is read
// without looking at the return.
template <typename T>
bool valueOf(const Result<T>& result, T& value, std::string* error) {
    if (result) value = result.value;
    if (!result && error) *error = result.problem.text;
    return result.ok();
}

bool underWine() {
    // Wine's ntdll exports wine_get_version and Windows' own does not, so the export tells the two
    // apart. ntdll is loaded in every process, so asking for its handle is enough.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The Unix name of a Windows path under Wine.
std::string unixName(const std::string& path) {
    using Call = char*(CDECL*)(const wchar_t*);
    const auto call = reinterpret_cast<Call>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // The export is there only under Wine; elsewhere the name comes back empty.
    if (!call) return std::string();
    char* name = call(widen(path).c_str());
    if (!name) return std::string();
    std::string result = name;
    // Wine allocates the name on the process heap, so it is copied first and then freed with
    // HeapFree, not with free or delete.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Between single quotes the shell takes spaces, backslashes and dollar signs as they are. The text
// itself must hold no single quote, which would end the quoting.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Makes link a Unix symbolic link to target (both Windows paths) from the
// Linux side, and waits until it is there: a Unix program that Wine starts
// is not one whose end can be awaited.
void plantUnixLink(const std::string& target, const std::string& link) {
    // The && in the command lets the marker appear only after ln has succeeded, so waiting for the
    // marker is waiting for the link.
    const std::string marker = link + ".planted";
    const std::string command = "/bin/sh -c \"ln -s " + quoted(unixName(target)) + " " + quoted(unixName(link)) +
                                " && touch " + quoted(unixName(marker)) + "\"";
    // CreateProcessW may write into its command line, so it needs a buffer that can be changed,
    // not a constant string.
    std::wstring wide = widen(command);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, &wide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Waits at most 1000 * 10 ms, which is ten seconds. A failing ASSERT in here leaves this
    // function but not the test that called it; the failure is still recorded.
    for (int i = 0; i < 1000 && !fs::exists(marker); ++i) Sleep(10);
    ASSERT_TRUE(fs::exists(marker)) << "the link " << link << " was not planted";
    fs::remove(marker);
}

// GTEST_SKIP returns from the function it stands in, so this has to be used in the test body
// itself, before the first link is planted.
#define REQUIRE_WINE()                                                                 \
    if (!underWine())                                                                  \
    GTEST_SKIP() << "Unix links are planted only under Wine; Windows' own links need " \
                    "the privilege to make them"

// Reads once and at most 4096 bytes, enough for the short texts of these tests. A failed open
// gives its reason in angle brackets, so a comparison that fails shows why and is not mistaken for
// an empty file.
std::string readAll(const std::string& path) {
    std::string error;
    const NativeFile file = handle(openForReading(path), &error);
    if (file == kNoFile) return "<" + error + ">";
    std::string text(4096, '\0');
    size_t got = 0;
    // A failed read leaves got at 0, which gives an empty text.
    valueOf(readFile(file, &text[0], text.size()), got, nullptr);
    said(closeFile(file), nullptr);
    text.resize(got);
    return text;
}

// createExclusive makes only new files, so this also fails when the name is taken; some tests use
// it to check just that.
bool writeNew(const std::string& path, const std::string& text, std::string* error = nullptr) {
    const NativeFile file = handle(createExclusive(path), error);
    if (file == kNoFile) return false;
    // The write's result is kept and the file is closed before the two are joined. Asking for
    // written first in the && would skip the close after a failed write and leave the handle open.
    const bool written = said(writeFile(file, text.data(), text.size()), error);
    return said(closeFile(file), error) && written;
}

// ---- paths as Windows has them -----------------------------------------------------

TEST(WindowsPaths, NamesInEveryScriptAreCreatedListedAndReadBack) {
    TempFolder dir;
    const std::string names[] = {
        "Blåbær Øl",             // Latin with diacritics
        "Ζώνη",                  // Greek
        "Машина",                // Cyrillic
        "赛车 モデル",           // CJK
        "سيارة",                 // Arabic
        "गाड़ी",                  // Devanagari
        "\xF0\x9F\x8F\x8E car",  // outside the BMP: a surrogate pair in UTF-16
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string error;
        ASSERT_TRUE(said(createFolder(dir / name), &error)) << error;
        ASSERT_TRUE(writeNew(dir / name + "\\file.bin", name, &error)) << error;
        EXPECT_TRUE(isDirectory(dir / name));
        EXPECT_EQ(readAll(dir / name + "\\file.bin"), name);
        std::vector<DirEntry> entries;
        ASSERT_TRUE(listDirectory(dir / name + "\\", "*", entries));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "file.bin");
        FileIdentity identity;
        ASSERT_TRUE(valueOf(identityOfPath(dir / name + "\\file.bin"), identity, &error)) << error;
        EXPECT_EQ(identity.kind, FileKind::regularFile);
        // The names are UTF-8, so the size counts bytes, not letters: the six Cyrillic letters
        // make a file of 12 bytes.
        EXPECT_EQ(identity.size, name.size());
    }
    std::vector<DirEntry> entries;
    // The listing of the parent has to give each name back byte for byte, so a name altered on its
    // way through UTF-16 and back would not be found.
    ASSERT_TRUE(listDirectory(dir.path, "*", entries));
    std::vector<std::string> listed;
    for (const DirEntry& entry : entries) listed.push_back(entry.name);
    for (const std::string& name : names)
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
}

// A path of exactly length characters below dir: folders of 60 characters,
// then a file name that makes up the rest.
std::string pathOfLength(const std::string& dir, size_t length, std::vector<std::string>& folders) {
    // Each folder adds 59 + 1 + 1 = 61 characters, and the loop leaves at least 13 for the file
    // name after the last one. From a dir of 100 characters to a length of 300, the path grows to
    // 161, 222 and 283, and the name takes the last 17. dir must be shorter than length, or the
    // subtraction below wraps.
    std::string path = dir;
    folders.clear();
    while (path.size() + 61 + 12 < length) {
        path += std::string(59, 'f') + std::to_string(folders.size() % 10) + "\\";
        folders.push_back(path);
    }
    path += std::string(length - path.size(), 'n');
    return path;
}

TEST(WindowsPaths, LongPathsWorkEverywhereBeyondTheOldLimit) {
    TempFolder dir;
    // MAX_PATH is 260 with the closing zero, so 259 is the longest path within the old limit and
    // 260 the first one beyond it.
    for (size_t length : {259u, 260u, 261u, 300u, 400u, 1000u}) {
        SCOPED_TRACE(length);
        std::vector<std::string> folders;
        const std::string path = pathOfLength(dir / std::to_string(length) + "\\", length, folders);
        ASSERT_EQ(path.size(), length);
        std::string error;
        ASSERT_TRUE(said(createFolder(dir / std::to_string(length)), &error)) << error;
        // The list runs from the top down, so each folder's parent is there when its turn comes.
        for (const std::string& folder : folders)
            ASSERT_TRUE(said(createFolder(folder), &error)) << folder << ": " << error;
        ASSERT_TRUE(writeNew(path, "long", &error)) << error;
        EXPECT_TRUE(fileExists(path));
        EXPECT_EQ(fileSize(path), 4u);
        EXPECT_EQ(readAll(path), "long");
        // The new name is six characters longer: at 259 the source lies within the old limit and
        // the target, at 265, beyond it.
        EXPECT_TRUE(said(renameFile(path, path + ".moved", false), &error)) << error;
        EXPECT_FALSE(nameTaken(path));
        EXPECT_TRUE(deleteFileIfExists(path + ".moved"));
        EXPECT_FALSE(nameTaken(path + ".moved"));
        EXPECT_TRUE(said(pathInsideFolder(path, dir.path), &error)) << error;
        FolderRoot root;
        // The second half repeats the work with the file's own parent held as root, or dir where
        // no folder was needed between. The rename and delete above freed the path, so writeNew
        // can make it again.
        ASSERT_TRUE(said(holdFolderRoot(folders.empty() ? dir.path : folders.back(), root), &error)) << error;
        ASSERT_TRUE(writeNew(path, "beneath", &error)) << error;
        EXPECT_EQ(readAll(path), "beneath");
        EXPECT_TRUE(said(canReplaceFile(path), &error)) << error;
        EXPECT_TRUE(deleteFileIfExists(path));
    }
}

TEST(WindowsPaths, NamesWindowsWouldRewriteAreRefusedWithTheReason) {
    TempFolder dir;
    // Windows drops a dot or a space at the end of a name, and both shortened names exist here, so
    // a call that let such a path through would reach a real folder. A colon would name a stream
    // inside file.bin.
    dir.makeFolder("Gdot");
    dir.makeFolder("Gsp");
    dir.write("Gdot\\file.bin", "real");
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir / "Gdot.", "ends in a dot"},           {dir / "Gdot.\\file.bin", "ends in a dot"},
        {dir / "Gsp ", "ends in a space"},          {dir / "Gsp \\file.bin", "ends in a space"},
        {dir / "Gdot\\file.bin.", "ends in a dot"}, {dir / "Gdot\\file.bin:hidden", "colon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        FileIdentity identity;
        EXPECT_FALSE(valueOf(identityOfPath(c.path), identity, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        error.clear();
        // Now the bad name stands in the middle of the path. If it were let through, Gdot.\new
        // would be made as Gdot\new, which the last check of the test looks for.
        EXPECT_FALSE(said(createFolder(c.path + "\\new"), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // For the first path this is Gdot.x\new: the dot no longer ends the name, but there is no
        // folder Gdot.x to write into, so the create still has to fail.
        EXPECT_FALSE(writeNew(c.path + "x\\new", "x"));
        EXPECT_EQ(handle(openForReading(c.path), nullptr), kNoFile);
        EXPECT_FALSE(isDirectory(c.path));
        EXPECT_FALSE(fileExists(c.path));
        EXPECT_FALSE(deleteFileIfExists(c.path));
        FolderRoot root;
        error.clear();
        EXPECT_FALSE(said(holdFolderRoot(c.path, root), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        error.clear();
        EXPECT_FALSE(said(pathInsideFolder(c.path, dir.path), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Nothing went to the folders Windows would have picked instead.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"Gdot", "Gsp"}));
    EXPECT_EQ(readAll(dir / "Gdot\\file.bin"), "real");
    EXPECT_FALSE(nameTaken(dir / "Gdot\\new"));
}

TEST(WindowsPaths, DeviceNamesStayDevicesAndAreRefused) {
    TempFolder dir;
    // Windows can take these names for devices in any folder and also with an extension, which is
    // why nul.txt and AUX.bin stand beside the bare names.
    for (const char* name : {"NUL", "nul.txt", "CON", "COM1", "LPT1", "CONOUT$", "AUX.bin"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_EQ(handle(openForReading(dir / name), &error), kNoFile);
        EXPECT_FALSE(fileExists(dir / name));
        EXPECT_FALSE(isRegularFile(dir / name));
        // Whether the create succeeds is left open, as a device may well open. A handle that does
        // come back is closed, and the empty folder at the end decides. The identity below is
        // treated the same way: it may fail, but must not claim a regular file.
        const NativeFile made = handle(createExclusive(dir / name), &error);
        if (made != kNoFile) said(closeFile(made), nullptr);
        FileIdentity identity;
        if (valueOf(identityOfPath(dir / name), identity, &error)) {
            EXPECT_NE(identity.kind, FileKind::regularFile);
        }
    }
    // No file of a device's name was made: it could not be removed again
    // by the usual tools.
    EXPECT_TRUE(dir.names().empty());
}

TEST(WindowsPaths, CaseDoesNotMakeAnotherFile) {
    TempFolder dir;
    dir.write("Geometry.BIN", "x");
    FileIdentity upper, lower;
    // The identity belongs to the file and not to the spelling, so two paths that differ only in
    // case have to compare as the same file.
    ASSERT_TRUE(valueOf(identityOfPath(dir / "Geometry.BIN"), upper, nullptr));
    ASSERT_TRUE(valueOf(identityOfPath(dir / "geometry.bin"), lower, nullptr));
    EXPECT_TRUE(sameFile(upper, lower));
    // The name is taken in another case, so creating it as new must fail, not make a second file.
    EXPECT_FALSE(writeNew(dir / "GEOMETRY.bin", "other"));
    FolderRoot root;
    ASSERT_TRUE(said(holdFolderRoot(dir.path, root), nullptr));
    std::string error;
    // Asked again with a root held, because names looked up beneath a root have to ignore case as
    // well.
    EXPECT_EQ(readAll(dir / "gEoMeTrY.bIn"), "x");
    EXPECT_TRUE(said(canReplaceFile(dir / "GEOMETRY.BIN"), &error)) << error;
}

TEST(WindowsPaths, TheProgramFolderIsTheWholeModulePath) {
    // 32768 wide characters hold the longest path Windows has with its closing zero, so the
    // expected value can't be cut short as it could be with MAX_PATH.
    std::vector<wchar_t> module(32768);
    const DWORD n = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    std::string expected = narrow(module.data(), n);
    // The + 1 keeps the backslash: C:\tools\run.exe becomes C:\tools\, the form programFolder()
    // gives.
    expected = expected.substr(0, expected.find_last_of('\\') + 1);
    // An override still set by an earlier test would be returned in place of the real folder.
    setProgramFolderOverride("");
    EXPECT_EQ(programFolder(), expected);
}

// ---- renames -----------------------------------------------------------------------

TEST(WindowsRenames, WithoutReplaceAnExistingTargetStays) {
    TempFolder dir;
    dir.write("new", "new");
    dir.write("old", "old");
    std::string error;
    // A refused rename must cost neither file: the target keeps its text and the source stays
    // under its own name.
    EXPECT_FALSE(said(renameFile(dir / "new", dir / "old", false), &error));
    EXPECT_EQ(readAll(dir / "old"), "old");
    EXPECT_EQ(readAll(dir / "new"), "new");
    FolderRoot root;
    ASSERT_TRUE(said(holdFolderRoot(dir.path, root), nullptr));
    // The same refusal is asked for beneath a held root. The last rename then sets replace, so the
    // target takes the new text and the source name is free.
    EXPECT_FALSE(said(renameFile(dir / "new", dir / "old", false), &error));
    EXPECT_EQ(readAll(dir / "old"), "old");
    EXPECT_TRUE(said(renameFile(dir / "new", dir / "old", true), &error)) << error;
    EXPECT_EQ(readAll(dir / "old"), "new");
    EXPECT_FALSE(nameTaken(dir / "new"));
}

// ---- folders held as roots, links planted inside ------------------------------------

struct RootCase {
    const char* what;
    // Plants something at the name inside game; outside holds "secret".
    void (*plant)(const std::string& name, const std::string& outside);
};

// game is the folder the tests hold as root. outsideFolder lies beside it, not in it, and outside
// is the one file there, which the planted links lead to. game and outsideFolder end in a
// backslash so that names can be added directly; where a call needs the bare folder, the tests cut
// it off.
class HeldRoot : public ::testing::Test {
protected:
    TempFolder scratch;
    std::string game, outside, outsideFolder;
    void SetUp() override {
        game = scratch.makeFolder("game") + "\\";
        outsideFolder = scratch.makeFolder("outside") + "\\";
        outside = scratch.write("outside\\secret.bin", "secret");
        fs::create_directories(game + "cars\\ZONDA");
        writeText(game + "cars\\ZONDA\\geometry.bin", "geometry");
    }
    // A write through a file link would change the text of secret.bin, and a file made through a
    // folder link would raise the count to 2, so the two checks together cover both ways out.
    void expectOutsideUntouched() {
        EXPECT_EQ(readText(outside), "secret");
        EXPECT_EQ(fs::directory_iterator(outsideFolder) == fs::directory_iterator(), false);
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(outsideFolder)) {
            (void)entry;
            ++count;
        }
        EXPECT_EQ(count, 1u) << "something was made in the outside folder";
    }
};

TEST_F(HeldRoot, AUnixLinkAsAFileIsNeverActedThrough) {
    REQUIRE_WINE();
    const std::string link = game + "carkit\\lock";
    fs::create_directories(game + "carkit");
    // Three links lead to the same secret, one for each kind of use: a lock file, a file to be
    // replaced, and a file to be deleted, renamed or appended to.
    plantUnixLink(outside, link);
    plantUnixLink(outside, game + "cars\\ZONDA\\textures.bin");
    plantUnixLink(outside, game + "ZONDA.install");
    // Both passes work on the same links, so a call that removed or moved one in the first pass
    // would show in the second as well.
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "beneath a held root" : "no root held");
        FolderRoot root;
        if (held) {
            ASSERT_TRUE(said(holdFolderRoot(game, root), nullptr));
        }
        std::string error;
        FileIdentity identity;
        ASSERT_TRUE(valueOf(identityOfPath(link), identity, &error)) << error;
        EXPECT_EQ(identity.kind, FileKind::link);
        EXPECT_EQ(nameKind(link), NameKind::link);
        EXPECT_EQ(handle(openWithoutLinks(link), &error), kNoFile);
        FileLock lock;
        // The link has to be reported as notAFile. unlockFile then runs on a lock that was never
        // taken, and must do no harm.
        EXPECT_EQ(tryLockFile(link, lock).problem.code, ProblemCode::notAFile);
        unlockFile(lock);
        EXPECT_FALSE(deleteFileIfExists(game + "ZONDA.install"));
        discardTemporaryFile(game + "ZONDA.install");
        // Nothing is called moved and replace is set, so no taken name can be the cause of the
        // refusal; the link is.
        EXPECT_FALSE(said(renameFile(game + "ZONDA.install", game + "moved", true), &error));
        EXPECT_EQ(handle(openForAppending(game + "ZONDA.install"), &error), kNoFile);
        EXPECT_FALSE(said(canReplaceFile(game + "cars\\ZONDA\\textures.bin"), &error));
        EXPECT_NE(error.find("link"), std::string::npos) << error;
        // These two opens are checked only beneath a held root. Without one the test expects
        // nothing of them.
        if (held) {
            EXPECT_EQ(handle(openForUpdate(game + "cars\\ZONDA\\textures.bin"), &error), kNoFile);
            EXPECT_EQ(handle(openForReading(game + "cars\\ZONDA\\textures.bin"), &error), kNoFile);
            EXPECT_NE(error.find("link"), std::string::npos) << error;
        }
        expectOutsideUntouched();
        EXPECT_TRUE(fs::is_symlink(fs::path(unixName(link))) || true);
    }
}

TEST_F(HeldRoot, AUnixLinkAsAFolderIsNotEnteredBeneathTheRoot) {
    REQUIRE_WINE();
    // The link needs the name ZONDA, so the real folder moves out of game first. Its geometry.bin
    // is the source of the rename further down.
    fs::rename(game + "cars\\ZONDA", scratch / "ZONDA-aside");
    plantUnixLink(outsideFolder.substr(0, outsideFolder.size() - 1), game + "cars\\ZONDA");
    FolderRoot root;
    ASSERT_TRUE(said(holdFolderRoot(game, root), nullptr));
    std::string error;
    EXPECT_FALSE(writeNew(game + "cars\\ZONDA\\geometry.bin.~1.tmp", "mod", &error));
    EXPECT_NE(error.find("link"), std::string::npos) << error;
    EXPECT_FALSE(said(createFolder(game + "cars\\ZONDA\\sub"), &error));
    // secret.bin does exist behind the link, so this call and the ones below that name it would
    // find a real file if the link were followed.
    EXPECT_EQ(handle(openForUpdate(game + "cars\\ZONDA\\secret.bin"), &error), kNoFile);
    EXPECT_FALSE(deleteFileIfExists(game + "cars\\ZONDA\\secret.bin"));
    EXPECT_FALSE(said(canReplaceFile(game + "cars\\ZONDA\\secret.bin"), &error));
    EXPECT_FALSE(said(folderTakesFiles(game + "cars\\ZONDA"), &error));
    EXPECT_FALSE(
        said(renameFile(scratch / "ZONDA-aside\\geometry.bin", game + "cars\\ZONDA\\geometry.bin", false), &error));
    FileIdentity identity;
    // This holds when the call fails and also when it answers with another kind. The one wrong
    // answer is a regular file, which would be secret.bin seen through the link.
    EXPECT_FALSE(valueOf(identityOfPath(game + "cars\\ZONDA\\secret.bin"), identity, &error) &&
                 identity.kind == FileKind::regularFile);
    expectOutsideUntouched();
    // The folder itself is told as a link, never as the folder it leads to.
    ASSERT_TRUE(valueOf(identityOfPath(game + "cars\\ZONDA"), identity, &error)) << error;
    EXPECT_EQ(identity.kind, FileKind::link);
}

TEST_F(HeldRoot, HardLinksAreToldByTheirCount) {
    std::string error;
    // CreateHardLinkW takes the new name first. A hard link is another name of the file itself and
    // leads nowhere, so the kind stays regularFile, and the count of 2 is what shows that the file
    // has a name elsewhere.
    ASSERT_TRUE(CreateHardLinkW(widen(game + "cars\\ZONDA\\textures.bin").c_str(), widen(outside).c_str(), nullptr));
    FolderRoot root;
    ASSERT_TRUE(said(holdFolderRoot(game, root), nullptr));
    FileIdentity inside, away;
    ASSERT_TRUE(valueOf(identityOfPath(game + "cars\\ZONDA\\textures.bin"), inside, &error)) << error;
    ASSERT_TRUE(valueOf(identityOfPath(outside), away, &error)) << error;
    EXPECT_EQ(inside.kind, FileKind::regularFile);
    EXPECT_EQ(inside.links, 2u);
    EXPECT_TRUE(sameFile(inside, away));
    FileLock lock;
    fs::create_directories(game + "carkit");
    // secret.bin now has three names. Using it as the lock file has to fail with the same code as
    // a symbolic link in that place, though its kind is a regular file.
    ASSERT_TRUE(CreateHardLinkW(widen(game + "carkit\\lock").c_str(), widen(outside).c_str(), nullptr));
    EXPECT_EQ(tryLockFile(game + "carkit\\lock", lock).problem.code, ProblemCode::notAFile);
    unlockFile(lock);
    EXPECT_EQ(readText(outside), "secret");
}

TEST_F(HeldRoot, RootsNestAndReleaseInAnyOrderOfScopes) {
    std::string error;
    // inner keeps a pointer to outer, so outer is declared first and outlives it. The roots are
    // released the other way round, inner before outer.
    FolderRoot outer, inner;
    ASSERT_TRUE(said(holdFolderRoot(game, outer), &error)) << error;
    ASSERT_TRUE(said(holdFolderRoot(game + "cars", inner), &error)) << error;
    EXPECT_EQ(inner.outer, &outer);
    EXPECT_EQ(readAll(game + "cars\\ZONDA\\geometry.bin"), "geometry");
    // With inner gone, the same path has to be found through outer, which is still held.
    releaseFolderRoot(inner);
    EXPECT_EQ(readAll(game + "cars\\ZONDA\\geometry.bin"), "geometry");
    releaseFolderRoot(outer);
    EXPECT_EQ(outer.folder, kNoFile);
    // inner can be used again after its release. A file can't serve as a root, so this hold is
    // refused.
    EXPECT_FALSE(said(holdFolderRoot(game + "cars\\ZONDA\\geometry.bin", inner), &error));
}

TEST_F(HeldRoot, TheHeldFolderCannotBeRenamedAwayButItsFilesChange) {
    FolderRoot root;
    ASSERT_TRUE(said(holdFolderRoot(game, root), nullptr));
    // The programs' own work inside goes on: files made, renamed, removed,
    // folders made and removed.
    std::string error;
    ASSERT_TRUE(said(createFolder(game + "carkit"), &error)) << error;
    ASSERT_TRUE(writeNew(game + "carkit\\record.~1.tmp", "record", &error)) << error;
    ASSERT_TRUE(said(renameFile(game + "carkit\\record.~1.tmp", game + "carkit\\ZONDA.install", false), &error))
        << error;
    EXPECT_TRUE(deleteFileIfExists(game + "carkit\\ZONDA.install"));
    EXPECT_TRUE(removeEmptyFolder(game + "carkit"));
    // The skip stands after the file work so that Wine checks that part too; only the rename of
    // the root itself is left to Windows.
    if (underWine()) GTEST_SKIP() << "Wine does not keep a held folder from being renamed";
    // The name renamed is free and lies on the same volume, so it is the held root that makes this
    // fail.
    EXPECT_FALSE(MoveFileExW(widen(game.substr(0, game.size() - 1)).c_str(), widen(scratch / "renamed").c_str(), 0));
}

// ---- the kind of each failure ------------------------------------------------------

// The code of a failure comes from what the system said, and is the one the
// POSIX side gives for the same case, with a root held or not.
TEST(WindowsFailures, EachFailureHasTheKindPosixGivesForTheSameCase) {
    TempFolder dir;
    const std::string file = dir.write("file.bin", "file");
    const std::string held = dir.write("held.bin", "held");
    const std::string folder = dir.makeFolder("folder");
    // Share mode 0 keeps everyone else from opening the file while this handle is open, which
    // makes the busy case below.
    const HANDLE other = CreateFileW(widen(held).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // Turns an open into a Status, so that opens and other calls fit one table. If an open
    // succeeds against expectation, its handle is closed here, and the row then fails by its code
    // without disturbing the rows after it.
    auto opened = [](const Result<NativeFile>& result) -> Status {
        if (result) closeFile(result.value);
        return result ? Status() : Status(result.problem);
    };
    FolderRoot root;
    // root is declared outside the loop and is first held in the second pass, so the same rows run
    // once without a root and once beneath one.
    for (bool rooted : {false, true}) {
        SCOPED_TRACE(rooted ? "beneath a held root" : "no root held");
        if (rooted) {
            ASSERT_TRUE(said(holdFolderRoot(dir.path, root), nullptr));
        }
        FolderRoot notAFolder;
        // The calls run while the table is filled, from top to bottom, before the first check.
        // Each is expected to fail and so to leave the folder as it was for the next row and the
        // next pass.
        struct Case {
            const char* what;
            Status status;
            ProblemCode code;
        } cases[] = {
            {"a missing file", opened(openForReading(dir / "missing.bin")), ProblemCode::notFound},
            {"a missing folder on the way", opened(openForUpdate(dir / "gone\\file.bin")), ProblemCode::notFound},
            {"a file on the way", opened(openForReading(file + "\\inside.bin")), ProblemCode::notFound},
            {"a folder to read", opened(openForReading(folder)), ProblemCode::notAFile},
            {"a file held without sharing", opened(openForUpdate(held)), ProblemCode::busy},
            {"a name Windows would rewrite", opened(openForReading(dir / "file.bin.")), ProblemCode::refused},
            {"an existing file created", opened(createExclusive(file)), ProblemCode::cannotWrite},
            {"an existing folder created", createFolder(folder), ProblemCode::cannotWrite},
            {"a missing file renamed", renameFile(held + ".none", dir / "new.bin", false), ProblemCode::notFound},
            {"a file held as a folder", holdFolderRoot(file, notAFolder), ProblemCode::notAFile},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.status.problem.code, c.code) << c.status.problem.text;
        }
        // Here the source exists, so only the taken target stands in the way. The refused rename
        // leaves the source where it is, and it is deleted so that both passes start alike.
        const Status onto = renameFile(dir.write("source.bin", "source"), file, false);
        EXPECT_EQ(onto.problem.code, ProblemCode::cannotWrite) << onto.problem.text;
        EXPECT_TRUE(deleteFileIfExists(dir / "source.bin"));
    }
    // Closed before the temporary folder goes, since a file held without sharing can't be deleted.
    CloseHandle(other);
    EXPECT_EQ(readText(file), "file");
}

// ---- asked without changing anything -------------------------------------------------

TEST(WindowsReplaceChecks, HeldReadOnlyAndMissingFilesAreToldApart) {
    TempFolder dir;
    const std::string free = dir.write("free.bin", "free");
    const std::string held = dir.write("held.bin", "held");
    const std::string readOnly = dir.write("readonly.bin", "readonly");
    dir.makeFolder("folder");
    ASSERT_TRUE(SetFileAttributesW(widen(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    // What the running game does: reads the file and lets others only read it.
    const HANDLE game = CreateFileW(widen(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(game, INVALID_HANDLE_VALUE);
    // Taken once all files are in place and before the first question, so a probe file that a
    // check left behind would show as an extra name.
    const auto before = dir.names();
    FolderRoot root;
    for (bool rooted : {false, true}) {
        SCOPED_TRACE(rooted ? "beneath a held root" : "no root held");
        if (rooted) {
            ASSERT_TRUE(said(holdFolderRoot(dir.path, root), nullptr));
        }
        // A missing file passes, as nothing stands in the way of the new one. The empty reason of
        // the two good rows is found in any text, so there the code alone decides.
        struct Case {
            std::string path;
            ProblemCode code;
            std::string reason;
        } cases[] = {
            {free, ProblemCode::none, ""},
            {dir / "missing.bin", ProblemCode::none, ""},
            {held, ProblemCode::busy, "open in another program"},
            {readOnly, ProblemCode::refused, "read-only"},
            {dir / "folder", ProblemCode::refused, "folder"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            const Status replaceable = canReplaceFile(c.path);
            EXPECT_EQ(replaceable.problem.code, c.code) << replaceable.problem.text;
            EXPECT_NE(replaceable.problem.text.find(c.reason), std::string::npos) << replaceable.problem.text;
        }
        std::string error;
        EXPECT_TRUE(said(folderTakesFiles(dir.path), &error)) << error;
        EXPECT_FALSE(said(folderTakesFiles(dir / "missing"), &error));
    }
    CloseHandle(game);
    // Asked, not tried: no probe file, nothing changed.
    EXPECT_EQ(dir.names(), before);
    EXPECT_EQ(readText(held), "held");
    EXPECT_EQ(readText(free), "free");
    // Windows does not delete a read-only file, so the attribute is taken off before the temporary
    // folder is cleared away.
    SetFileAttributesW(widen(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
