// texforge-cli: the texture compiler and the texture pack tools from a console.
//
// compile is the window's run: its lines are the window's, only the folder
// comes from the command line instead of a question, the pack goes where -o
// says, and a script runs only when --script names one (awaited, with its
// result checked). list, verify and extract read packs through the pack
// reader. Every command is one row of kCommands: the usage text, the parser
// and the tests all read that table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "file_ops.h"
#include "hash.h"
#include "platform.h"
#include "text.h"
#include "dds_writer.h"
#include "pack_reader.h"
#include "texture_pack.h"
#include "vkr_version.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// ---- the command line --------------------------------------------------------------

struct Arguments {
    std::vector<std::string> operands;  // after the command's name
    bool quiet = false;
    bool json = false;
    bool overwrite = false;
    std::string output;  // "" when -o was not given
    std::string script;
    unsigned jobs = 0;  // 0: one per core
};

using Handler = int (*)(const Arguments&);

constexpr unsigned long kMaxJobs = 1024;

// A whole decimal number from 1 to kMaxJobs, else 0.
unsigned parseJobs(const std::string& text) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    const unsigned long n = std::stoul(text);
    return n <= kMaxJobs ? static_cast<unsigned>(n) : 0;
}

// Options, by the bit a command lists them with.
enum OptionBit : unsigned { kOutput = 1, kScript = 2, kQuiet = 4, kJson = 8, kOverwrite = 16, kJobs = 32 };

struct Option {
    OptionBit bit;
    const char* shortName;  // "" when there is none
    const char* longName;
    const char* value;  // nullptr for a switch
    const char* help;
};

const Option kOptions[] = {
    {kOutput, "-o", "--output", "PATH",
     "compile: the pack to write, or a folder to write\n"
     "                        textures.bin into (default: textures.bin); extract:\n"
     "                        the folder for the DDS files (default: the current\n"
     "                        folder)"},
    {kScript, "", "--script", "FILE",
     "compile: after a successful save, run FILE in the\n"
     "                        folder of the texture pack and wait for it"},
    {kJobs, "-j", "--jobs", "N",
     "compile: compress on N threads (default: one per\n"
     "                        core); the pack is the same for any N"},
    {kQuiet, "-q", "--quiet", nullptr, "print only errors and warnings"},
    {kJson, "", "--json", nullptr, "list: one JSON document on stdout"},
    {kOverwrite, "-y", "--overwrite", nullptr, "extract: replace DDS files that exist"},
};

struct Command {
    const char* name;
    const char* synopsis;
    const char* help;
    unsigned options;  // OptionBits it takes
    size_t minOperands, maxOperands;
    Handler run;
};

int compileCommand(const Arguments& args);
int listCommand(const Arguments& args);
int verifyCommand(const Arguments& args);
int extractCommand(const Arguments& args);

constexpr size_t kAny = static_cast<size_t>(-1);

const Command kCommands[] = {
    {"compile", "[FOLDER] [-o FILE|DIR] [--script FILE] [-j N] [-q]",
     "compile the DDS textures (*.dds, DXT1 or DXT5) of\n"
     "                        FOLDER (default: textures) into one texture pack",
     kOutput | kScript | kJobs | kQuiet, 0, 1, compileCommand},
    {"list", "PACK [--json]",
     "one row per texture of the pack, in block order,\n"
     "                        and a total",
     kJson, 1, 1, listCommand},
    {"verify", "PACK... [-q]",
     "check every chunk, record and block of each pack;\n"
     "                        exit 1 with the first fault and its offset",
     kQuiet, 1, kAny, verifyCommand},
    {"extract", "PACK [-o DIR] [-y] [-q] [NAME...]",
     "write each texture (or the NAMEd ones) as NAME.dds;\n"
     "                        files that exist are kept unless -y",
     kOutput | kOverwrite | kQuiet, 1, kAny, extractCommand},
};

std::string usageText() {
    std::string text;
    bool first = true;
    for (const Command& c : kCommands) {
        text += std::string(first ? "Usage: " : "       ") + "texforge-cli " + c.name + " " + c.synopsis + "\n";
        first = false;
    }
    text += "       texforge-cli --help | --version\n\nCommands:\n";
    for (const Command& c : kCommands) {
        std::string name = std::string("  ") + c.name;
        name.resize(24, ' ');
        text += name + c.help + "\n";
    }
    text += "\nOptions:\n";
    for (const Option& o : kOptions) {
        std::string name = std::string("  ") + (*o.shortName ? std::string(o.shortName) + ", " : "") + o.longName +
                           (o.value ? std::string(" ") + o.value : "");
        name.resize(24, ' ');
        text += name + o.help + "\n";
    }
    text +=
        "  --                    end of options\n"
        "  --help                show this help\n"
        "  --version             show the version\n"
        "\n"
        "Errors and warnings go to stderr, everything else to stdout; compile shows\n"
        "its progress on stderr when that is a terminal (not with -q).\n"
        "Exit status: 0 on success; 1 when a file was rejected or could not be\n"
        "written, nothing was written, a pack is broken, or the folder or script is\n"
        "missing or the script failed; 2 on a usage error.\n";
    return text;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "texforge-cli: %s\nTry 'texforge-cli --help' for more information.\n", message.c_str());
    return kExitUsage;
}

const Option* findOption(const std::string& name) {
    for (const Option& o : kOptions)
        if (name == o.longName || (*o.shortName && name == o.shortName)) return &o;
    return nullptr;
}

// Fills args from argv and picks the command; returns -1 when the run may
// go on, else the exit code.
int parseArguments(int argc, char** argv, const Command*& command, Arguments& args) {
    std::vector<std::string> positional;
    unsigned given = 0;
    bool help = false, version = false, optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            help = true;
            continue;
        }
        if (a == "--version") {
            version = true;
            continue;
        }
        // --name=value gives the value in the same argument.
        const size_t equals = a.compare(0, 2, "--") == 0 ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, equals);
        const Option* option = findOption(name);
        if (!option) return usageError("unknown option: " + a);
        std::string value;
        if (option->value) {
            if (equals != std::string::npos) {
                value = a.substr(equals + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            }
            if (value.empty())
                return usageError("option " + name + " needs a " +
                                  (option->bit == kJobs ? "number of threads" : option->value));
        } else if (equals != std::string::npos) {
            return usageError("option " + name + " takes no value");
        }
        given |= option->bit;
        switch (option->bit) {
            case kOutput: args.output = value; break;
            case kScript: args.script = value; break;
            case kQuiet: args.quiet = true; break;
            case kJson: args.json = true; break;
            case kOverwrite: args.overwrite = true; break;
            case kJobs:
                args.jobs = parseJobs(value);
                if (args.jobs == 0)
                    return usageError("option " + name + " needs a number of threads from 1 to 1024: " + value);
                break;
        }
    }
    if (help || version) {
        if (help)
            std::fputs(usageText().c_str(), stdout);
        else
            std::puts("texforge-cli " VKR_VERSION);
        return kExitOk;
    }
    if (positional.empty()) return usageError("missing command (compile, list, verify or extract)");
    command = nullptr;
    for (const Command& c : kCommands)
        if (positional[0] == c.name) command = &c;
    if (!command) return usageError("unknown command: " + positional[0]);
    for (const Option& o : kOptions)
        if ((given & o.bit) && !(command->options & o.bit))
            return usageError(std::string("option ") + o.longName + " does not apply to " + command->name);
    args.operands.assign(positional.begin() + 1, positional.end());
    if (args.operands.size() < command->minOperands)
        return usageError(std::string("missing PACK for ") + command->name);
    if (args.operands.size() > command->maxOperands)
        return usageError("too many arguments: " + args.operands[command->maxOperands]);
    return -1;
}

bool isProblem(const std::string& line) {
    return line.compare(0, 7, "ERROR: ") == 0 || line.compare(0, 9, "WARNING: ") == 0;
}

// One line of the run: problems on stderr, the rest on stdout unless quiet.
void printLine(const std::string& line, bool quiet) {
    if (isProblem(line)) {
        std::fprintf(stderr, "%s\n", line.c_str());
    } else if (!quiet) {
        std::fprintf(stdout, "%s\n", line.c_str());
        std::fflush(stdout);  // keeps stdout and stderr lines in order on a terminal
    }
}

// ---- compile ------------------------------------------------------------------------

#ifdef _WIN32
std::string shellCommand(const std::string& script, const std::string& folder) {
    // cmd /c keeps the quotes because the command does not start with one.
    return "cd /d \"" + folder + "\" && \"" + script + "\"";
}
#else
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
std::string shellCommand(const std::string& script, const std::string& folder) {
    return "cd " + quoted(folder) + " && exec /bin/sh " + quoted(script);
}
#endif

// Runs the script through the system's command shell and waits for it.
bool runScriptAndWait(const std::string& script, const std::string& folder) {
    std::fflush(stdout);
    std::fflush(stderr);
    return std::system(shellCommand(script, folder).c_str()) == 0;
}

// The compression of the blocks is the long part of a run; a terminal sees
// it count up on one line, which is cleared before the next line of the run.
void showProgress(size_t done, size_t total) {
    std::fprintf(stderr, "\rCompressing texture %zu of %zu", done, total);
    if (done == total) std::fprintf(stderr, "\r%*s\r", 60, "");
    std::fflush(stderr);
}

int compileCommand(const Arguments& args) {
    CompileOptions options;
    options.textureFolder = args.operands.empty() ? "textures" : args.operands[0];
    options.askWhenFolderMissing = false;
    options.outputPath = args.output.empty() ? "textures.bin" : args.output;
    // -o naming a folder that exists puts the pack into it.
    if (!args.output.empty() && isDirectory(args.output)) {
        options.outputPath = args.output;
        if (options.outputPath.back() != '/' && options.outputPath.back() != kPathSeparator)
            options.outputPath += kPathSeparator;
        options.outputPath += "textures.bin";
    }
    options.scriptDelayMilliseconds = 0;
    if (!args.script.empty()) {
        if (!fileExists(args.script)) {
            std::fprintf(stderr, "ERROR: Failed to open file: %s\n", args.script.c_str());
            return kExitFailed;
        }
        // The script runs in the pack's folder, so a relative name must be
        // made whole first.
        std::error_code error;
        const std::filesystem::path script = std::filesystem::absolute(args.script, error);
        const std::filesystem::path output = std::filesystem::absolute(options.outputPath, error);
        if (error) {
            std::fprintf(stderr, "ERROR: Failed to find the current folder: %s\n", error.message().c_str());
            return kExitFailed;
        }
        options.scriptPath = script.string();
        options.scriptWorkingFolder = output.parent_path().string();
        options.runScript = runScriptAndWait;
    }

    TexturePack pack;
    pack.compressThreads = args.jobs;
    const bool quiet = args.quiet;
    pack.log = [quiet](const std::string& line) { printLine(line, quiet); };
    if (!quiet && isTerminalStream(stderr)) pack.progress = showProgress;

    CompileSummary summary;
    pack.compileFolder(options, &summary);
    const size_t rejected = summary.filesFound - summary.filesAccepted;
    if (!quiet) {
        std::printf("Summary: %zu accepted, %zu rejected, %s\n", summary.filesAccepted, rejected,
                    summary.saved ? (std::to_string(summary.bytesWritten) + " bytes written to " + options.outputPath)
                                        .c_str()
                                  : "nothing written");
    }
    const bool complete = summary.saved && rejected == 0 && !summary.scriptFailed;
    return complete ? kExitOk : kExitFailed;
}

// ---- reading packs ----------------------------------------------------------------------

// The whole pack in memory; false with the error printed.
bool readPackFile(const std::string& path, std::vector<uint8_t>& file) {
    // A FIFO or a device never ends; only a regular file is read.
    if (!isRegularFile(path)) {
        std::fprintf(stderr, "ERROR: %s: %s\n", pathExists(path) ? "Not a regular file" : "File not found",
                     path.c_str());
        return false;
    }
    if (!readWholeFile(path, file)) {
        std::fprintf(stderr, "ERROR: Failed to open file: %s\n", path.c_str());
        return false;
    }
    return true;
}

void printFault(const PackFault& fault, const std::string& path) {
    std::fprintf(stderr, "ERROR: %s: %s\n", fault.text().c_str(), path.c_str());
}

// Reads and decodes every texture of the pack; false with the error printed.
bool readAllTextures(const std::string& path, std::vector<uint8_t>& file, PackContents& contents,
                     std::vector<PackTexture>& textures) {
    if (!readPackFile(path, file)) return false;
    PackFault fault;
    if (!readTexturePack(file, contents, fault)) {
        printFault(fault, path);
        return false;
    }
    textures.resize(contents.records.size());
    for (size_t i = 0; i < contents.records.size(); ++i) {
        if (!decodePackTexture(file, contents, i, textures[i], fault)) {
            printFault(fault, path);
            return false;
        }
    }
    return true;
}

std::string hexText(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

std::string percentText(uint64_t part, uint64_t whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", whole ? 100.0 * static_cast<double>(part) / whole : 0.0);
    return text;
}

std::string formatOf(const TextureInfo& info) { return fourCcText(info.fourCC); }

// A JSON string: UTF-8 passes as it is, any other byte above 0x7F is taken
// as the Latin-1 character of that value.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        for (size_t k = 1; k < length; ++k)
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 0;
        char escaped[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || length == 0) {
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
        } else {
            out.append(text, i, length);
            i += length - 1;
        }
    }
    return out + "\"";
}

int listCommand(const Arguments& args) {
    const std::string& path = args.operands[0];
    std::vector<uint8_t> file;
    PackContents contents;
    std::vector<PackTexture> textures;
    if (!readAllTextures(path, file, contents, textures)) return kExitFailed;

    uint64_t pixelTotal = 0, payloadTotal = 0, blockTotal = 0;
    for (size_t i = 0; i < textures.size(); ++i) {
        pixelTotal += textures[i].pixelData.size();
        payloadTotal += contents.records[i].payloadLength;
        blockTotal += contents.records[i].blockLength;
    }

    if (args.json) {
        std::string out = "{\n  \"pack\": " + jsonString(path) + ",\n  \"fileSize\": " + std::to_string(file.size()) +
                          ",\n  \"textures\": [";
        for (size_t i = 0; i < textures.size(); ++i) {
            const TextureInfo& info = textures[i].info;
            const BlockRecord& r = contents.records[i];
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%.4f", static_cast<double>(r.blockLength) / r.payloadLength);
            out += std::string(i ? "," : "") + "\n    {\"name\": " + jsonString(storedName(info)) +
                   ", \"hash\": \"" + hexText(r.nameHash) + "\", \"format\": " + jsonString(formatOf(info)) +
                   ", \"width\": " + std::to_string(info.width) + ", \"height\": " + std::to_string(info.height) +
                   ", \"pixelBytes\": " + std::to_string(textures[i].pixelData.size()) +
                   ", \"blockPosition\": " + std::to_string(r.position) +
                   ", \"blockLength\": " + std::to_string(r.blockLength) + ", \"ratio\": " + ratio + "}";
        }
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, "%.4f", payloadTotal ? static_cast<double>(blockTotal) / payloadTotal : 0.0);
        out += "\n  ],\n  \"total\": {\"textures\": " + std::to_string(textures.size()) +
               ", \"pixelBytes\": " + std::to_string(pixelTotal) + ", \"blockBytes\": " + std::to_string(blockTotal) +
               ", \"ratio\": " + ratio + "}\n}\n";
        std::fputs(out.c_str(), stdout);
        return kExitOk;
    }

    size_t nameWidth = 4;
    for (const PackTexture& t : textures) nameWidth = std::max(nameWidth, storedName(t.info).size());
    const int w = static_cast<int>(nameWidth);
    std::printf("%-*s  %-10s  %-6s  %-9s  %11s  %10s  %10s  %6s\n", w, "NAME", "HASH", "FORMAT", "SIZE",
                "PIXEL BYTES", "BLOCK AT", "LENGTH", "RATIO");
    for (size_t i = 0; i < textures.size(); ++i) {
        const TextureInfo& info = textures[i].info;
        const BlockRecord& r = contents.records[i];
        const std::string size = std::to_string(info.width) + "x" + std::to_string(info.height);
        std::printf("%-*s  %-10s  %-6s  %-9s  %11zu  %10u  %10u  %6s\n", w, storedName(info).c_str(),
                    hexText(r.nameHash).c_str(), formatOf(info).c_str(), size.c_str(), textures[i].pixelData.size(),
                    r.position, r.blockLength, percentText(r.blockLength, r.payloadLength).c_str());
    }
    std::printf("%zu texture%s, %llu pixel bytes in %llu bytes of blocks (%s), pack %zu bytes\n", textures.size(),
                textures.size() == 1 ? "" : "s", static_cast<unsigned long long>(pixelTotal),
                static_cast<unsigned long long>(blockTotal), percentText(blockTotal, payloadTotal).c_str(),
                file.size());
    return kExitOk;
}

// ---- verify -----------------------------------------------------------------------

int verifyCommand(const Arguments& args) {
    int status = kExitOk;
    for (const std::string& path : args.operands) {
        std::vector<uint8_t> file;
        if (!readPackFile(path, file)) {
            status = kExitFailed;
            continue;
        }
        PackFault fault;
        if (!verifyTexturePack(file, fault)) {
            printFault(fault, path);
            status = kExitFailed;
            continue;
        }
        PackContents contents;
        readTexturePack(file, contents, fault);
        if (!args.quiet)
            std::printf("Sound: %zu texture%s, %zu bytes: %s\n", contents.records.size(),
                        contents.records.size() == 1 ? "" : "s", file.size(), path.c_str());
    }
    return status;
}

// ---- extract ------------------------------------------------------------------------

// A texture name that can be a file name on Windows and POSIX alike.
bool usableAsFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string("/\\:*?\"<>|").find(c) != std::string::npos)
            return false;
    return true;
}

// Writes one texture as folder + name + ".dds"; false with the error printed.
bool extractTexture(const PackTexture& texture, uint32_t nameHash, const std::string& folder, const Arguments& args,
                    std::vector<std::string>& taken) {
    const std::string name = storedName(texture.info);
    const std::string target = folder + name + ".dds";
    if (!usableAsFileName(name)) {
        std::fprintf(stderr, "ERROR: Texture name cannot be a file name: %s\n", name.c_str());
        return false;
    }
    const std::string key = toUpperAscii(name);
    if (std::find(taken.begin(), taken.end(), key) != taken.end()) {
        std::fprintf(stderr, "ERROR: Two textures of this name in the pack, the first one kept: %s\n",
                     target.c_str());
        return false;
    }
    taken.push_back(key);
    if (pathExists(target) && !args.overwrite) {
        std::fprintf(stderr, "ERROR: File exists, kept (use -y to replace it): %s\n", target.c_str());
        return false;
    }
    const std::vector<uint8_t> dds = ddsFileOf(texture.info, texture.pixelData);
    std::string error;
    if (!writeFileReplacing(target, dds.data(), dds.size(), &error)) {
        std::fprintf(stderr, "ERROR: Failed to write file (%s): %s\n", error.c_str(), target.c_str());
        return false;
    }
    // A name cut to 46 characters no longer gives the hash the game looks for.
    if (StrHash33(name.c_str()) != nameHash)
        std::fprintf(stderr,
                     "WARNING: The name does not give the texture's hash %s (cut to 46 characters?), so "
                     "compiling this file stores another hash: %s\n",
                     hexText(nameHash).c_str(), target.c_str());
    printLine("Extracted texture: " + target, args.quiet);
    return true;
}

int extractCommand(const Arguments& args) {
    const std::string& path = args.operands[0];
    std::vector<uint8_t> file;
    PackContents contents;
    std::vector<PackTexture> textures;
    if (!readAllTextures(path, file, contents, textures)) return kExitFailed;

    int status = kExitOk;
    // Which textures: all, or the named ones (names match in any case).
    std::vector<bool> wanted(textures.size(), args.operands.size() == 1);
    for (size_t n = 1; n < args.operands.size(); ++n) {
        bool found = false;
        for (size_t i = 0; i < textures.size(); ++i) {
            if (toUpperAscii(storedName(textures[i].info)) == toUpperAscii(args.operands[n])) {
                wanted[i] = true;
                found = true;
            }
        }
        if (!found) {
            std::fprintf(stderr, "ERROR: No texture named %s in: %s\n", args.operands[n].c_str(), path.c_str());
            status = kExitFailed;
        }
    }

    std::string folder = args.output;
    if (!folder.empty()) {
        std::error_code error;
        if (pathExists(folder) && !isDirectory(folder)) {
            std::fprintf(stderr, "ERROR: Not a folder: %s\n", folder.c_str());
            return kExitFailed;
        }
        if (!isDirectory(folder) && !std::filesystem::create_directories(folder, error)) {
            std::fprintf(stderr, "ERROR: Failed to make folder (%s): %s\n", error.message().c_str(), folder.c_str());
            return kExitFailed;
        }
        if (folder.back() != '/' && folder.back() != kPathSeparator) folder += kPathSeparator;
    }

    size_t extracted = 0, failed = 0;
    std::vector<std::string> taken;  // upper-cased: two names must not clash on any file system
    for (size_t i = 0; i < textures.size(); ++i) {
        if (!wanted[i]) continue;
        if (extractTexture(textures[i], contents.records[i].nameHash, folder, args, taken))
            ++extracted;
        else
            ++failed;
    }
    if (failed) status = kExitFailed;
    if (!args.quiet)
        std::printf("Summary: %zu extracted, %zu failed, to %s\n", extracted, failed,
                    folder.empty() ? "the current folder" : folder.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const Command* command = nullptr;
    Arguments args;
    const int parsed = parseArguments(argc, argv, command, args);
    if (parsed >= 0) return parsed;
    return command->run(args);
}
