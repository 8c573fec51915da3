// What every carkit-cli command shares: its parsed arguments, the helpers
// for usage errors, folder arguments, car identifiers and printing messages,
// and the hints the tool adds to the logic's messages. Each command lives in
// its own file; main.cpp holds the tables of commands and options.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "car_catalogue.h"
#include "car_commands.h"
#include "car_mod.h"
#include "command_line.h"
#include "command_outcome.h"

inline const char* const kProgram = "carkit-cli";

int runCheck(const CliArgs& args);
int runInstall(const CliArgs& args);
int runRestore(const CliArgs& args);
int runStatus(const CliArgs& args);
int runCars(const CliArgs& args);
int runMakeSettings(const CliArgs& args);
int runShowSettings(const CliArgs& args);
int runNew(const CliArgs& args);
int runMakePreview(const CliArgs& args);

// install, and restore of the car of a mod package (--mod DIR or ./mod): the
// package loaded as the window loads it, then the command on the game folder
// (with_package.cpp). packageNamed: --mod was given.
int runWithPackage(const CliArgs& args, Command command, bool packageNamed);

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

// "ZONDA, 2005 Pagani Zonda F": the identifier the options take and the name
// the player knows.
// The identifier may be the name of any file in the record folder.
std::string carLabel(const std::string& car);
// "ZONDA (2005 Pagani Zonda F)", for the author's commands.
std::string carText(const CarEntry& car);
// The outcome's messages in order: success and notes on stdout, failures
// and warnings on stderr; only the given kinds.
// car, when given, is named after each success line: the window's text stays
// as it is, and a terminal restoring several cars says which one each is.
void printOutcome(const CommandOutcome& outcome,
                  std::initializer_list<Severity> kinds = {Severity::success, Severity::error, Severity::note,
                                                           Severity::warning},
                  const std::string& car = "");
// "VIPER, ZONDA" and the options that pick among them.
std::string recordedCarsHint(const std::vector<std::string>& cars);
// The options of a command that changes a game folder.
RestoreOptions restoreOptions(const CliArgs& args);

// Before the load: a missing mod folder or mod.ini gets its own message
// naming the path (the load would only say the car folder is not set).
// True when one was printed.
bool reportMissingModPackage(const std::string& modFolder);
// After a failed load: an unknown car_folder names the identifiers that
// exist and that case matters.
void printModLoadHints(const CarMod& mod);
// After a failed install or restore: a missing game folder or VKRU.exe,
// with the path looked at.
void printGameFolderHint(const std::string& gameFolder);
