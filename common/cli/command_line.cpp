/*
 * Turns a program's arguments into a call of one command's handler, with the tool's tables
 * deciding what is allowed. runCommandLine passes the arguments to parseCommandLine, which
 * collects options and positional words first and looks up the command afterwards, since options
 * may stand before its name. The parser prints nothing: it returns an outcome, and runCommandLine
 * prints the help, version or problem, or calls the handler. A CliParse points into the tool's
 * command rows, so the tool must outlive it.
 */
#include "command_line.h"

#include <cstdio>

namespace {

// The operand a command needs first, from its usage: "PACK" of
// "PACK... [-q]", for "missing PACK for verify".
std::string firstOperandName(const CliCommand& command) {
    // Walks the words of the usage, split at spaces and line breaks, and takes the first that
    // starts with neither '[' nor '-'. For "[-q] PACK..." it skips "[-q]" and cuts the dots off
    // "PACK...".
    const std::string arguments = command.arguments;
    size_t at = 0;
    while (at < arguments.size()) {
        const size_t end = arguments.find_first_of(" \n", at);
        const std::string word = arguments.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!word.empty() && word[0] != '[' && word[0] != '-') return word.substr(0, word.find("..."));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return "an argument";
}

// Three names give "a, b or c" and two give "a or b"; a single name stays bare because the
// first-place test comes before the last-place one.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// head, then the help from the help column on: a head too long for the
// column gets the help on the next line; each further help line is indented.
std::string helpEntry(const std::string& head, const std::string& help, size_t column) {
    const std::string indent(column, ' ');
    std::string text = head;
    // The + 1 keeps at least one space between head and help: with column 10, a head of 9
    // characters gets one space, and one of 10 moves the help to the next line.
    text += head.size() + 1 <= column ? std::string(column - head.size(), ' ') : "\n" + indent;
    for (char c : std::string(help)) {
        text += c;
        // The indent follows every line break, so a help text that ends in '\n' would leave a line
        // of blanks behind it.
        if (c == '\n') text += indent;
    }
    return text + "\n";
}

// Starts from a fresh CliParse, so a failed parse carries no command and none of the options or
// operands read so far.
CliParse usageProblem(const std::string& problem) {
    CliParse parse;
    parse.outcome = CliOutcome::usageError;
    parse.problem = problem;
    return parse;
}

}  // namespace

CliParse parseCommandLine(const CliTool& tool, const std::vector<std::string>& arguments) {
    CliParse parse;
    std::vector<std::string> positional;
    std::vector<std::pair<const CliOption*, std::string>> given;  // with the spelling used
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // A lone "-" is shorter than two characters and so counts as an operand, as does
        // everything after "--".
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // Asking for help or the version is never an error, wherever it stands.
        if (a == "--help" || a == "-h") {
            parse.outcome = CliOutcome::help;
            return parse;
        }
        if (a == "--version") {
            parse.outcome = CliOutcome::version;
            return parse;
        }
        // --name=value gives the value in the same argument.
        const size_t equals = a.compare(0, 2, "--") == 0 ? a.find('=') : std::string::npos;
        const std::string spelled = a.substr(0, equals);
        const CliOption* option = findOption(tool, spelled);
        if (!option) return usageProblem("unknown option: " + a);
        std::string value;
        if (option->valueName) {
            // A separate value is taken whatever it looks like, even with a leading '-', and ++i
            // keeps the loop from reading it again as an argument.
            if (equals != std::string::npos)
                value = a.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            // Catches both a missing last argument and an explicit "--output=", so an option with
            // a value name never reaches its check or the handler with an empty one.
            if (value.empty()) return usageProblem("option " + spelled + " needs " + option->valueWhat);
            if (option->check)
                if (const char* problem = option->check(value))
                    return usageProblem("option " + spelled + " " + problem + ": " + value);
        } else if (equals != std::string::npos) {
            return usageProblem("option " + spelled + " takes no value");
        }
        // Whether the command takes the option can't be decided yet, as its name may still follow;
        // the loop over given does that.
        given.emplace_back(option, value);
    }

    // A tool without commands has one row without a name.
    const bool named = !(tool.commands.size() == 1 && *tool.commands[0].name == '\0');
    if (named && positional.empty()) {
        std::vector<std::string> names;
        for (const CliCommand& c : tool.commands) names.push_back(c.name);
        return usageProblem("missing command (" + joined(names) + ")");
    }
    // Without names the single row matches at once, so the lookups of positional[0] further down
    // run only for named tools, where the empty case has already returned.
    for (const CliCommand& c : tool.commands)
        if (!named || positional[0] == c.name) parse.command = &c;
    if (!parse.command) {
        for (const auto& other : tool.otherWords)
            if (positional[0] == other.first)
                return usageProblem("unknown command: " + positional[0] + "; " + other.second);
        return usageProblem("unknown command: " + positional[0]);
    }
    const CliCommand& command = *parse.command;
    for (const auto& g : given) {
        if (!commandTakes(command, g.first->longName))
            return usageProblem(std::string("option ") + g.first->longName + " does not apply to " + command.name);
        // Keyed by the long name, so "-o a --output b" is one option and the later value, b, wins.
        parse.args.options[g.first->longName] = g.second;
    }
    // Leaves out the command's own name: "list a b" gives the operands a and b.
    parse.args.operands.assign(positional.begin() + (named ? 1 : 0), positional.end());
    const size_t count = parse.args.operands.size();
    // kAnyCount is the largest size_t, so a maximum of kAnyCount is never exceeded.
    if (count < command.minOperands || count > command.maxOperands) {
        if (command.operandError) return usageProblem(command.operandError);
        if (count < command.minOperands)
            return usageProblem("missing " + firstOperandName(command) + (named ? std::string(" for ") + command.name : ""));
        // Here count is above the maximum, so the index is in range: with a maximum of 1 and three
        // operands it names the second, the first one too many.
        return usageProblem("too many arguments: " + parse.args.operands[command.maxOperands]);
    }
    parse.outcome = CliOutcome::run;
    return parse;
}

std::string usageText(const CliTool& tool) {
    std::string text;
    // The seven blanks are as wide as "Usage: ", which lines up the further usage lines under the
    // first.
    for (const std::string& line : usageLines(tool)) text += (text.empty() ? "Usage: " : "       ") + line + "\n";
    // The description is added as it stands; it needs its own final '\n' for a blank line to
    // appear before the next heading.
    if (tool.description) text += std::string("\n") + tool.description;

    bool named = false;
    for (const CliCommand& c : tool.commands) named = named || *c.name;
    if (named) {
        text += "\nCommands:\n";
        for (const CliCommand& c : tool.commands) {
            std::string head = std::string("  ") + c.name;
            // Operands alone fit beside the name; a usage with options does not.
            const std::string arguments = c.arguments;
            if (!arguments.empty() && arguments.find_first_of("-\n") == std::string::npos) head += " " + arguments;
            text += helpEntry(head, c.help, tool.helpColumn);
        }
    }
    text += "\nOptions:\n";
    for (const CliOption& o : tool.options) {
        const std::string head = std::string("  ") + (o.shortName ? std::string(o.shortName) + ", " : "") +
                                 o.longName + (o.valueName ? std::string(" ") + o.valueName : "");
        text += helpEntry(head, o.help, tool.helpColumn);
    }
    text += helpEntry("  --", "end of options", tool.helpColumn);
    text += helpEntry("  --help", "show this help", tool.helpColumn);
    text += helpEntry("  --version", "show the version", tool.helpColumn);
    if (tool.epilogue) text += std::string("\n") + tool.epilogue;
    return text;
}

int reportUsageError(const char* program, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, problem.c_str(), program);
    return kExitUsage;
}

int runCommandLine(const CliTool& tool, int argc, char** argv) {
    // Skips the program name, and with an argc of 0 builds an empty list instead of stepping past
    // the end of argv.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const CliParse parse = parseCommandLine(tool, arguments);
    switch (parse.outcome) {
        case CliOutcome::help:
            std::fputs(usageText(tool).c_str(), stdout);
            return 0;
        case CliOutcome::version:
            std::printf("%s %s\n", tool.program, tool.version);
            return 0;
        case CliOutcome::usageError:
            return reportUsageError(tool.program, parse.problem);
        case CliOutcome::run:
            break;
    }
    // Reached only for the run outcome, the one for which the parser has set command.
    return parse.command->handler(parse.args);
}
