// Bash completion for a command-line tool, made from the tables that drive
// its parser: the commands, the options each command takes, and the values
// an option takes (its fixed list, dxt1|dxt5|auto, or files or folders).
#pragma once

#include <string>

#include "cli_table.h"

// A bash script defining the completion function of the tool and
// registering it for the program's name ("complete -F ... carkit-cli").
std::string bashCompletion(const CliTool& tool);
