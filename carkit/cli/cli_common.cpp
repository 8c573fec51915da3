#include "cli_common.h"

#include <filesystem>
#include <system_error>

#include "platform.h"
#include "text.h"

int usageError(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, problem.c_str(), kProgram);
    return 2;
}

std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\n') || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int failure(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, printable(withoutCarriageReturns(text)).c_str());
    return 1;
}

std::string folderArgument(const std::string& given) {
    std::string folder = given;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(given), error);
    if (!error) folder = absolute.lexically_normal().string();
    if (folder.empty() || (folder.back() != kPathSeparator && folder.back() != '/')) folder += kPathSeparator;
    return folder;
}

void printText(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "%s\n", printable(withoutCarriageReturns(text)).c_str());
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
