/*
 * Looks up options by spelling and builds the usage text from the same CliTool table. In
 * usageLines, an option stands before the command name when it is marked beforeCommand and
 * commandTakes finds its long name in the command's list.
 */
#include "cli_table.h"

// The result points into tool.options, so it is good only while that table lives unchanged.
const CliOption* findOption(const CliTool& tool, const std::string& spelled) {
    for (const CliOption& o : tool.options)
        if (spelled == o.longName || (o.shortName && spelled == o.shortName)) return &o;
    return nullptr;
}

bool commandTakes(const CliCommand& command, const std::string& longName) {
    for (const std::string& name : command.options)
        if (name == longName) return true;
    return false;
}

std::vector<std::string> usageLines(const CliTool& tool) {
    const std::string program = tool.program;
    std::vector<std::string> lines;
    for (const CliCommand& c : tool.commands) {
        std::string lead = program;
        for (const CliOption& o : tool.options)
            if (o.beforeCommand && commandTakes(c, o.longName))
                lead += std::string(" [") + o.longName + (o.valueName ? std::string(" ") + o.valueName : "") + "]";
        if (*c.name) lead += std::string(" ") + c.name;
        // Each alternative form of the arguments is a usage line of its own.
        std::string forms = c.arguments;
        size_t at = 0;
        // Tested after the body, so empty arguments still give one line; "A\nB" gives two, with at
        // going 0, 2, 3.
        do {
            const size_t end = forms.find('\n', at);
            const std::string form = forms.substr(at, end == std::string::npos ? std::string::npos : end - at);
            lines.push_back(lead + (form.empty() ? "" : " " + form));
            at = end == std::string::npos ? forms.size() : end + 1;
        } while (at < forms.size());
    }
    lines.push_back(program + " --help | --version");
    return lines;
}
