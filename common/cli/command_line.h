// The command line of every tool, read against its tables (cli_table.h):
//
//   tool COMMAND [OPTION...] [OPERAND...]   options may stand anywhere;
//   --name=value or --name value, -o value; "--" ends the options;
//   --help (-h) and --version exit 0 wherever they stand.
//
// Usage errors are one line "tool: <problem>" and a hint on stderr, exit 2.
// A tool's main starts at toolMain (tool_main.h), which also answers the
// build's switches for the manual page and the completion.
#pragma once

#include <string>
#include <vector>

#include "cli_table.h"

inline constexpr int kExitUsage = 2;

enum class CliOutcome { run, help, version, usageError };

struct CliParse {
    CliOutcome outcome = CliOutcome::usageError;
    const CliCommand* command = nullptr;  // set for run
    CliArgs args;
    std::string problem;  // set for usageError
};

// Reads the arguments after the program name against the tool's tables.
CliParse parseCommandLine(const CliTool& tool, const std::vector<std::string>& arguments);
// The text --help prints.
std::string usageText(const CliTool& tool);
// Parses, then prints the help, the version or the usage error, or runs the
// command's handler; the exit status.
int runCommandLine(const CliTool& tool, int argc, char** argv);

// "<program>: <problem>" and "Try '<program> --help' for more information."
// on stderr; returns kExitUsage. Handlers call it for usage errors that only
// they can see (an option that another one requires).
int reportUsageError(const char* program, const std::string& problem);
