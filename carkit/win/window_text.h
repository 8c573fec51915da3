// What carkit's window shows of the logic's texts. The logic writes plain
// lines ('\n'); a message box and the info panel's edit control break lines
// only at CR LF, so the window turns them into that, here and nowhere else.
// Portable, so the tests read exactly what the window shows.
#pragma once

#include <string>
#include <vector>

#include "command_outcome.h"

// text with every line ended CR LF.
std::string windowText(const std::string& text);
// The texts of the outcome's message boxes (its success and error
// messages), in order, as the window shows them.
std::vector<std::string> messageBoxTexts(const CommandOutcome& outcome);
