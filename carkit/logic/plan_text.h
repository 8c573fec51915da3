// A plan in the user's words, one line per step, for a dry run: what install
// or restore would do in the game folder, before anything is done.
#pragma once

#include <string>
#include <vector>

#include "install_plan.h"

std::vector<std::string> describeInstallPlan(const std::string& carId, const GameFacts& facts, const InstallPlan& plan);
std::vector<std::string> describeRestorePlan(const std::string& carId, const GameFacts& facts, const RestorePlan& plan);
