// What each platform file supplies to platform_common.cpp.
#pragma once

#include <string>

#include "platform.h"

// Declares the system and console forms behind programFolder, localTime and the default hooks; the
// last four are assigned to UiHooks members, so their signatures must match.
std::string systemProgramFolder();
LocalTime systemLocalTime();
void consoleShowMessage(WindowHandle owner, const std::string& text, const std::string& caption);
std::string consoleBrowseForFolder(WindowHandle owner, const std::string& title, unsigned flags);
void consoleSetWindowText(WindowHandle window, const std::string& text);
void systemShellOpen(WindowHandle owner, const std::string& path, const std::string& workingFolder);
