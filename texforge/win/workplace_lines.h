// What texforge's window says under its banner before any click: the folder
// Compile will read, what it holds, and the pack it will write, so a user
// sees a wrong or missing folder before pressing Compile. Portable: the
// tests run it on the build machine.
#pragma once

#include <string>
#include <vector>

#include "compile.h"

// "Textures folder: <folder> (6 DDS textures, 2 pictures)" (or the lines
// saying that the folder is missing or is no folder), then
// "Pack to write: <outputPath>".
std::vector<std::string> workplaceLines(const CompileOptions& options);
