// carkit-cli's commands for mod authors, and the hints the tool adds to the
// load's and the installer's messages. The window never shows these.
#pragma once

#include <string>

#include "cli_common.h"
#include "car_mod.h"

int runCars(const CliArgs& args);
int runMakeSettings(const CliArgs& args);
int runShowSettings(const CliArgs& args);
int runNew(const CliArgs& args);
int runMakePreview(const CliArgs& args);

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
// check: every problem of the package (checkPackage). Prints the info line
// when mod.ini and the settings pass, what was checked on stdout and each
// finding on stderr; 1 when any is an error.
int reportPackageCheck(CarMod& mod, const std::string& gameFolder = "");
