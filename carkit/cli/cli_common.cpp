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
    // Line by line through the one escape: the message's own line breaks stay.
    std::string out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out += printableText(text.substr(start, end - start)) + "\n";
    return out + printableText(text.substr(start));
}

int failure(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgram, printable(consoleText(withoutCarriageReturns(text))).c_str());
    return 1;
}

std::string folderArgument(const std::string& given) {
    std::string folder = given;
    std::error_code error;
    // u8path and u8string: the text is UTF-8; a plain path(string) would take
    // it in the Windows code page.
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::u8path(given), error);
    if (!error) folder = absolute.lexically_normal().u8string();
    if (folder.empty() || (folder.back() != kPathSeparator && folder.back() != '/')) folder += kPathSeparator;
    return folder;
}

std::string unknownCarText(const std::string& id) {
    std::string text = "unknown car identifier \"" + printableText(id) + "\": identifiers are case-sensitive";
    const std::vector<std::string> close = CarCatalogue::idsIgnoringCase(id);
    text += close.empty() ? ";" : ", did you mean " + close.front() + "?";
    return text + " 'carkit-cli cars' lists them all";
}

void printText(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "%s\n", printable(consoleText(withoutCarriageReturns(text))).c_str());
}
