// What every carkit-cli command shares: its parsed arguments and the few
// helpers for usage errors, folder arguments, car identifiers and printing
// messages.
#pragma once

#include <cstdio>
#include <string>

#include "command_line.h"

inline const char* const kProgram = "carkit-cli";

// The mod package folder as given with --mod, or "mod" in the current folder.
std::string modFolderOf(const CliArgs& args);

// "carkit-cli: <problem>" and the --help hint on stderr; returns 2.
int usageError(const std::string& problem);
// "carkit-cli: <text>" on stderr; returns 1.
int failure(const std::string& text);
// Full path ending in one separator, as the folder browser would answer.
std::string folderArgument(const std::string& given);
// An identifier the catalogue lacks, with what the user can do about it:
// the identifier in the right case when only the case is wrong. Every
// command words an unknown car identifier with it.
std::string unknownCarText(const std::string& id);
// The text with CR LF line breaks made plain, and a final line break;
// control characters (a terminal's escape sequences in a mod's name or a
// path) printed as \xHH.
void printText(std::FILE* stream, const std::string& text);
// The text with every control character but the line break as \xHH
// (printableText, line by line), so nothing printed can drive the terminal.
// A name from outside (a file's, a mod.ini or record value, a texture's) goes
// into a message through printableText itself: a line break in it is shown,
// never taken for one of the message's own.
std::string printable(const std::string& text);

// status GAME_DIR [--json] (status_command.cpp).
int runStatus(const CliArgs& args);
