#include "tool_main.h"

#include <cstdio>
#include <string>

#include "bash_completion.h"
#include "command_line.h"
#include "man_page.h"

namespace {

const char* const kPrintManPage = "--print-man-page";
const char* const kPrintBashCompletion = "--print-bash-completion";

}  // namespace

int toolMain(const CliTool& tool, int argc, char** argv) {
    // The build makes the manual page and the completion from the table
    // itself, so they list exactly what the parser accepts.
    if (argc == 2) {
        const std::string only = argv[1];
        if (only == kPrintManPage || only == kPrintBashCompletion) {
            const std::string text = only == kPrintManPage ? manPage(tool) : bashCompletion(tool);
            std::fputs(text.c_str(), stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    return runCommandLine(tool, argc, argv);
}
