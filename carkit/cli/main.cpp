// carkit-cli: the car mod setup logic from the command line. Runs the same
// start-up check, Install and Restore original as the window; the message
// boxes become lines on stdout (success) or stderr (failure).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "carkit/logic/car_mod.h"
#include "common/platform.h"
#include "common/text.h"
#include "vkr_version.h"

namespace {

const char* const kProgram = "carkit-cli";
const char* const kVersion = VKR_VERSION;

const char* const kUsage =
    "Usage: carkit-cli [--mod DIR] check\n"
    "       carkit-cli [--mod DIR] install GAME_DIR\n"
    "       carkit-cli [--mod DIR] restore GAME_DIR\n"
    "       carkit-cli --help | --version\n"
    "\n"
    "Checks a VKR:Umbral car mod package, installs it into the game folder\n"
    "GAME_DIR, or puts the game's original files back.\n"
    "\n"
    "Commands:\n"
    "  check             check the mod package and print its info line\n"
    "  install GAME_DIR  back up the replaced car's files and the game database\n"
    "                    (an existing backup is never overwritten), copy the\n"
    "                    mod's geometry.bin and textures.bin over the car's files\n"
    "                    and write the mod's bytes into the car's database record\n"
    "  restore GAME_DIR  move the car's backups back and copy the car's record\n"
    "                    back from the database backup\n"
    "\n"
    "Options:\n"
    "  --mod DIR   the mod package folder (default: mod in the current folder)\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "  --          end of options\n"
    "\n"
    "Messages go to stdout on success and to stderr on failure. A failed copy\n"
    "of a car file is logged to setup_log.txt beside this program.\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

// What the logic showed during one run, and the scripted folder answer.
struct ConsoleSession {
    std::vector<std::string> messages;
    std::string infoLine;
    std::string gameFolder;
};
ConsoleSession session;

void recordMessage(WindowHandle, const std::string& text, const std::string&) { session.messages.push_back(text); }
std::string answerFolderQuestion(WindowHandle, const std::string&, unsigned) { return session.gameFolder; }
void recordInfoLine(WindowHandle, const std::string& text) { session.infoLine = text; }

void printText(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "%s\n", withoutCarriageReturns(text).c_str());
}

void printMessages(std::FILE* stream) {
    for (const std::string& m : session.messages) printText(stream, m);
    session.messages.clear();
}

int usageError(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, problem.c_str(), kProgram);
    return 2;
}

// Full path ending in one separator, as the folder browser would answer.
std::string folderArgument(const std::string& given) {
    std::string folder = given;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(given), error);
    if (!error) folder = absolute.lexically_normal().string();
    if (folder.empty() || (folder.back() != kPathSeparator && folder.back() != '/')) folder += kPathSeparator;
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    std::string modFolder = "mod";
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("%s %s\n", kProgram, kVersion);
            return 0;
        } else if (arg == "--mod") {
            if (i + 1 >= argc) return usageError("--mod needs a folder");
            modFolder = argv[++i];
        } else if (arg.compare(0, 6, "--mod=") == 0) {
            modFolder = arg.substr(6);
        } else {
            return usageError("unknown option: " + arg);
        }
    }
    if (operands.empty()) return usageError("no command given");
    const std::string command = operands[0];
    if (command == "check") {
        if (operands.size() != 1) return usageError("check takes no game folder");
    } else if (command == "install" || command == "restore") {
        if (operands.size() != 2) return usageError(command + " needs exactly one game folder");
    } else {
        return usageError("unknown command: " + command);
    }
    if (modFolder.empty()) return usageError("--mod needs a folder");

    UiHooks hooks;
    hooks.showMessage = recordMessage;
    hooks.browseForFolder = answerFolderQuestion;
    hooks.setWindowText = recordInfoLine;
    setUiHooks(hooks);

    carMod.mod_folder = folderArgument(modFolder);
    if (!carMod.load(nullptr, nullptr)) {
        printMessages(stderr);
        return 1;
    }
    if (command == "check") {
        printText(stdout, session.infoLine);
        return 0;
    }

    session.gameFolder = folderArgument(operands[1]);
    const bool done = command == "install" ? carMod.install() : carMod.restoreOriginal();
    if (done) {
        printMessages(stdout);
        return 0;
    }
    if (session.messages.empty()) {
        // A failed copy of a car file shows no message box; its reason is
        // the log line.
        std::fprintf(stderr, "%s: installation failed; the reason is logged in %s\n", kProgram,
                     (programFolder() + setupLogFileName).c_str());
    }
    printMessages(stderr);
    return 1;
}
