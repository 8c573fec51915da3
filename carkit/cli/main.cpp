// carkit-cli: the car mod setup logic from the command line. Runs the same
// start-up check, Install and Restore original as the window; the message
// boxes become lines on stdout (success) or stderr (failure).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "carkit/logic/car_catalogue.h"
#include "carkit/logic/car_mod.h"
#include "carkit/logic/install_record.h"
#include "carkit/logic/install_status.h"
#include "common/file_ops.h"
#include "common/platform.h"
#include "common/text.h"

namespace {

const char* const kProgram = "carkit-cli";
const char* const kVersion = "1.0";

const char* const kUsage =
    "Usage: carkit-cli [--mod DIR] check\n"
    "       carkit-cli [--mod DIR] install GAME_DIR\n"
    "       carkit-cli [--mod DIR] [--car ID] restore GAME_DIR\n"
    "       carkit-cli status [--json] GAME_DIR\n"
    "       carkit-cli --help | --version\n"
    "\n"
    "Checks a VKR:Umbral car mod package, installs it into the game folder\n"
    "GAME_DIR, or puts the game's original files back.\n"
    "\n"
    "Commands:\n"
    "  check             check the mod package and print its info line\n"
    "  install GAME_DIR  back up the replaced car's files and the game database\n"
    "                    (an existing backup is never overwritten), copy the\n"
    "                    mod's geometry.bin and textures.bin over the car's files,\n"
    "                    write the mod's bytes into the car's database record and\n"
    "                    keep an install record in GAME_DIR/carkit\n"
    "  restore GAME_DIR  put back exactly what the install changed, as its install\n"
    "                    record says; without a mod package (no --mod and no\n"
    "                    folder mod here) every recorded car is restored, or the\n"
    "                    one --car names\n"
    "  status GAME_DIR   show what is installed and whether every file and backup\n"
    "                    still matches its install record; changes nothing\n"
    "\n"
    "Options:\n"
    "  --mod DIR   the mod package folder (default: mod in the current folder)\n"
    "  --car ID    restore only this car (with no mod package)\n"
    "  --json      status as JSON on stdout\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "  --          end of options\n"
    "\n"
    "Messages go to stdout on success and to stderr on failure. A failed copy\n"
    "of a car file is also logged to setup_log.txt beside this program.\n"
    "Exit status: 0 success (status: everything consistent), 1 failure\n"
    "(status: something needs attention), 2 usage error.\n";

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

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

int printStatus(const GameStatus& status, bool json) {
    if (json) {
        std::string out = "{\"game_folder\":" + jsonText(status.game_folder) +
                          ",\"game_found\":" + (status.game_found ? "true" : "false") +
                          ",\"consistent\":" + (status.consistent ? "true" : "false") + ",\"cars\":[";
        for (size_t i = 0; i < status.cars.size(); ++i) {
            const CarStatus& car = status.cars[i];
            if (i) out += ",";
            out += "{\"car\":" + jsonText(car.car_folder) + ",\"record_usable\":" + (car.record_usable ? "true" : "false");
            if (!car.record_usable) {
                out += ",\"record_error\":" + jsonText(car.record_error) + "}";
                continue;
            }
            out += ",\"mod\":" + jsonText(car.record.mod_name) + ",\"author\":" + jsonText(car.record.author) +
                   ",\"installed\":" + jsonText(car.record.time) +
                   ",\"complete\":" + (car.record.complete ? "true" : "false") +
                   ",\"consistent\":" + (car.consistent ? "true" : "false") +
                   ",\"restorable\":" + (car.restorable ? "true" : "false") + ",\"files\":[";
            for (size_t k = 0; k < car.lines.size(); ++k) {
                if (k) out += ",";
                out += "{\"name\":" + jsonText(car.lines[k].subject) + ",\"state\":" + jsonText(car.lines[k].state) +
                       ",\"ok\":" + (car.lines[k].ok ? "true" : "false") + "}";
            }
            out += "]}";
        }
        out += "],\"notes\":[";
        for (size_t i = 0; i < status.notes.size(); ++i) out += (i ? "," : "") + jsonText(status.notes[i]);
        out += "]}";
        std::printf("%s\n", out.c_str());
        return status.consistent ? 0 : 1;
    }
    if (!status.game_found) {
        std::fprintf(stderr, "%s: no VKR:Umbral game folder: %s not found\n", kProgram,
                     (status.game_folder + "VKRU.exe").c_str());
        return 1;
    }
    std::printf("Game folder: %s\n", status.game_folder.c_str());
    if (status.cars.empty()) std::printf("No mod installed by carkit (no install record in %s).\n",
                                         installRecordFolder(status.game_folder).c_str());
    for (const CarStatus& car : status.cars) {
        if (!car.record_usable) {
            std::printf("\nCar %s: install record can't be used: %s\n", car.car_folder.c_str(),
                        car.record_error.c_str());
            continue;
        }
        std::printf("\nCar %s (%s): mod %s by %s, installed %s%s\n", car.car_folder.c_str(),
                    CarCatalogue::nameForId(car.car_folder).c_str(), car.record.mod_name.c_str(),
                    car.record.author.c_str(), car.record.time.c_str(),
                    car.record.complete ? "" : " (the install did not finish)");
        for (const StatusLine& line : car.lines)
            std::printf("  %-26s %s%s\n", (line.subject + ":").c_str(), line.state.c_str(), line.ok ? "" : "  <--");
        std::printf("  %-26s %s\n", "restore:",
                    car.restorable ? "possible" : "not possible: a backup is missing or does not match");
    }
    for (const std::string& note : status.notes) std::printf("Note: %s\n", note.c_str());
    std::printf("%s\n", status.consistent ? "Everything matches the install records."
                                          : "Something needs attention (marked <--).");
    return status.consistent ? 0 : 1;
}

// Restores from the install records alone, for a game whose mod package is
// gone or changed.
int restoreFromRecords(const std::string& gameFolder, const std::string& onlyCar) {
    carMod.game_folder = gameFolder;
    if (!fileExists(gameFolder + "VKRU.exe")) {
        std::fprintf(stderr, "Uninstallation failed, can't locate VKR:Umbral folder.\n");
        return 1;
    }
    std::vector<std::string> cars = recordedCars(gameFolder);
    if (!onlyCar.empty()) {
        if (std::find(cars.begin(), cars.end(), onlyCar) == cars.end()) {
            std::fprintf(stderr, "%s: no install record for car %s in %s\n", kProgram, onlyCar.c_str(),
                         installRecordFolder(gameFolder).c_str());
            return 1;
        }
        cars = {onlyCar};
    }
    if (cars.empty()) {
        std::fprintf(stderr,
                     "%s: no install record in %s and no mod package: nothing to restore from.\n"
                     "Give the mod package with --mod DIR to restore what it describes.\n",
                     kProgram, installRecordFolder(gameFolder).c_str());
        return 1;
    }
    int result = 0;
    for (const std::string& car : cars) {
        InstallRecord record;
        std::string error;
        if (readInstallRecord(gameFolder, car, record, error) != RecordRead::found) {
            std::fprintf(stderr, "Uninstallation stopped, the install record can't be used:\n%s\n", error.c_str());
            result = 1;
            continue;
        }
        if (carMod.restoreRecorded(record)) {
            printMessages(stdout);
        } else {
            printMessages(stderr);
            result = 1;
        }
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::string modFolder = "mod";
    bool modGiven = false, json = false;
    std::string onlyCar;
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
            modGiven = true;
        } else if (arg.compare(0, 6, "--mod=") == 0) {
            modFolder = arg.substr(6);
            modGiven = true;
        } else if (arg == "--car") {
            if (i + 1 >= argc) return usageError("--car needs a car identifier");
            onlyCar = argv[++i];
        } else if (arg.compare(0, 6, "--car=") == 0) {
            onlyCar = arg.substr(6);
        } else if (arg == "--json") {
            json = true;
        } else {
            return usageError("unknown option: " + arg);
        }
    }
    if (operands.empty()) return usageError("no command given");
    const std::string command = operands[0];
    if (command == "check") {
        if (operands.size() != 1) return usageError("check takes no game folder");
    } else if (command == "install" || command == "restore" || command == "status") {
        if (operands.size() != 2) return usageError(command + " needs exactly one game folder");
    } else {
        return usageError("unknown command: " + command);
    }
    if (modFolder.empty()) return usageError("--mod needs a folder");
    if (json && command != "status") return usageError("--json goes with status");
    if (!onlyCar.empty() && command != "restore") return usageError("--car goes with restore");

    UiHooks hooks;
    hooks.showMessage = recordMessage;
    hooks.browseForFolder = answerFolderQuestion;
    hooks.setWindowText = recordInfoLine;
    setUiHooks(hooks);

    if (command == "status") return printStatus(inspectGameFolder(folderArgument(operands[1])), json);
    // Without a package the install records alone say what to put back.
    if (command == "restore" && ((!modGiven && !isDirectory(modFolder)) || !onlyCar.empty())) {
        if (modGiven) return usageError("--car restores from the install record alone; leave out --mod");
        return restoreFromRecords(folderArgument(operands[1]), onlyCar);
    }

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
    if (!carMod.last_failure.empty()) {
        // A failed copy of a car file shows no message box; the window's
        // report is its log line, the terminal's is this.
        std::fprintf(stderr, "%s\n", carMod.last_failure.c_str());
        if (carMod.log_failure.empty())
            std::fprintf(stderr, "%s: the failure is also logged in %s\n", kProgram,
                         (programFolder() + setupLogFileName).c_str());
        else
            std::fprintf(stderr, "%s: the log line was not written: %s\n", kProgram, carMod.log_failure.c_str());
    }
    printMessages(stderr);
    return 1;
}
