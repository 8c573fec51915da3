// Reading and writing car settings files on disk; the file's bytes are
// decoded and encoded by car_settings.h.
#pragma once

#include <string>

#include "car_settings.h"
#include "problem.h"

// Writes encodeCarSettingsFile(settings) to path through a temporary file, so
// a failure leaves an existing file as it was; the problem's text is the
// system's reason.
Status writeCarSettingsFile(const std::string& path, const CarSettings& settings);

// Reads and decodes the settings file at path (a regular file of at most
// SettingsFileMaxSize bytes; a larger one is corrupted). The problem holds
// the reader's words: "Failed to open file: " + path, or those of
// settingsFileProblem.
Result<CarSettings> readCarSettingsFile(const std::string& path);
