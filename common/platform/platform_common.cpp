// The parts of the platform layer that are the same everywhere: the
// replaceable user-interface hooks and the overrides tests use.
#include <atomic>
#include <cstdio>

#include "platform.h"
#include "platform_internal.h"
#include "text.h"

namespace {

// Routes user-interface calls and test overrides to whichever implementation is current.
// showMessage, browseForFolder, shellOpen and setWindowText forward to one shared hook table,
// which starts as the console forms and changes through setUiHooks. programFolder and localTime
// look at their override first and otherwise ask the platform's system function. The stored folder
// and the hook table are function-local statics, so they are built on first use, even if that
// comes during another file's static initialisation. In a fault build the step counter shared by
// the file calls lives here too.
std::string& programFolderOverride() {
    static std::string folder;
    return folder;
}
LocalTime (*clockOverride)() = nullptr;

UiHooks& currentHooks() {
    static UiHooks hooks = consoleUiHooks();
    return hooks;
}

}  // namespace

std::string nativePath(std::string name) {
    if (kPathSeparator != '\\')
        for (char& c : name)
            if (c == '\\') c = kPathSeparator;
    return name;
}

std::string programFolder() {
    const std::string& folder = programFolderOverride();
    return folder.empty() ? systemProgramFolder() : folder;
}

void setProgramFolderOverride(const std::string& folder) {
    std::string& stored = programFolderOverride();
    stored = folder;
    // Keeps programFolder's promise of a trailing separator: on POSIX "/tmp/x" is stored as
    // "/tmp/x/". An empty string stays empty and so means no override.
    if (!stored.empty() && stored.back() != kPathSeparator) stored += kPathSeparator;
}

LocalTime localTime() { return clockOverride ? clockOverride() : systemLocalTime(); }
void setClockOverride(LocalTime (*clock)()) { clockOverride = clock; }

UiHooks consoleUiHooks() {
    UiHooks hooks;
    hooks.showMessage = consoleShowMessage;
    hooks.browseForFolder = consoleBrowseForFolder;
    hooks.shellOpen = systemShellOpen;
    hooks.setWindowText = consoleSetWindowText;
    return hooks;
}

void setUiHooks(const UiHooks& hooks) {
    const UiHooks console = consoleUiHooks();
    UiHooks& current = currentHooks();
    // Each member falls back on its own, so the table holds no null pointer and the forwarding
    // functions can call through it without a check.
    current.showMessage = hooks.showMessage ? hooks.showMessage : console.showMessage;
    current.browseForFolder = hooks.browseForFolder ? hooks.browseForFolder : console.browseForFolder;
    current.shellOpen = hooks.shellOpen ? hooks.shellOpen : console.shellOpen;
    current.setWindowText = hooks.setWindowText ? hooks.setWindowText : console.setWindowText;
}

const UiHooks& uiHooks() { return currentHooks(); }

void showMessage(WindowHandle owner, const std::string& text, const std::string& caption) {
    currentHooks().showMessage(owner, text, caption);
}

std::string browseForFolder(WindowHandle owner, const std::string& title, unsigned flags) {
    return currentHooks().browseForFolder(owner, title, flags);
}

void shellOpen(WindowHandle owner, const std::string& path, const std::string& workingFolder) {
    currentHooks().shellOpen(owner, path, workingFolder);
}

void setWindowText(WindowHandle window, const std::string& text) { currentHooks().setWindowText(window, text); }

void consoleShowMessage(WindowHandle, const std::string& text, const std::string& caption) {
    const std::string out = (caption.empty() ? std::string() : caption + ": ") + withoutCarriageReturns(text);
    std::fprintf(stderr, "%s\n", out.c_str());
}

std::string consoleBrowseForFolder(WindowHandle, const std::string&, unsigned) {
    // A console run has no one to ask; the front-end passes folders as arguments.
    return std::string();
}

void consoleSetWindowText(WindowHandle, const std::string& text) {
    std::printf("%s\n", withoutCarriageReturns(text).c_str());
}

#ifdef VKR_FAULT_SEAM
namespace {
// Atomic: the compile run reads and compresses on several threads.
std::atomic<long> failingStep{0};
std::atomic<long> stepsCounted{0};
}  // namespace

void failIoStep(long n) {
    failingStep = n;
    stepsCounted = 0;
}

long ioStepCount() { return stepsCounted; }

bool ioStepFails(IoStep) {
    // Counting and taking the number are one atomic step, so two threads cannot both be step n.
    // After failIoStep(3) two calls give false, the third true, later ones false again.
    const long step = ++stepsCounted;
    return failingStep > 0 && step == failingStep;
}
#endif
