// carkit-cli install: the window's Install on the game folder the command
// line names.
#include "cli_common.h"

int runInstall(const CliArgs& args) { return runWithPackage(args, Command::install, args.has("--mod")); }
