/*
 * Turns a problem code into its fixed words and builds an error Problem from those words, an
 * optional detail and a path.
 */
#include "problem.h"

const char* problemWording(ProblemCode code) {
    switch (code) {
        case ProblemCode::none:
            return "";
        case ProblemCode::notFound:
            return "File not found";
        case ProblemCode::notAFile:
            return "Not a regular file";
        case ProblemCode::tooLarge:
            return "File too large";
        case ProblemCode::cannotOpen:
            return "Failed to open file";
        case ProblemCode::cannotRead:
            return "Failed to read file";
        case ProblemCode::cannotWrite:
            return "Failed to write file";
        case ProblemCode::damaged:
            return "Damaged file";
        case ProblemCode::unsupported:
            return "Unsupported file";
        case ProblemCode::refused:
            return "Refused";
        case ProblemCode::changedMeanwhile:
            return "Changed by another program meanwhile";
        case ProblemCode::busy:
            return "In use by another program";
        case ProblemCode::cancelled:
            return "Cancelled";
    }
    // The switch has no default, so a compiler can warn when a new code has no words here; a value
    // outside the enum ends up at this line.
    return "";
}

Problem problemOf(ProblemCode code, const std::string& detail, const std::string& path) {
    std::string text = problemWording(code);
    if (!detail.empty()) text += ": " + detail;
    // The path travels in its own field and is not added to the text.
    return {Severity::error, code, text, path};
}
