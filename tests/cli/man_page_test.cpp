// The manual page made from a tool's tables: what roff would misread is
// escaped, and the page holds the usage, every command and option.
#include <gtest/gtest.h>

#include <string>

#include "man_page.h"

namespace {

// Builds the manual page of a made-up tool and searches the text for what roff needs. The tool's
// texts are chosen to go wrong if copied unchanged, and both tests make their page from that same
// tool. One looks for escaped fragments and for stray requests, the other for the order of the
// sections. The command function is only a table entry and is not called.
int runNothing(const CliArgs&) { return 0; }

// Holds a hyphen in the name, a help text starting with a dot, line breaks inside texts,
// backslashes, and an epilogue starting with a quote, since roff takes a dot or quote at the start
// of a line for a request.
CliTool toolWithAwkwardTexts() {
    CliTool tool;
    tool.program = "sample-cli";
    tool.version = "1.2.3";
    tool.summary = "packs files";
    tool.commands = {
        {"pack", "IN [-o FILE]", {"--output"}, 1, 1, runNothing, ".dot first,\nthen lines joined"},
        {"show", "FILE...", {}, 1, kAnyCount, runNothing, "show C:\\path\\FILE"},
    };
    tool.options = {{"-o", "--output", "FILE", "a file name", "the file to write"}};
    tool.helpColumn = 16;
    tool.description = "Packs and shows files.\n";
    tool.epilogue = "'quoted' first. Exit status: 0 success,\n2 usage error.\n";
    return tool;
}

TEST(ManPage, EscapesWhatRoffWouldMisread) {
    const std::string page = manPage(toolWithAwkwardTexts());
    struct Case {
        const char* expected;
        const char* why;
    };
    const Case cases[] = {
        {".TH SAMPLE\\-CLI 1 \"\" \"vkr-modkit 1.2.3\" \"VKR modkit\"\n", "title line, upper-case name"},
        {".SH NAME\nsample\\-cli \\- packs files\n", "name line for whatis"},
        {"sample\\-cli pack IN [\\-o FILE]\n", "usage line, a minus that copies as one"},
        {"\\&.dot first, then lines joined\n", "help lines joined; a leading dot is not a request"},
        {"show C:\\epath\\eFILE\n", "backslashes printed"},
        {".TP\n\\fB\\-o\\fR, \\fB\\-\\-output\\fR \\fIFILE\\fR\nthe file to write\n", "option head"},
        {".TP\n\\fBshow\\fR \\fIFILE...\\fR\n", "operands beside the command"},
        {".SH DIAGNOSTICS\n\\&'quoted' first. Exit status: 0 success, 2 usage error.\n",
         "epilogue; a leading quote is not a request"},
    };
    for (const Case& c : cases) EXPECT_NE(page.find(c.expected), std::string::npos) << c.why << "\n" << page;
    // Only roff's own requests start a line with a dot.
    size_t at = 0;
    // Each match begins at the line break, so the request is the three characters after it.
    // Without the step forward at the end the same match would be found forever.
    while ((at = page.find("\n.", at)) != std::string::npos) {
        const std::string request = page.substr(at + 1, 3);
        EXPECT_TRUE(request == ".TH" || request == ".SH" || request == ".TP" || request == ".nf" || request == ".fi")
            << request;
        ++at;
    }
}

TEST(ManPage, SectionsInTheOrderManReadersExpect) {
    const std::string page = manPage(toolWithAwkwardTexts());
    // Starting from 0 also requires something ahead of the first section, as the title line is.
    size_t last = 0;
    for (const char* section :
         {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH COMMANDS", ".SH OPTIONS", ".SH DIAGNOSTICS"}) {
        const size_t at = page.find(section);
        // Must come before the order check, because npos is larger than any position and would
        // pass it.
        ASSERT_NE(at, std::string::npos) << section;
        EXPECT_GT(at, last) << section;
        last = at;
    }
}

}  // namespace
