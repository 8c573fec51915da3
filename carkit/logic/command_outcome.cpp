/*
 * Gives the noun for a command's messages; anything but install reads "Uninstallation".
 */
#include "command_outcome.h"

const char* commandWord(Command command) { return command == Command::install ? "Installation" : "Uninstallation"; }
