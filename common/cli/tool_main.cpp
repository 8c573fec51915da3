#include "tool_main.h"

#include <cstdio>
#include <string>
#include <vector>

#include "bash_completion.h"
#include "command_line.h"
#include "man_page.h"
#include "platform.h"

namespace {

const char* const kPrintManPage = "--print-man-page";
const char* const kPrintBashCompletion = "--print-bash-completion";

}  // namespace

int toolMain(const CliTool& tool, int argc, char** argv) {
    startConsoleText();
    // UTF-8 from here on: every path and name the tool is given reaches the
    // file layer and the messages as the user typed it.
    std::vector<std::string> arguments = commandLineArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    const int count = static_cast<int>(arguments.size());
    // The build makes the manual page and the completion from the table
    // itself, so they list exactly what the parser accepts.
    if (count == 2) {
        const std::string only = pointers[1];
        if (only == kPrintManPage || only == kPrintBashCompletion) {
            const std::string text = only == kPrintManPage ? manPage(tool) : bashCompletion(tool);
            std::fputs(text.c_str(), stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    return runCommandLine(tool, count, pointers.data());
}
