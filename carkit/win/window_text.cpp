/*
 * Filters an outcome's messages by kind, keeping their order, and passes each kept text through
 * windowText.
 */
#include "window_text.h"

#include "text.h"

std::string windowText(const std::string& text) { return withCarriageReturns(text); }

std::vector<std::string> messageBoxTexts(const CommandOutcome& outcome) {
    std::vector<std::string> texts;
    for (const Message& message : outcome.messages)
        if (shownInWindow(message.kind)) texts.push_back(windowText(message.text));
    return texts;
}
