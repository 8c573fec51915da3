// The tables that describe a command-line tool: its commands and options,
// one row each. The parser and --help (command_line.h), the manual page
// (man_page.h) and the bash completion (bash_completion.h) all read them, so
// none of them can name an option the tool lacks. A new command or option is
// one more row.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

// What the command line gave one command: options by their long name (a
// switch maps to ""), and the operands after the command's name.
struct CliArgs {
    std::vector<std::string> operands;
    std::map<std::string, std::string> options;

    bool has(const std::string& longName) const { return options.count(longName) != 0; }
    // The option's value, or fallback when it was not given.
    std::string value(const std::string& longName, const std::string& fallback = "") const {
        const auto found = options.find(longName);
        return found == options.end() ? fallback : found->second;
    }
};

// One option of the tool. A command lists the long names of the ones it takes.
struct CliOption {
    const char* shortName;  // "-o", or nullptr
    const char* longName;   // "--output", the key in CliArgs::options
    const char* valueName;  // "PATH" in the help; nullptr for a switch
    const char* valueWhat;  // "a PATH" in "option -o needs a PATH"
    const char* help;       // lines joined by '\n'; the toolkit indents them
    // Checks a given value: the problem ("needs a number from 1 to 9"), or
    // nullptr when the value is fine. Null: any non-empty value.
    const char* (*check)(const std::string& value) = nullptr;
    // Shown before the command's name in its usage line ("[--mod DIR] check").
    bool beforeCommand = false;
    // Every value the option takes, for the shell's completion (car
    // identifiers); null when any value of its kind will do.
    std::vector<std::string> (*values)() = nullptr;
};

using CommandHandler = int (*)(const CliArgs& args);

inline constexpr size_t kAnyCount = static_cast<size_t>(-1);

// One command of the tool; a tool without commands has one row named "".
struct CliCommand {
    const char* name;
    const char* arguments;  // after the name in the usage; '\n' between alternative forms
    std::vector<std::string> options;  // long names of the options it takes
    size_t minOperands, maxOperands;
    CommandHandler handler;
    const char* help;  // lines joined by '\n'
    // The usage error for a wrong number of operands; nullptr gives
    // "missing <first operand> for <command>" or "too many arguments: <first extra>".
    const char* operandError = nullptr;
};

struct CliTool {
    const char* program;  // "texforge-cli"
    const char* version;
    const char* summary = nullptr;  // "compile and read texture packs", for the manual page
    std::vector<CliCommand> commands;
    std::vector<CliOption> options;
    size_t helpColumn;        // where the help of commands and options begins
    const char* description;  // paragraph after the usage lines, or nullptr
    const char* epilogue;     // the last paragraph (streams, exit status), or nullptr
    // Words users try for a command of another name, each with the hint the
    // "unknown command" error adds ("uninstall": "use restore ...").
    std::vector<std::pair<std::string, std::string>> otherWords;
};

// The option spelled so ("--output" or "-o"), or nullptr.
const CliOption* findOption(const CliTool& tool, const std::string& spelled);
// Whether the command takes the option of this long name.
bool commandTakes(const CliCommand& command, const std::string& longName);
// "texforge-cli list PACK [--json]": one line per form of each command,
// then "<program> --help | --version".
std::vector<std::string> usageLines(const CliTool& tool);
