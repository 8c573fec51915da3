// The scenarios the Wine driver runs, one per program session; each returns
// the driver's exit status (exitStatus()) or throws Abort.
#pragma once

#include <string>

inline constexpr char kProjectHomepage[] = "https://github.com/vkr-modkit/vkr-modkit";
inline constexpr char kProjectEmail[] = "vkr-modkit@users.noreply.github.com";

// carkit_scenarios.cpp
int carkitSession(const std::string& sandbox);
int carkitBroken(const std::string& sandbox);
int carkitNames(const std::string& sandbox);

// texforge_scenarios.cpp
int texforgeSession(const std::string& sandbox);
int texforgeCancel(const std::string& sandbox);
int texforgePictures(const std::string& sandbox);
