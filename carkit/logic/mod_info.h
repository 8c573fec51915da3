// The four values of a mod package's mod.ini, section "info", in file order:
// what the package says it is.
#pragma once

#include <string>

struct ModInfo {
    std::string car_folder;       // the replaced car: its catalogue identifier and folder name under cars
    std::string target_car_name;  // the mod car's own name
    std::string author;
    std::string settings;  // settings file name without ".umbral"
};
