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
#include <thread>
#include <vector>

#include "file_ops.h"
#include "hash.h"
#include "platform.h"
#include "text.h"
#include "dds_writer.h"
#include "pack_reader.h"
#include "texture_pack.h"
#include "vkr_version.h"
#include "bc_decoder.h"
#include "picture_codec.h"
#include "picture_intake.h"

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
    PictureSettings pictures;
    bool keepGoing = false;
    bool png = false;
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
enum OptionBit : unsigned {
    kOutput = 1,
    kScript = 2,
    kQuiet = 4,
    kJson = 8,
    kOverwrite = 16,
    kJobs = 32,
    kResize = 64,
    kFormat = 128,
    kFast = 256,
    kKeepGoing = 512,
    kPng = 1024,
};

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
     "                        folder); convert: the folder for the new files\n"
     "                        (default: beside each input)"},
    {kScript, "", "--script", "FILE",
     "compile: after a successful save, run FILE in the\n"
     "                        folder of the texture pack and wait for it"},
    {kJobs, "-j", "--jobs", "N",
     "compile: compress on N threads (default: one per\n"
     "                        core); the pack is the same for any N"},
    {kResize, "", "--resize", nullptr,
     "compile, convert: scale a picture whose sides are not\n"
     "                        powers of two up to 2048 to the nearest such size\n"
     "                        (pictures up to 16384 a side) instead of refusing it"},
    {kFormat, "", "--format", "dxt1|dxt5|auto",
     "compile, convert: the compression of pictures; auto\n"
     "                        (the default) is DXT5 when a pixel is not fully\n"
     "                        opaque, else DXT1"},
    {kFast, "", "--fast", nullptr, "compile, convert: encode pictures faster, a little\n"
     "                        less faithfully"},
    {kKeepGoing, "", "--keep-going", nullptr,
     "compile: write the accepted textures even when files\n"
     "                        were rejected (default: a rejected file leaves the\n"
     "                        pack unwritten, an existing one as it was)"},
    {kPng, "", "--png", nullptr, "extract: write each texture's top image as NAME.png"},
    {kQuiet, "-q", "--quiet", nullptr, "print only errors and warnings"},
    {kJson, "", "--json", nullptr, "list: one JSON document on stdout"},
    {kOverwrite, "-y", "--overwrite", nullptr, "extract, convert: replace files that exist"},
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
int convertCommand(const Arguments& args);
bool outputFolder(const std::string& option, std::string& folder);

constexpr size_t kAny = static_cast<size_t>(-1);

const Command kCommands[] = {
    {"compile", "[FOLDER] [-o FILE|DIR] [--script FILE] [-j N] [--resize] [--format F] [--fast] [--keep-going] [-q]",
     "compile the textures of FOLDER (default: textures)\n"
     "                        into one texture pack: DDS files (DXT1 or DXT5) and\n"
     "                        pictures (.png, .tga, .bmp, .jpg, .jpeg)",
     kOutput | kScript | kJobs | kQuiet | kResize | kFormat | kFast | kKeepGoing, 0, 1, compileCommand},
    {"list", "PACK [--json]",
     "one row per texture of the pack, in block order,\n"
     "                        and a total",
     kJson, 1, 1, listCommand},
    {"verify", "PACK... [-q]",
     "check every chunk, record and block of each pack;\n"
     "                        exit 1 with the first fault and its offset",
     kQuiet, 1, kAny, verifyCommand},
    {"extract", "PACK [-o DIR] [-y] [--png] [-q] [NAME...]",
     "write each texture (or the NAMEd ones) as NAME.dds,\n"
     "                        or its top image as NAME.png; files that exist are\n"
     "                        kept unless -y",
     kOutput | kOverwrite | kQuiet | kPng, 1, kAny, extractCommand},
    {"convert", "FILE... [-o DIR] [-y] [--resize] [--format F] [--fast] [-j N] [-q]",
     "turn pictures into DDS files (with mip levels) and\n"
     "                        DDS files into PNG; files that exist are kept\n"
     "                        unless -y",
     kOutput | kOverwrite | kQuiet | kResize | kFormat | kFast | kJobs, 1, kAny, convertCommand},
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
            case kResize: args.pictures.resize = true; break;
            case kFast: args.pictures.quality = BcQuality::fast; break;
            case kKeepGoing: args.keepGoing = true; break;
            case kPng: args.png = true; break;
            case kFormat:
                if (value == "dxt1")
                    args.pictures.compression = DdsCompression::dxt1;
                else if (value == "dxt5")
                    args.pictures.compression = DdsCompression::dxt5;
                else if (value == "auto")
                    args.pictures.compression = DdsCompression::automatic;
                else
                    return usageError("option " + name + " needs dxt1, dxt5 or auto: " + value);
                break;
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
    if (positional.empty()) return usageError("missing command (compile, list, verify, extract or convert)");
    command = nullptr;
    for (const Command& c : kCommands)
        if (positional[0] == c.name) command = &c;
    if (!command) return usageError("unknown command: " + positional[0]);
    for (const Option& o : kOptions)
        if ((given & o.bit) && !(command->options & o.bit))
            return usageError(std::string("option ") + o.longName + " does not apply to " + command->name);
    args.operands.assign(positional.begin() + 1, positional.end());
    if (args.operands.size() < command->minOperands)
        return usageError(std::string("missing ") + (command->run == convertCommand ? "FILE" : "PACK") + " for " +
                          command->name);
    if (args.operands.size() > command->maxOperands)
        return usageError("too many arguments: " + args.operands[command->maxOperands]);
    return -1;
}

// An error or a warning, or the line after one that says what was found.
bool isProblem(const std::string& line) {
    return line.compare(0, 7, "ERROR: ") == 0 || line.compare(0, 9, "WARNING: ") == 0 ||
           line.compare(0, 8, "  found ") == 0;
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
    options.pictures = args.pictures;
    options.keepGoing = args.keepGoing;
    options.explainRefusals = true;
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
    std::string line = summaryLine(summary, options.outputPath);
    if (summary.withheld) line += " (--keep-going writes the accepted textures)";
    // A pack held back is worth saying even with -q.
    if (!quiet)
        std::printf("%s\n", line.c_str());
    else if (summary.withheld)
        std::fprintf(stderr, "%s\n", line.c_str());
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

// ---- extract and convert --------------------------------------------------------------

// A texture name that can be a file name on Windows and POSIX alike.
bool usableAsFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string("/\\:*?\"<>|").find(c) != std::string::npos)
            return false;
    return true;
}

// The top image of a DXT1 or DXT5 texture as a PNG file; false with the
// problem in words.
bool pngOfTopImage(uint32_t fourCC, uint32_t width, uint32_t height, const uint8_t* pixels, size_t size,
                   std::vector<uint8_t>& png, std::string& problem) {
    if (fourCC != kFourCcDxt1 && fourCC != kFourCcDxt5) {
        problem = "found " + fourCcText(fourCC) + ", not DXT1 or DXT5";
        return false;
    }
    if (width == 0 || height == 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        problem = "found " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    RgbaImage picture;
    if (!decodeBcImage(pixels, size, width, height, fourCC == kFourCcDxt1 ? BcFormat::bc1 : BcFormat::bc3,
                       picture)) {
        problem = "pixel data shorter than the top image";
        return false;
    }
    png = encodePng(picture);
    if (png.empty()) {
        problem = "the PNG could not be made";
        return false;
    }
    return true;
}

// Writes one texture as folder + name + ".dds" (or ".png"); false with the
// error printed.
bool extractTexture(const PackTexture& texture, uint32_t nameHash, const std::string& folder, const Arguments& args,
                    std::vector<std::string>& taken) {
    const std::string name = storedName(texture.info);
    const std::string target = folder + name + (args.png ? ".png" : ".dds");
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
    std::vector<uint8_t> bytes;
    if (args.png) {
        std::string problem;
        if (!pngOfTopImage(texture.info.fourCC, texture.info.width, texture.info.height, texture.pixelData.data(),
                           texture.pixelData.size(), bytes, problem)) {
            std::fprintf(stderr, "ERROR: Texture cannot be made a picture (%s): %s\n", problem.c_str(),
                         target.c_str());
            return false;
        }
    } else {
        bytes = ddsFileOf(texture.info, texture.pixelData);
    }
    std::string error;
    if (!writeFileReplacing(target, bytes.data(), bytes.size(), &error)) {
        std::fprintf(stderr, "ERROR: Failed to write file (%s): %s\n", error.c_str(), target.c_str());
        return false;
    }
    // A name cut to 46 characters no longer gives the hash the game looks for.
    if (StrHash33(name.c_str()) != nameHash && !args.png)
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

    std::string folder;
    if (!outputFolder(args.output, folder)) return kExitFailed;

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

// "folder/" from -o (made when missing), or "" for the current folder;
// false with the error printed.
bool outputFolder(const std::string& option, std::string& folder) {
    folder = option;
    if (folder.empty()) return true;
    std::error_code error;
    if (pathExists(folder) && !isDirectory(folder)) {
        std::fprintf(stderr, "ERROR: Not a folder: %s\n", folder.c_str());
        return false;
    }
    if (!isDirectory(folder) && !std::filesystem::create_directories(folder, error)) {
        std::fprintf(stderr, "ERROR: Failed to make folder (%s): %s\n", error.message().c_str(), folder.c_str());
        return false;
    }
    if (folder.back() != '/' && folder.back() != kPathSeparator) folder += kPathSeparator;
    return true;
}

// The biggest DDS file convert reads: a 16384 x 16384 DXT5 with its mips.
constexpr uint64_t kMaxConvertDdsBytes = uint64_t(360) << 20;

// A DDS file's top image as PNG bytes; false with the error printed.
bool pngOfDdsFile(const std::string& path, std::vector<uint8_t>& png) {
    std::vector<uint8_t> file;
    std::string error;
    if (!isRegularFile(path) || !readWholeFile(path, file, kMaxConvertDdsBytes, &error)) {
        std::fprintf(stderr, "ERROR: Failed to open file%s: %s\n", error.empty() ? "" : (" (" + error + ")").c_str(),
                     path.c_str());
        return false;
    }
    if (file.size() <= kDdsHeaderSize) {
        std::fprintf(stderr, "ERROR: Invalid size: %s\n  found %zu bytes\n", path.c_str(), file.size());
        return false;
    }
    const DdsImage image = parseDdsHeader(file.data(), file.size());
    if (image.magic != kDdsMagic) {
        std::fprintf(stderr, "ERROR: File is not Direct Draw Surface: %s\n", path.c_str());
        return false;
    }
    std::string problem;
    if (!pngOfTopImage(image.fourCC, image.width, image.height, file.data() + kDdsHeaderSize,
                       file.size() - kDdsHeaderSize, png, problem)) {
        std::fprintf(stderr, "ERROR: Texture cannot be made a picture: %s\n  %s\n", path.c_str(), problem.c_str());
        return false;
    }
    return true;
}

int convertCommand(const Arguments& args) {
    std::string folder;
    if (!outputFolder(args.output, folder)) return kExitFailed;

    // Pictures are encoded on worker threads ahead of the loop below.
    std::vector<std::string> pictures;
    for (const std::string& path : args.operands)
        if (pictureKindOfName(fileNameOf(path)) != PictureKind::none) pictures.push_back(path);
    PictureStage stage(pictures, args.pictures, args.jobs ? args.jobs : std::max(1u, std::thread::hardware_concurrency()));
    size_t nextPicture = 0;

    size_t converted = 0, failed = 0;
    std::vector<std::string> taken;  // upper-cased targets of this run
    for (const std::string& path : args.operands) {
        const std::string fileName = fileNameOf(path);
        const bool isPicture = pictureKindOfName(fileName) != PictureKind::none;
        const bool isDds = !isPicture && wildcardMatch("*.dds", fileName);
        PictureIntake intake;
        if (isPicture) intake = stage.take(nextPicture++);
        if (!isPicture && !isDds) {
            std::fprintf(stderr, "ERROR: Not a picture (.png, .tga, .bmp, .jpg, .jpeg) or .dds file: %s\n",
                         path.c_str());
            ++failed;
            continue;
        }
        // Beside the input, or in the -o folder, under the input's base name.
        const std::string base = fileNameOf(path).substr(0, fileName.find_last_of('.'));
        const std::string besideFolder = path.substr(0, path.size() - fileName.size());
        const std::string target = (folder.empty() ? besideFolder : folder) + base + (isPicture ? ".dds" : ".png");
        const std::string key = toUpperAscii(target);
        if (std::find(taken.begin(), taken.end(), key) != taken.end()) {
            std::fprintf(stderr, "ERROR: Two inputs make the same file, the first one kept: %s\n", target.c_str());
            ++failed;
            continue;
        }
        if (pathExists(target) && !args.overwrite) {
            std::fprintf(stderr, "ERROR: File exists, kept (use -y to replace it): %s\n", target.c_str());
            ++failed;
            continue;
        }
        std::vector<uint8_t> bytes;
        if (isPicture) {
            if (!intake.accepted) {
                printLine(intake.refusal, args.quiet);
                if (!intake.found.empty()) printLine(intake.found, args.quiet);
                ++failed;
                continue;
            }
            if (!intake.note.empty()) printLine(intake.note, args.quiet);
            bytes = std::move(intake.dds);
        } else if (!pngOfDdsFile(path, bytes)) {
            ++failed;
            continue;
        }
        std::string error;
        if (!writeFileReplacing(target, bytes.data(), bytes.size(), &error)) {
            std::fprintf(stderr, "ERROR: Failed to write file (%s): %s\n", error.c_str(), target.c_str());
            ++failed;
            continue;
        }
        taken.push_back(key);
        printLine("Converted: " + path + " -> " + target, args.quiet);
        ++converted;
    }
    if (!args.quiet) std::printf("Summary: %zu converted, %zu failed\n", converted, failed);
    return failed ? kExitFailed : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    const Command* command = nullptr;
    Arguments args;
    const int parsed = parseArguments(argc, argv, command, args);
    if (parsed >= 0) return parsed;
    return command->run(args);
}
