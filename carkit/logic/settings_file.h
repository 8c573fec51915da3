// Reading and writing car settings files on disk; the file's bytes are
// decoded and encoded by car_settings.h.
#pragma once

#include <string>

#include "car_settings.h"

// Writes encodeCarSettingsFile(settings) to path through a temporary file, so
// a failure leaves an existing file as it was. error says what went wrong.
bool writeCarSettingsFile(const std::string& path, const CarSettings& settings, std::string* error = nullptr);

// Reads and decodes the settings file at path (a regular file of at most
// SettingsFileMaxSize bytes; a larger one is corrupted). On failure problem
// holds the reader's words: "Failed to open file: " + path, or those of
// settingsFileProblem.
bool readCarSettingsFile(const std::string& path, CarSettings& settings, std::string& problem);
