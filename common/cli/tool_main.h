// What every command-line tool's main does with its tables: answer the
// build's own switches, else run the command line. The arguments reach the
// tables in UTF-8 (on Windows read from the UTF-16 command line), and the
// output shows right on a console of any code page (startConsoleText).
//
// --print-man-page and --print-bash-completion, each as the only argument,
// print the tool's manual page (man_page.h) and bash completion
// (bash_completion.h); the build runs them, and they are not in the help.
#pragma once

#include "cli_table.h"

// The exit status; the body of main: return toolMain(myTool(), argc, argv);
int toolMain(const CliTool& tool, int argc, char** argv);
