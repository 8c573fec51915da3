// The shell's folder browser, driven through its tree view.
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "ui_automation.h"

namespace {

// TVM_ messages carry pointers into the tree's own process, so the item
// record and its text buffer live in memory allocated there.
struct RemoteTree {
    // Borrowed: the destructor closes only the process handle and the remote block, not the
    // window.
    HWND tree = nullptr;
    HANDLE process = nullptr;
    char* remote = nullptr;
    static const size_t kTextSize = 520;

    // Either call may fail and leave remote null, so check usable() before text() is called. One
    // block holds both parts: the record at offset 0 and its text right behind it, at
    // sizeof(TVITEMA).
    explicit RemoteTree(HWND treeWindow) : tree(treeWindow) {
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processOf(tree));
        if (process)
            remote = static_cast<char*>(VirtualAllocEx(process, nullptr, sizeof(TVITEMA) + kTextSize,
                                                       MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    // The block goes first because VirtualFreeEx still needs the open handle. MEM_RELEASE requires
    // a size of 0.
    ~RemoteTree() {
        if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
        if (process) CloseHandle(process);
    }
    // A copy would release the same block and handle a second time.
    RemoteTree(const RemoteTree&) = delete;
    RemoteTree& operator=(const RemoteTree&) = delete;

    bool usable() const { return remote != nullptr; }

    // Needs no remote memory: the message carries an item handle, which this process only passes
    // back and never dereferences. A null item goes with TVGN_ROOT and TVGN_CARET, which start
    // from no item.
    HTREEITEM next(HTREEITEM item, WPARAM relation) const {
        return reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
    }

    // Copies a request into the tree's process, lets the tree fill the text behind it, and copies
    // that text back. A failed step gives "", the same as an item without text.
    std::string text(HTREEITEM item) const {
        TVITEMA record{};
        record.mask = TVIF_TEXT | TVIF_HANDLE;
        record.hItem = item;
        record.pszText = remote + sizeof(TVITEMA);
        record.cchTextMax = static_cast<int>(kTextSize);
        // Ends the remote text at its first byte, so the label of the item asked before cannot be
        // read again as this one's.
        char empty[1] = {0};
        SIZE_T moved = 0;
        if (!WriteProcessMemory(process, remote, &record, sizeof record, &moved) ||
            !WriteProcessMemory(process, remote + sizeof(TVITEMA), empty, 1, &moved))
            return std::string();
        if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote))) return std::string();
        char buffer[kTextSize] = {};
        // One byte less than the zeroed buffer holds, so the string ends even when the text fills
        // it.
        if (!ReadProcessMemory(process, remote + sizeof(TVITEMA), buffer, kTextSize - 1, &moved)) return std::string();
        return buffer;
    }

    std::vector<HTREEITEM> children(HTREEITEM item) const {
        // The shell's tree adds subfolders when a folder is expanded, so this must come before
        // asking for the first child.
        SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        std::vector<HTREEITEM> found;
        for (HTREEITEM child = next(item, TVGN_CHILD); child; child = next(child, TVGN_NEXT)) found.push_back(child);
        return found;
    }
};

}  // namespace

// Selects the folder windowsPath ("C:\\a\\b") in the browser's tree: the
// drive is the item showing "(C:)" under the desktop or one level below it,
// each folder the child with that name.
bool selectFolderInBrowser(HWND browser, const std::string& windowsPath, std::string& problem) {
    const HWND treeWindow = childOfClass(browser, WC_TREEVIEWA);
    RemoteTree tree(treeWindow);
    if (!tree.usable()) {
        problem = "cannot reach the tree view's memory";
        return false;
    }
    // "c:\\a" gives "(C:)". The brackets keep a folder that merely has the letter in its name from
    // matching.
    const std::string driveLabel = "(" + upper(windowsPath.substr(0, 2)) + ")";
    HTREEITEM current = nullptr;
    std::vector<HTREEITEM> level;
    for (HTREEITEM root = tree.next(nullptr, TVGN_ROOT); root; root = tree.next(root, TVGN_NEXT)) level.push_back(root);
    // Goes level by level: the roots, their children, then the grandchildren. Items are expanded
    // only until the drive turns up.
    for (int depth = 0; depth < 3 && !current; ++depth) {
        std::vector<HTREEITEM> deeper;
        for (HTREEITEM item : level) {
            if (upper(tree.text(item)).find(driveLabel) != std::string::npos) {
                current = item;
                break;
            }
            for (HTREEITEM child : tree.children(item)) deeper.push_back(child);
        }
        level = deeper;
    }
    if (!current) {
        problem = "no drive item " + driveLabel;
        return false;
    }
    // Skips "C:\\". For "C:\\a\\b" the names are at 3 and 5, and start then becomes 7, past the
    // size of 6. "C:\\" alone skips the loop and selects the drive itself.
    size_t start = 3;
    while (start < windowsPath.size()) {
        size_t end = windowsPath.find('\\', start);
        if (end == std::string::npos) end = windowsPath.size();
        const std::string name = upper(windowsPath.substr(start, end - start));
        start = end + 1;
        // A doubled backslash gives an empty name, which stays at the same folder.
        if (name.empty()) continue;
        HTREEITEM match = nullptr;
        std::string seen;
        for (HTREEITEM child : tree.children(current)) {
            const std::string label = tree.text(child);
            seen += " [" + label + "]";
            // The loop runs on after a match, so the last of several equal labels wins.
            if (upper(label) == name) match = child;
        }
        if (!match) {
            problem = "no folder item " + name + " among" + seen;
            return false;
        }
        current = match;
    }
    SendMessageA(treeWindow, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(current));
    SendMessageA(treeWindow, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(current));
    // Reads the selection back, since sending the message does not prove that the tree took it.
    return tree.next(nullptr, TVGN_CARET) == current;
}

// The path of the folder selected in the browser's tree ("C:\\a\\b"), read
// from the selected item up to its drive; "" when none is selected.
std::string folderSelectedInBrowser(HWND browser) {
    RemoteTree tree(childOfClass(browser, WC_TREEVIEWA));
    if (!tree.usable()) return std::string();
    std::string path;
    for (HTREEITEM item = tree.next(nullptr, TVGN_CARET); item; item = tree.next(item, TVGN_PARENT)) {
        const std::string label = tree.text(item);
        // In "Disk (C:)" the colon is at 7, so the bracket is at 5 and "C:" starts at 6. A
        // selected drive has no path yet and gives "C:\\".
        const size_t drive = label.find(":)");
        if (drive != std::string::npos && drive >= 2 && label[drive - 2] == '(')
            return label.substr(drive - 1, 2) + (path.empty() ? "\\" : path);
        // Climbing from the leaf, each label goes in front: "\\b", then "\\a\\b". Reaching the
        // root without meeting a drive gives "" below.
        path = "\\" + label + path;
    }
    return std::string();
}

// The folder browser's title is one of its static texts.
bool browserShowsTitle(HWND browser, const std::string& title) {
    // Class names ignore case, but the title must match exactly.
    for (HWND child : childrenOf(browser))
        if (lstrcmpiA(classOf(child).c_str(), "Static") == 0 && textOf(child) == title) return true;
    return false;
}
