// The manual page of a command-line tool, made from the tables that drive
// its parser and --help, so the page cannot name an option the tool lacks.
#pragma once

#include <string>

#include "cli_table.h"

// The page in man(7) markup, section 1: name and summary, the usage lines,
// the description, every command and option with its help, and the
// epilogue (streams, exit status).
std::string manPage(const CliTool& tool);
