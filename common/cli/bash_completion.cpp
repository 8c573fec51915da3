#include "bash_completion.h"

#include <vector>

namespace {

// 'text' for the shell, whatever it holds.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string joined(const std::vector<std::string>& words, const char* separator = " ") {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : separator) + w;
    return text;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool namesFolder(const std::string& valueName) {
    return valueName == "DIR" || endsWith(valueName, "_DIR") || endsWith(valueName, "FOLDER");
}

// A number, a name or an identifier without a list: nothing to offer.
bool namesNoFile(const std::string& valueName) { return valueName == "N" || valueName == "NAME" || valueName == "ID"; }

// The operand names of a command's usage ("GAME_DIR" of "[--car ID]
// GAME_DIR"): the words that are neither an option nor an option's value.
std::vector<std::string> operandNames(const CliTool& tool, const CliCommand& command) {
    std::vector<std::string> names;
    bool valueNext = false;
    std::string word;
    const std::string arguments = std::string(command.arguments) + " ";
    for (char c : arguments) {
        if (c != ' ' && c != '\n' && c != '[' && c != ']' && c != '|') {
            word += c;
            continue;
        }
        if (word.empty()) continue;
        if (word[0] == '-') {
            const CliOption* option = findOption(tool, word);
            valueNext = option && option->valueName;
        } else if (valueNext) {
            valueNext = false;
        } else {
            names.push_back(word.substr(0, word.find("...")));
        }
        word.clear();
    }
    return names;
}

// The bash lines that fill COMPREPLY with the files (or folders) matching $cur.
std::string completePaths(bool folders) {
    return std::string("compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen ") + (folders ? "-d" : "-f") +
           " -- \"$cur\")";
}

std::string completeWords(const std::vector<std::string>& words) {
    return "mapfile -t COMPREPLY < <(compgen -W " + quoted(joined(words)) + " -- \"$cur\")";
}

// The values of an option: its list, the alternatives of "a|b|c", folders,
// nothing or files.
std::string valueCompletion(const CliOption& option) {
    const std::string name = option.valueName;
    if (option.values) return completeWords(option.values());
    if (name.find('|') != std::string::npos) {
        std::vector<std::string> words;
        size_t at = 0;
        for (size_t bar; (bar = name.find('|', at)) != std::string::npos; at = bar + 1)
            words.push_back(name.substr(at, bar - at));
        words.push_back(name.substr(at));
        return completeWords(words);
    }
    if (namesFolder(name)) return completePaths(true);
    if (namesNoFile(name)) return "COMPREPLY=()";
    return completePaths(false);
}

std::string optionSpellings(const CliOption& option) {
    return option.shortName ? std::string(option.shortName) + "|" + option.longName : std::string(option.longName);
}

// The bash words that add these option names to the ones offered.
std::string offerOptions(const std::vector<std::string>& longNames) {
    return "options+=" + quoted(" " + joined(longNames));
}

}  // namespace

std::string bashCompletion(const CliTool& tool) {
    const std::string program = tool.program;
    std::string function = "_vkr_";
    for (char c : program) function += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
    bool named = false;
    for (const CliCommand& c : tool.commands) named = named || *c.name;

    std::vector<std::string> valueOptions;
    for (const CliOption& o : tool.options)
        if (o.valueName) valueOptions.push_back(optionSpellings(o));

    std::string s = "# Bash completion for " + program + ", made from its command table.\n";
    s += function + "() {\n";
    // Bash splits --name=value at "=" (COMP_WORDBREAKS): the value's option
    // is the word before the "=".
    s += R"(    local cur=${COMP_WORDS[COMP_CWORD]} prev= command= i
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
)";
    if (named) {
        // The command is the first word that is neither an option nor an
        // option's value.
        s += "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
             "        case ${COMP_WORDS[i]} in\n";
        if (!valueOptions.empty()) {
            s += "            " + joined(valueOptions, "|") + ")\n";
            s += R"(                [[ ${COMP_WORDS[i + 1]-} == = ]] && ((i++))
                ((i++)) ;;
)";
        }
        s += R"(            --) ;;
            -*) ;;
            *) command=${COMP_WORDS[i]}; break ;;
        esac
    done
)";
    }
    if (!valueOptions.empty()) {
        s += "    case $prev in\n";
        for (const CliOption& o : tool.options)
            if (o.valueName) s += "        " + optionSpellings(o) + ") " + valueCompletion(o) + "; return ;;\n";
        s += "    esac\n";
    }

    // Options: those the command takes; before the command, those that may
    // stand there.
    s += "    if [[ $cur == -* ]]; then\n"
         "        local options='--help --version'\n";
    if (named) {
        s += "        case $command in\n";
        std::vector<std::string> before;
        for (const CliOption& o : tool.options)
            if (o.beforeCommand) before.push_back(o.longName);
        if (!before.empty()) s += "            '') " + offerOptions(before) + " ;;\n";
        for (const CliCommand& c : tool.commands)
            if (!c.options.empty()) s += "            " + quoted(c.name) + ") " + offerOptions(c.options) + " ;;\n";
        s += "        esac\n";
    } else {
        std::vector<std::string> all;
        for (const CliOption& o : tool.options) all.push_back(o.longName);
        if (!all.empty()) s += "        " + offerOptions(all) + "\n";
    }
    s += R"(        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
)";

    if (named) {
        std::vector<std::string> names;
        for (const CliCommand& c : tool.commands) names.push_back(c.name);
        s += "    if [[ -z $command ]]; then\n";
        s += "        " + completeWords(names) + "\n";
        s += "        return\n"
             "    fi\n";
    }
    // Operands: folders where the usage names only folders, nothing where the
    // command takes none, else files.
    s += "    case $command in\n";
    for (const CliCommand& c : tool.commands) {
        const std::vector<std::string> operands = operandNames(tool, c);
        bool folders = !operands.empty();
        for (const std::string& o : operands) folders = folders && namesFolder(o);
        const std::string action = c.maxOperands == 0 ? std::string("COMPREPLY=()") : completePaths(folders);
        s += "        " + quoted(c.name) + ") " + action + " ;;\n";
    }
    s += "    esac\n"
         "}\n";
    s += "complete -F " + function + " " + program + "\n";
    return s;
}
