// What every carkit-cli command shares: its parsed arguments and the few
// helpers for usage errors, folder arguments and printing messages.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

inline const char* const kProgram = "carkit-cli";

// The command line after parsing: options by their long name (a flag maps
// to ""), the operands after the command name, the mod folder as given.
struct CliArgs {
    std::string modFolder = "mod";
    bool modGiven = false;
    std::vector<std::string> operands;
    std::map<std::string, std::string> options;

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::string value(const std::string& name) const {
        const auto found = options.find(name);
        return found == options.end() ? std::string() : found->second;
    }
};

// "carkit-cli: <problem>" and the --help hint on stderr; returns 2.
int usageError(const std::string& problem);
// "carkit-cli: <text>" on stderr; returns 1.
int failure(const std::string& text);
// Full path ending in one separator, as the folder browser would answer.
std::string folderArgument(const std::string& given);
// A JSON string literal of the text: quotes, backslashes and control
// characters escaped, other bytes as they are.
std::string jsonText(const std::string& text);
// The text with CR LF line breaks made plain, and a final line break;
// control characters (a terminal's escape sequences in a mod's name or a
// path) printed as \xHH.
void printText(std::FILE* stream, const std::string& text);
// The text with every control character but the line break as \xHH, so
// nothing printed can drive the terminal.
std::string printable(const std::string& text);
