// What every texforge-cli command shares: the exit codes, the options read
// into the types the logic takes, the printing of a run's lines and the
// output folder of -o. Each command lives in its own file; main.cpp holds
// the tables of commands and options.
#pragma once

#include <string>

#include "command_line.h"
#include "log_lines.h"
#include "picture_intake.h"

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;

int compileCommand(const CliArgs& args);
int listCommand(const CliArgs& args);
int verifyCommand(const CliArgs& args);
int extractCommand(const CliArgs& args);
int convertCommand(const CliArgs& args);

// --jobs as a whole decimal number from 1 to 1024, else 0 (one per core).
unsigned parseJobs(const std::string& text);
unsigned jobsOf(const CliArgs& args);
// --resize, --fast and --format.
PictureSettings picturesOf(const CliArgs& args);

// One line of a run: problems on stderr, the rest on stdout unless quiet.
void printLine(const LogLine& line, bool quiet);

// "folder/" from -o (made when missing), or "" for the current folder;
// false with the error printed.
bool outputFolder(const std::string& option, std::string& folder);
