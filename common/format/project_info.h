// Where users reach the project: shown in carkit's About box and in
// texforge's start-up banner.
#pragma once

inline constexpr char kProjectHomepage[] = "https://github.com/vkr-modkit/vkr-modkit";
inline constexpr char kProjectEmail[] = "vkr-modkit@users.noreply.github.com";
