#include "cli_common.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "car_catalogue.h"
#include "platform.h"
#include "text.h"

std::string modFolderOf(const CliArgs& args) { return args.value("--mod", "mod"); }

int usageError(const std::string& problem) { return reportUsageError(kProgram, problem); }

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

std::string unknownCarText(const std::string& id) {
    std::string text = "unknown car identifier \"" + id + "\": identifiers are case-sensitive";
    const std::vector<std::string> close = CarCatalogue::idsIgnoringCase(id);
    text += close.empty() ? ";" : ", did you mean " + close.front() + "?";
    return text + " 'carkit-cli cars' lists them all";
}

void printText(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "%s\n", printable(withoutCarriageReturns(text)).c_str());
}
