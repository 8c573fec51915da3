// carkit-cli: the car mod setup logic from the command line. Runs the same
// start-up check, Install and Restore original as the window; the message
// boxes become lines on stdout (success) or stderr (failure). status reports
// what the install records say; the author's commands (cars, make-settings,
// show-settings, new) are in author_commands.cpp.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "author_commands.h"
#include "cli_common.h"
#include "car_catalogue.h"
#include "car_mod.h"
#include "install_record.h"
#include "install_status.h"
#include "file_ops.h"
#include "platform.h"
#include "text.h"
#include "vkr_version.h"

namespace {

const char* const kVersion = VKR_VERSION;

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

void printMessages(std::FILE* stream) {
    for (const std::string& m : session.messages) printText(stream, m);
    session.messages.clear();
}

// Loads the mod package as the window does at start-up. On failure the
// load's message and any hint are printed.
bool loadMod(const CliArgs& args, CarMod& mod) {
    mod.mod_folder = folderArgument(args.modFolder);
    if (reportMissingModPackage(mod.mod_folder)) return false;
    if (mod.load(nullptr, nullptr)) return true;
    printMessages(stderr);
    printModLoadHints(mod);
    return false;
}

int runCheck(const CliArgs& args) {
    CarMod mod;
    if (!loadMod(args, mod)) return 1;
    printText(stdout, session.infoLine);
    return reportDeepCheck(mod);
}

// The lines a command prints besides the messages the window would show.
void printNotes(const CommandOutcome& outcome) {
    if (!outcome.lock_note.empty()) std::fprintf(stderr, "%s: %s\n", kProgram, printable(outcome.lock_note).c_str());
}

int printStatus(const GameStatus& status, bool json) {
    if (json) {
        std::string out = "{\"game_folder\":" + jsonText(status.game_folder) +
                          ",\"game_found\":" + (status.game_found ? "true" : "false") +
                          ",\"consistent\":" + (status.consistent ? "true" : "false") + ",\"cars\":[";
        for (size_t i = 0; i < status.cars.size(); ++i) {
            const CarStatus& car = status.cars[i];
            if (i) out += ",";
            out +=
                "{\"car\":" + jsonText(car.car_folder) + ",\"record_usable\":" + (car.record_usable ? "true" : "false");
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
    auto text = [](const std::string& t) { return printable(withoutCarriageReturns(t)); };
    std::printf("Game folder: %s\n", text(status.game_folder).c_str());
    if (status.cars.empty())
        std::printf("No mod installed by carkit (no install record in %s).\n",
                    text(installRecordFolder(status.game_folder)).c_str());
    bool marked = false;
    for (const CarStatus& car : status.cars) {
        if (!car.record_usable) {
            std::printf("\nCar %s: install record can't be used: %s  <--\n", text(car.car_folder).c_str(),
                        text(car.record_error).c_str());
            marked = true;
            continue;
        }
        std::printf("\nCar %s (%s): mod %s by %s, installed %s%s\n", text(car.car_folder).c_str(),
                    CarCatalogue::nameForId(car.car_folder).c_str(), text(car.record.mod_name).c_str(),
                    text(car.record.author).c_str(), text(car.record.time).c_str(),
                    car.record.complete ? "" : " (the install did not finish)");
        for (const StatusLine& line : car.lines) {
            std::printf("  %-26s %s%s\n", (text(line.subject) + ":").c_str(), text(line.state).c_str(),
                        line.ok ? "" : "  <--");
            marked = marked || !line.ok;
        }
        if (car.restorable) {
            std::printf("  %-26s %s\n", "restore:", "possible");
        } else {
            // Restore's own first line says why.
            std::string why = text(car.restore_problem);
            const size_t cut = why.find('\n');
            std::printf("  %-26s not possible: %s  <--\n", "restore:", why.substr(0, cut).c_str());
            marked = true;
        }
    }
    for (const std::string& note : status.notes) std::printf("Note: %s\n", text(note).c_str());
    if (status.consistent)
        std::printf("Everything matches the install records.\n");
    else
        std::printf("%s\n", marked ? "Something needs attention (marked <--)." : "Something needs attention.");
    return status.consistent ? 0 : 1;
}

// Restores from the install records alone, for a game whose mod package is
// gone or changed.
int restoreFromRecords(const std::string& gameFolder, const std::string& onlyCar) {
    CarMod carMod;
    carMod.game_folder = gameFolder;
    if (!fileExists(gameFolder + "VKRU.exe")) {
        std::fprintf(stderr, "Uninstallation failed, can't locate VKR:Umbral folder.\n");
        printGameFolderHint(gameFolder);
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
                     "%s: nothing is installed by carkit in %s (no install record in %s).\n"
                     "Give the mod package with --mod DIR to restore from the backups it describes.\n",
                     kProgram, printable(gameFolder).c_str(), printable(installRecordFolder(gameFolder)).c_str());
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
        const CommandOutcome outcome = carMod.restoreRecorded(record);
        printNotes(outcome);
        if (outcome) {
            printMessages(stdout);
        } else {
            printMessages(stderr);
            result = 1;
        }
    }
    return result;
}

int runInstallOrRestore(const CliArgs& args, bool install) {
    CarMod mod;
    if (!loadMod(args, mod)) return 1;
    session.gameFolder = folderArgument(args.operands[0]);
    const CommandOutcome outcome = install ? mod.install() : mod.restoreOriginal();
    printNotes(outcome);
    if (outcome) {
        if (!outcome.replaced.empty())
            std::printf("Replaced the mod %s installed before for this car; the backups of the game's own files "
                        "were kept.\n",
                        printable(outcome.replaced).c_str());
        printMessages(stdout);
        return 0;
    }
    if (!outcome.copy_failure.empty()) {
        // A failed copy of a car file shows no message box; the window's
        // report is its log line, the terminal's is this.
        std::fprintf(stderr, "%s\n", printable(outcome.copy_failure).c_str());
        if (outcome.log_failure.empty())
            std::fprintf(stderr, "%s: the failure is also logged in %s\n", kProgram,
                         printable(programFolder() + setupLogFileName).c_str());
        else
            std::fprintf(stderr, "%s: the log line was not written: %s\n", kProgram,
                         printable(outcome.log_failure).c_str());
    }
    if (outcome.nothing_installed) {
        session.messages.clear();
        std::fprintf(stderr, "%s: nothing is installed for car %s in %s\n(no install record and no backups).\n",
                     kProgram, printable(mod.info.car_folder).c_str(), printable(session.gameFolder).c_str());
        return 1;
    }
    printMessages(stderr);
    printGameFolderHint(session.gameFolder);
    return 1;
}

int runInstall(const CliArgs& args) { return runInstallOrRestore(args, true); }

int runRestore(const CliArgs& args) {
    // Without --mod the game's install records alone say what to put back;
    // a package beside the program is used only when named.
    const bool onlyCar = args.has("--car");
    if (!args.modGiven || onlyCar) {
        if (args.modGiven) return usageError("--car restores from the install record alone; leave out --mod");
        return restoreFromRecords(folderArgument(args.operands[0]), args.value("--car"));
    }
    return runInstallOrRestore(args, false);
}

int runStatus(const CliArgs& args) {
    return printStatus(inspectGameFolder(folderArgument(args.operands[0])), args.has("--json"));
}

// Every option of every command; a command names the ones it takes.
struct OptionSpec {
    const char* name;       // long form, the key in CliArgs::options
    const char* shortName;  // or null
    const char* value;      // what the value is called in messages, null for a flag
};
// One row per option and per command, laid out as a table.
// clang-format off
const OptionSpec kOptions[] = {
    {"--mod", nullptr, "a folder"},       {"--json", nullptr, nullptr},
    {"--car", nullptr, "an identifier"},  {"--from", nullptr, "a database file"},
    {"--extra", nullptr, nullptr},        {"--output", "-o", "a file name"},
    {"--yes", "-y", nullptr},             {"--name", nullptr, "a name"},
    {"--author", nullptr, "a name"},
};

struct CommandSpec {
    const char* name;
    const char* arguments;  // after the name in the usage line
    bool usesMod;           // takes --mod
    std::vector<std::string> options;
    size_t minOperands, maxOperands;
    const char* operandError;
    int (*handler)(const CliArgs&);
    const char* help;  // lines after the first indented to the help column
};

const CommandSpec kCommands[] = {
    {"check", "", true, {}, 0, 0, "check takes no game folder", runCheck,
     "check the mod package as the window does at start-up,\n"
     "then the texture pack, the preview picture, the geometry\n"
     "and the settings ranges; print the info line and what\n"
     "was checked"},
    {"install", "GAME_DIR", true, {}, 1, 1, "install needs exactly one game folder", runInstall,
     "back up the replaced car's files and the game database\n"
     "(an existing backup is never overwritten), copy the\n"
     "mod's geometry.bin and textures.bin over the car's files,\n"
     "write the mod's bytes into the car's database record and\n"
     "keep an install record in GAME_DIR/carkit"},
    {"restore", "[--car ID] GAME_DIR", true, {"--car"}, 1, 1, "restore needs exactly one game folder", runRestore,
     "put back exactly what the install changed, as its\n"
     "install record says: every recorded car, or the one\n"
     "--car names; with --mod DIR, the car that package\n"
     "replaces (also without a record, from the backups)"},
    {"status", "[--json] GAME_DIR", false, {"--json"}, 1, 1, "status needs exactly one game folder", runStatus,
     "show what is installed and whether every file and\n"
     "backup still matches its install record; changes nothing"},
    {"cars", "[--json]", false, {"--json"}, 0, 0, "cars takes no operands", runCars,
     "list the game's cars: identifier, database record\n"
     "offset (none when unknown) and name"},
    {"make-settings", "--car ID --from DATABASE [--extra] [-o FILE] [-y]", true,
     {"--car", "--from", "--extra", "--output", "--yes"}, 0, 0, "make-settings takes no operands", runMakeSettings,
     "write a settings file with the car's record bytes from\n"
     "DATABASE, an edited copy of global/GlobalMemoryFile.bin:\n"
     "the 64-byte range, and with --extra the two 6-byte ranges;\n"
     "FILE defaults to the settings file mod.ini names"},
    {"show-settings", "FILE", false, {}, 1, 1, "show-settings needs exactly one file", runShowSettings,
     "show a settings file: car, record offset, marker, the\n"
     "bytes of each range, and whether the file loads"},
    {"new", "DIR --car ID [--name NAME] [--author NAME] [--from DATABASE]", false,
     {"--car", "--name", "--author", "--from"}, 1, 1, "new needs exactly one folder", runNew,
     "start a mod package in the new or empty folder DIR:\n"
     "mod.ini, readme.txt and, with --from, a settings file\n"
     "holding the car's stock record bytes"},
};
// clang-format on

const size_t kHelpColumn = 20;

std::string usageLine(const CommandSpec& c) {
    std::string line = std::string(kProgram) + " " + (c.usesMod ? "[--mod DIR] " : "") + c.name;
    if (*c.arguments) line += std::string(" ") + c.arguments;
    return line;
}

std::string helpText() {
    std::string text;
    for (const CommandSpec& c : kCommands) text += (text.empty() ? "Usage: " : "       ") + usageLine(c) + "\n";
    text += std::string("       ") + kProgram + " --help | --version\n";
    text +=
        "\n"
        "Checks a VKR:Umbral car mod package, installs it into the game folder\n"
        "GAME_DIR, or puts the game's original files back; makes the files of\n"
        "a new car mod.\n"
        "\n"
        "Commands:\n";
    for (const CommandSpec& c : kCommands) {
        std::string head = std::string("  ") + c.name;
        if (!std::strchr(c.arguments, '-') && *c.arguments) head += std::string(" ") + c.arguments;
        head += head.size() + 1 < kHelpColumn ? std::string(kHelpColumn - head.size(), ' ')
                                              : "\n" + std::string(kHelpColumn, ' ');
        text += head + replaceAll(c.help, "\n", "\n" + std::string(kHelpColumn, ' ')) + "\n";
    }
    text +=
        "\n"
        "Options:\n"
        "  --mod DIR         the mod package folder (default: mod in the current folder)\n"
        "  --car ID          a car identifier as 'cars' lists it (case matters);\n"
        "                    with restore: only this car, from its install record\n"
        "  --from DATABASE   a copy of the game's global/GlobalMemoryFile.bin\n"
        "  --extra           also take the two 6-byte ranges of the record\n"
        "  -o, --output FILE the settings file to write\n"
        "  -y, --yes         replace an existing output file\n"
        "  --name NAME       the mod car's name (target_car_name in mod.ini)\n"
        "  --author NAME     the mod's author\n"
        "  --json            machine-readable output (cars, status)\n"
        "  --help            show this text and exit\n"
        "  --version         show the version and exit\n"
        "  --                end of options\n"
        "\n"
        "Messages go to stdout on success and to stderr on failure. A failed copy\n"
        "of a car file is also logged to setup_log.txt beside this program.\n"
        "Exit status: 0 success (status: everything consistent), 1 failure\n"
        "(status: something needs attention), 2 usage error.\n";
    return text;
}

const OptionSpec* findOption(const std::string& name) {
    for (const OptionSpec& o : kOptions)
        if (name == o.name || (o.shortName && name == o.shortName)) return &o;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    CliArgs args;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(helpText().c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", kProgram, kVersion);
            return 0;
        }
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const OptionSpec* option = findOption(name);
        if (!option) return usageError("unknown option: " + arg);
        std::string value;
        if (option->value) {
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < argc)
                value = argv[++i];
            if (value.empty()) return usageError(std::string(name) + " needs " + option->value);
        } else if (equals != std::string::npos) {
            return usageError(std::string(name) + " takes no value");
        }
        args.options[option->name] = value;
    }
    if (operands.empty()) return usageError("no command given");

    const CommandSpec* command = nullptr;
    for (const CommandSpec& c : kCommands)
        if (operands[0] == c.name) command = &c;
    if (!command) return usageError("unknown command: " + operands[0]);
    for (const auto& given : args.options) {
        bool allowed = given.first == "--mod" ? command->usesMod : false;
        for (const std::string& o : command->options) allowed = allowed || o == given.first;
        if (!allowed) return usageError(given.first + " is not an option of " + command->name);
    }
    if (args.has("--mod")) {
        args.modFolder = args.value("--mod");
        args.modGiven = true;
        args.options.erase("--mod");
    }
    args.operands.assign(operands.begin() + 1, operands.end());
    if (args.operands.size() < command->minOperands || args.operands.size() > command->maxOperands)
        return usageError(command->operandError);

    UiHooks hooks;
    hooks.showMessage = recordMessage;
    hooks.browseForFolder = answerFolderQuestion;
    hooks.setWindowText = recordInfoLine;
    setUiHooks(hooks);
    return command->handler(args);
}
