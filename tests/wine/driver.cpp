// End-to-end driver for the two Windows programs, run under Wine by
// tests/wine/run.sh. It starts a program, finds its windows by class and
// title, reads control texts, presses buttons, answers message boxes and the
// folder browser as a user would, checks the files the program leaves, and
// saves screenshots. One scenario per run:
//
//   driver carkit-session  SANDBOX  car setup: layout, About, Readme, Install,
//                                   Restore original, painting, closing; started
//                                   again, the browser opens at the game folder
//   driver carkit-broken   SANDBOX  a mod package with an empty mod.ini
//   driver carkit-names    SANDBOX  a mod.ini saved as UTF-8: the info panel
//                                   holds the names in Windows-1252
//   driver texforge-session SANDBOX texture compiler: layout, the folder and
//                                   pack named at start, resize, Compile, the
//                                   pack, tc.cmd, no log file
//   driver texforge-cancel SANDBOX  no textures folder: said at start; the
//                                   browser, cancelled
//   driver texforge-pictures SANDBOX PNG pictures beside DDS files: the pack
//                                   equals texforge-cli's
//
// The sandbox layouts are made by run.sh (see there). Each check prints one
// "ok" or "FAIL" line (ui_automation.h); the exit status is 1 when any check
// failed. The scenarios live in carkit_scenarios.cpp and texforge_scenarios.cpp.
#include <cstdio>
#include <string>

#include "scenarios.h"
#include "ui_automation.h"

namespace {

struct Scenario {
    const char* name;
    int (*run)(const std::string& sandbox);
};

const Scenario kScenarios[] = {
    {"carkit-session", carkitSession},     {"carkit-broken", carkitBroken},     {"carkit-names", carkitNames},
    {"texforge-session", texforgeSession}, {"texforge-cancel", texforgeCancel}, {"texforge-pictures", texforgePictures},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::string names;
        for (const Scenario& s : kScenarios) names += (names.empty() ? "" : "|") + std::string(s.name);
        std::fprintf(stderr, "usage: driver %s SANDBOX\n", names.c_str());
        return 2;
    }
    const std::string scenario = argv[1], sandbox = argv[2];
    for (const Scenario& s : kScenarios) {
        if (scenario != s.name) continue;
        try {
            return s.run(sandbox);
        } catch (const Abort&) {
            return 1;
        }
    }
    std::fprintf(stderr, "driver: unknown scenario %s\n", scenario.c_str());
    return 2;
}
