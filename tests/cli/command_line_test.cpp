// The tools' shared command line: one table of a made-up tool drives the
// parser and the usage text, as the real tools' tables do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace {

// Runs a made-up tool's tables through the command line parser and the usage text, and compares
// the results word for word. Each test builds a fresh tool, hands it with a list of arguments to
// parseCommandLine, and reads the outcome first, because the command and its arguments matter only
// for a run and the problem text only for a usage error. The parser hands back the chosen command
// and the tests never call its function, so this one merely fills the slot in the tables. The last
// test covers a tool whose single command has no name.
int runNothing(const CliArgs&) { return 0; }

// A null result accepts the value. Otherwise the words returned go into the parser's message
// between the option and the value, as in "option --level needs 1 or 2: 3".
const char* checkLevel(const std::string& value) { return value == "1" || value == "2" ? nullptr : "needs 1 or 2"; }

CliTool sampleTool() {
    CliTool tool;
    tool.program = "sample";
    tool.version = "1.2.3";
    // After the operand text come the long names of the options the command accepts, then the
    // fewest and most operands. The first word of the operand text is what a "missing IN for pack"
    // message names. The last text of clean replaces the general "too many arguments" message.
    tool.commands = {
        {"pack",
         "IN [-o FILE] [-l N]",
         {"--output", "--level", "--base"},
         1,
         1,
         runNothing,
         "pack IN into one file,\nat the level asked for"},
        {"show", "FILE...", {"--json"}, 1, kAnyCount, runNothing, "show each FILE"},
        {"clean", "", {"--base"}, 0, 0, runNothing, "remove what pack left", "clean takes no file"},
    };
    // A null value name marks an option that takes no value, and the text after it completes
    // "option -o needs ...". The final true on --base makes the usage show it ahead of each
    // command that accepts it, so show goes without.
    tool.options = {
        {nullptr, "--base", "DIR", "a folder", "where to work", nullptr, true},
        {"-o", "--output", "FILE", "a file name", "the file to write"},
        {"-l", "--level", "N", "a level", "how hard to try", checkLevel},
        {nullptr, "--json", nullptr, nullptr, "one JSON document"},
    };
    // "-l, --level N" with its indent of two ends at column 15 and just leaves room for a space;
    // "-o, --output FILE" ends at 19, so its help moves to the next line.
    tool.helpColumn = 16;
    tool.description = "Packs and shows files.\n";
    tool.epilogue = "Exit status: 0 success, 2 usage error.\n";
    return tool;
}

TEST(CommandLine, ParsesOptionsAnywhereAndOperandsInOrder) {
    const CliTool tool = sampleTool();
    // A null command stands for an expected usage error; the other fields are then not looked at.
    struct Case {
        std::vector<std::string> arguments;
        const char* command;
        std::vector<std::string> operands;
        std::vector<std::pair<std::string, std::string>> options;
    };
    // A repeated option keeps its last value and counts once, a lone "-" is an operand, and so is
    // an empty argument, which satisfies the one FILE that show needs.
    const Case cases[] = {
        {{"pack", "a"}, "pack", {"a"}, {}},
        {{"-o", "x", "pack", "a"}, "pack", {"a"}, {{"--output", "x"}}},
        {{"pack", "a", "--output=x", "-l", "2"}, "pack", {"a"}, {{"--output", "x"}, {"--level", "2"}}},
        {{"--base", "b", "pack", "-o", "1", "-o", "2", "a"}, "pack", {"a"}, {{"--base", "b"}, {"--output", "2"}}},
        {{"pack", "--", "-o"}, "pack", {"-o"}, {}},
        {{"show", "-", "b", "--json", "c"}, "show", {"-", "b", "c"}, {{"--json", ""}}},
        {{"show", ""}, "show", {""}, {}},
        {{"--base=", "clean"}, nullptr, {}, {}},  // an empty value is a usage error, below
    };
    for (const Case& c : cases) {
        const CliParse parse = parseCommandLine(tool, c.arguments);
        if (!c.command) {
            EXPECT_EQ(parse.outcome, CliOutcome::usageError);
            continue;
        }
        // Has to end the test on failure, since the next line follows the command pointer.
        ASSERT_EQ(parse.outcome, CliOutcome::run) << parse.problem;
        EXPECT_STREQ(parse.command->name, c.command);
        EXPECT_EQ(parse.args.operands, c.operands);
        EXPECT_EQ(parse.args.options.size(), c.options.size());
        // The fallback tells an absent option from a flag such as --json, which is present with an
        // empty value.
        for (const auto& o : c.options) EXPECT_EQ(parse.args.value(o.first, "<missing>"), o.second) << o.first;
    }
}

TEST(CommandLine, HelpAndVersionWinWhereverTheyStand) {
    const CliTool tool = sampleTool();
    const std::vector<std::vector<std::string>> helps = {
        {"--help"},           {"-h"}, {"pack", "--help"}, {"show", "a", "-h"}, {"clean", "extra", "--help"},
        {"nothing", "--help"}};
    // Help is found before the command name or the operand count is judged: "nothing" is no
    // command and clean takes no operand, yet both give help.
    for (const auto& arguments : helps) EXPECT_EQ(parseCommandLine(tool, arguments).outcome, CliOutcome::help);
    EXPECT_EQ(parseCommandLine(tool, {"show", "--version"}).outcome, CliOutcome::version);
    // Only before "--" and only after the arguments before it read well.
    EXPECT_EQ(parseCommandLine(tool, {"show", "--", "--help"}).outcome, CliOutcome::run);
    EXPECT_EQ(parseCommandLine(tool, {"--bogus", "--help"}).outcome, CliOutcome::usageError);
}

TEST(CommandLine, UsageErrorsNameTheProblem) {
    const CliTool tool = sampleTool();
    struct Case {
        std::vector<std::string> arguments;
        const char* problem;
    };
    // The "=" form belongs to long names only, so "-o=x" is unknown as a whole. A missing value is
    // reported under the name as typed, but an option that does not fit the command under its long
    // name.
    const Case cases[] = {
        {{}, "missing command (pack, show or clean)"},
        {{"unpack"}, "unknown command: unpack"},
        {{"pack", "a", "--bogus"}, "unknown option: --bogus"},
        {{"pack", "a", "-x"}, "unknown option: -x"},
        {{"pack", "a", "-o=x"}, "unknown option: -o=x"},
        {{"pack", "a", "-o"}, "option -o needs a file name"},
        {{"pack", "a", "--output="}, "option --output needs a file name"},
        {{"pack", "a", "--level", "3"}, "option --level needs 1 or 2: 3"},
        {{"show", "a", "--json=yes"}, "option --json takes no value"},
        {{"show", "a", "-o", "x"}, "option --output does not apply to show"},
        {{"pack"}, "missing IN for pack"},
        {{"pack", "a", "b"}, "too many arguments: b"},
        {{"show"}, "missing FILE for show"},
        {{"clean", "x"}, "clean takes no file"},
    };
    for (const Case& c : cases) {
        const CliParse parse = parseCommandLine(tool, c.arguments);
        EXPECT_EQ(parse.outcome, CliOutcome::usageError) << c.problem;
        EXPECT_EQ(parse.problem, c.problem);
    }
}

TEST(CommandLine, UsageTextComesFromTheTables) {
    EXPECT_EQ(usageText(sampleTool()),
              "Usage: sample [--base DIR] pack IN [-o FILE] [-l N]\n"
              "       sample show FILE...\n"
              "       sample [--base DIR] clean\n"
              "       sample --help | --version\n"
              "\n"
              "Packs and shows files.\n"
              "\n"
              "Commands:\n"
              "  pack          pack IN into one file,\n"
              "                at the level asked for\n"
              "  show FILE...  show each FILE\n"
              "  clean         remove what pack left\n"
              "\n"
              "Options:\n"
              "  --base DIR    where to work\n"
              "  -o, --output FILE\n"
              "                the file to write\n"
              "  -l, --level N how hard to try\n"
              "  --json        one JSON document\n"
              "  --            end of options\n"
              "  --help        show this help\n"
              "  --version     show the version\n"
              "\n"
              "Exit status: 0 success, 2 usage error.\n");
}

TEST(CommandLine, AToolWithoutCommands) {
    CliTool tool;
    tool.program = "maker";
    tool.version = "1";
    // The empty name means no argument is taken as a command, so "f" is already the first operand
    // and the messages lose their "for ..." ending.
    tool.commands = {{"", "FOLDER [ID...]", {}, 1, kAnyCount, runNothing, "", nullptr}};
    tool.helpColumn = 12;
    // Null texts drop their paragraphs from the usage together with the blank lines around them.
    tool.description = nullptr;
    tool.epilogue = nullptr;
    const CliParse parse = parseCommandLine(tool, {"f", "a", "b"});
    ASSERT_EQ(parse.outcome, CliOutcome::run);
    EXPECT_EQ(parse.args.operands, (std::vector<std::string>{"f", "a", "b"}));
    EXPECT_EQ(parseCommandLine(tool, {}).problem, "missing FOLDER");
    EXPECT_EQ(parseCommandLine(tool, {"--help"}).outcome, CliOutcome::help);
    EXPECT_EQ(usageText(tool),
              "Usage: maker FOLDER [ID...]\n"
              "       maker --help | --version\n"
              "\n"
              "Options:\n"
              "  --        end of options\n"
              "  --help    show this help\n"
              "  --version show the version\n");
}

}  // namespace
