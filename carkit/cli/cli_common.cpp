/*
 * Holds what the commands share: reading folder options, wording messages, and printing them with
 * control characters escaped. Text on its way to the terminal loses its carriage returns, is
 * converted for the console and is then escaped line by line by printable. Returned statuses
 * follow one rule: usageError for a wrong command line, failure for work that didn't succeed.
 */
#include "cli_common.h"

#include <algorithm>
#include <cstdio>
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
    // Each piece is escaped without its line break, which is put back afterwards. The rest after
    // the last break is added on return, so text with no break, or ending in one, comes out
    // complete.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out += printableText(text.substr(start, end - start)) + "\n";
    return out + printableText(text.substr(start));
}

int failure(const std::string& text) {
    // Carriage returns go first; after the escape they would show up as \xHH.
    std::fprintf(stderr, "%s: %s\n", kProgram, printable(consoleText(withoutCarriageReturns(text))).c_str());
    return 1;
}

std::string folderArgument(const std::string& given) {
    std::string folder = given;
    std::error_code error;
    // u8path and u8string: the text is UTF-8; a plain path(string) would take
    // it in the Windows code page.
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::u8path(given), error);
    // If the absolute path can't be formed, the text is kept as given. Normalizing works on the
    // text alone: "mods/../x" loses its "..", without following links.
    if (!error) folder = absolute.lexically_normal().u8string();
    // The result always ends in a separator, and callers rely on it when they cut off the last
    // character or append a file name.
    if (folder.empty() || (folder.back() != kPathSeparator && folder.back() != '/')) folder += kPathSeparator;
    return folder;
}

std::string unknownCarText(const std::string& id) {
    std::string text = "unknown car identifier \"" + printableText(id) + "\": identifiers are case-sensitive";
    // With several matches only the first is suggested: "zonda" leads to "did you mean ZONDA?".
    const std::vector<std::string> close = CarCatalogue::idsIgnoringCase(id);
    text += close.empty() ? ";" : ", did you mean " + close.front() + "?";
    return text + " 'carkit-cli cars' lists them all";
}

void printText(std::FILE* stream, const std::string& text) {
    std::fprintf(stream, "%s\n", printable(consoleText(withoutCarriageReturns(text))).c_str());
}

std::string carLabel(const std::string& car) { return printableText(car) + ", " + CarCatalogue::nameForId(car); }

std::string carText(const CarEntry& car) { return std::string(car.id) + " (" + consoleText(car.display_name) + ")"; }

void printOutcome(const CommandOutcome& outcome, std::initializer_list<Severity> kinds, const std::string& car) {
    for (const Message& m : outcome.messages) {
        // The default kinds leave out detail, so those messages appear only when a caller asks for
        // them.
        if (std::find(kinds.begin(), kinds.end(), m.kind) == kinds.end()) continue;
        switch (m.kind) {
            case Severity::success:
                printText(stdout, car.empty() ? m.text : m.text + " (" + carLabel(car) + ")");
                break;
            case Severity::error:
                printText(stderr, m.text);
                break;
            case Severity::note:
            case Severity::detail:
                std::printf("%s\n", printable(m.text).c_str());
                break;
            case Severity::warning:
                std::fprintf(stderr, "%s: %s\n", kProgram, printable(m.text).c_str());
                break;
        }
    }
}

std::string recordedCarsHint(const std::vector<std::string>& cars) {
    std::string list;
    for (const std::string& car : cars) list += (list.empty() ? "" : "\n") + std::string("  ") + carLabel(car);
    return "Cars installed by carkit:\n" + list + "\nName one with --car ID, or restore every one of them with --all.";
}

RestoreOptions restoreOptions(const CliArgs& args) {
    RestoreOptions options;
    options.dry_run = args.has("--dry-run");
    return options;
}
