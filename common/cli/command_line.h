// The command line of every tool: commands and options in one table each,
// read by the parser, the usage text and the tests alike. A new command or
// option is one more row.
//
//   tool COMMAND [OPTION...] [OPERAND...]   options may stand anywhere;
//   --name=value or --name value, -o value; "--" ends the options;
//   --help (-h) and --version exit 0 wherever they stand.
//   --print-man-page and --print-bash-completion, each the only argument,
//   print the tool's manual page and bash completion (man_page.h,
//   bash_completion.h); they are for the build and are not in the help.
//
// Usage errors are one line "tool: <problem>" and a hint on stderr, exit 2.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

inline constexpr int kExitUsage = 2;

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

enum class CliOutcome { run, help, version, usageError };

struct CliParse {
    CliOutcome outcome = CliOutcome::usageError;
    const CliCommand* command = nullptr;  // set for run
    CliArgs args;
    std::string problem;  // set for usageError
};

// Reads the arguments after the program name against the tool's tables.
CliParse parseCommandLine(const CliTool& tool, const std::vector<std::string>& arguments);
// Whether the command takes the option of this long name.
bool commandTakes(const CliCommand& command, const std::string& longName);
// "texforge-cli list PACK [--json]": one line per form of each command,
// then "<program> --help | --version".
std::vector<std::string> usageLines(const CliTool& tool);
// The text --help prints.
std::string usageText(const CliTool& tool);
// Parses, then prints the help, the version or the usage error, or runs the
// command's handler; the exit status.
int runCommandLine(const CliTool& tool, int argc, char** argv);

// "<program>: <problem>" and "Try '<program> --help' for more information."
// on stderr; returns kExitUsage. Handlers call it for usage errors that only
// they can see (an option that another one requires).
int reportUsageError(const char* program, const std::string& problem);
