#include "man_page.h"

#include <vector>

namespace {

// Text as roff shows it: a backslash printed as one, "-" as the minus that
// a copied option needs, and no line that roff would take for a request.
std::string roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

// The help texts break their lines for an 80-column terminal; the page lets
// man fill them to the reader's width instead.
std::string paragraph(const std::string& help) {
    std::string text = help;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return roff(text);
}

// A tagged paragraph: the head in bold where it is literal, the value name
// in italics, then the help.
std::string entry(const std::string& head, const std::string& help) {
    return ".TP\n" + head + "\n" + paragraph(help) + "\n";
}

std::string optionHead(const CliOption& option) {
    std::string head;
    if (option.shortName) head += "\\fB" + roff(option.shortName) + "\\fR, ";
    head += "\\fB" + roff(option.longName) + "\\fR";
    if (option.valueName) head += " \\fI" + roff(option.valueName) + "\\fR";
    return head;
}

}  // namespace

std::string manPage(const CliTool& tool) {
    const std::string program = tool.program;
    std::string upper;
    for (char c : program) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);

    std::string page = ".TH " + roff(upper) + " 1 \"\" \"vkr-modkit " + roff(tool.version) + "\" \"VKR modkit\"\n";
    page += ".SH NAME\n" + roff(program) + " \\- " + paragraph(tool.summary ? tool.summary : "") + "\n";
    page += ".SH SYNOPSIS\n.nf\n";
    for (const std::string& line : usageLines(tool)) page += roff(line) + "\n";
    page += ".fi\n";
    if (tool.description) page += ".SH DESCRIPTION\n" + paragraph(tool.description) + "\n";

    bool named = false;
    for (const CliCommand& c : tool.commands) named = named || *c.name;
    if (named) {
        page += ".SH COMMANDS\n";
        for (const CliCommand& c : tool.commands) {
            std::string head = "\\fB" + roff(c.name) + "\\fR";
            // Operands alone fit beside the name, as in the help; the
            // synopsis has the rest.
            const std::string arguments = c.arguments;
            if (!arguments.empty() && arguments.find_first_of("-\n") == std::string::npos)
                head += " \\fI" + roff(arguments) + "\\fR";
            page += entry(head, c.help);
        }
    }
    page += ".SH OPTIONS\n";
    for (const CliOption& o : tool.options) page += entry(optionHead(o), o.help);
    page += entry("\\fB\\-\\-\\fR", "end of options: every later argument is an operand");
    page += entry("\\fB\\-h\\fR, \\fB\\-\\-help\\fR", "show the help and exit");
    page += entry("\\fB\\-\\-version\\fR", "show the version and exit");
    if (tool.epilogue) page += ".SH DIAGNOSTICS\n" + paragraph(tool.epilogue) + "\n";
    return page;
}
