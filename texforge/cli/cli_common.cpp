/*
 * Turns command-line options into values for a run and prints its messages. Bad job counts and
 * unknown formats fall back quietly to 0 and automatic, while an unusable output folder is
 * reported here and returned as false.
 */
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "file_ops.h"
#include "platform.h"
#include "text.h"
#include "texforge_cli.h"

namespace {

constexpr unsigned long kMaxJobs = 1024;

}  // namespace

// The length check keeps stoul within range. "1024" gives 1024; "1025", "-1" and "" give 0.
unsigned parseJobs(const std::string& text) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    const unsigned long n = std::stoul(text);
    return n <= kMaxJobs ? static_cast<unsigned>(n) : 0;
}

unsigned jobsOf(const CliArgs& args) { return parseJobs(args.value("--jobs")); }

PictureSettings picturesOf(const CliArgs& args) {
    PictureSettings pictures;
    pictures.resize = args.has("--resize");
    pictures.resizeOffered = true;
    if (args.has("--fast")) pictures.quality = BcQuality::fast;
    const std::string format = args.value("--format", "auto");
    pictures.compression = format == "dxt1"   ? DdsCompression::dxt1
                           : format == "dxt5" ? DdsCompression::dxt5
                                              : DdsCompression::automatic;
    return pictures;
}

// Problems go to stderr even when quiet.
void printLine(const LogLine& line, bool quiet) {
    if (isProblem(line.severity)) {
        std::fprintf(stderr, "%s\n", displayText(line).c_str());
    } else if (!quiet) {
        std::fprintf(stdout, "%s\n", line.text.c_str());
        std::fflush(stdout);  // keeps stdout and stderr lines in order on a terminal
    }
}

// An empty option succeeds and leaves folder empty. Otherwise folder ends in a separator, so a
// file name can be appended directly.
bool outputFolder(const std::string& option, std::string& folder) {
    folder = option;
    if (folder.empty()) return true;
    std::error_code error;
    if (pathExists(folder) && !isDirectory(folder)) {
        std::fprintf(stderr, "ERROR: Not a folder: %s\n", printableText(folder).c_str());
        return false;
    }
    // create_directories also returns false for a folder that already exists, hence the check
    // before it.
    if (!isDirectory(folder) && !std::filesystem::create_directories(std::filesystem::u8path(folder), error)) {
        std::fprintf(stderr, "ERROR: Failed to make folder (%s): %s\n", error.message().c_str(),
                     printableText(folder).c_str());
        return false;
    }
    if (folder.back() != '/' && folder.back() != kPathSeparator) folder += kPathSeparator;
    return true;
}
