// texforge-cli: the texture compiler and the texture pack tools from a console.
//
// compile is the window's run: its lines are the window's, only the folder
// comes from the command line instead of a question, the pack goes where -o
// says, and a script runs only when --script names one (awaited, with its
// result checked). list, verify and extract read packs through the pack
// reader. Every command is one row of kCommands and every option one row
// of kOptions: the usage text, the parser and the tests all read them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "file_ops.h"
#include "hash.h"
#include "json_writer.h"
#include "platform.h"
#include "text.h"
#include "dds_writer.h"
#include "pack_reader.h"
#include "texture_pack.h"
#include "vkr_version.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

// ---- the command line --------------------------------------------------------------

// The options a handler reads, typed; options without a field here are read
// from given (args.given.has("--name")).
struct Arguments {
    std::vector<std::string> operands;  // after the command's name
    bool quiet = false;
    bool json = false;
    bool overwrite = false;
    std::string output;  // "" when -o was not given
    std::string script;
    unsigned jobs = 0;  // 0: one per core
    CommandArgs given;
};

constexpr unsigned long kMaxJobs = 1024;

// A whole decimal number from 1 to kMaxJobs, else 0.
unsigned parseJobs(const std::string& text) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    const unsigned long n = std::stoul(text);
    return n <= kMaxJobs ? static_cast<unsigned>(n) : 0;
}

const char* checkJobs(const std::string& text) {
    return parseJobs(text) ? nullptr : "needs a number of threads from 1 to 1024";
}

Arguments argumentsOf(const CommandArgs& given) {
    Arguments args;
    args.operands = given.operands;
    args.quiet = given.has("--quiet");
    args.json = given.has("--json");
    args.overwrite = given.has("--overwrite");
    args.output = given.value("--output");
    args.script = given.value("--script");
    args.jobs = parseJobs(given.value("--jobs"));
    args.given = given;
    return args;
}

int compileCommand(const Arguments& args);
int listCommand(const Arguments& args);
int verifyCommand(const Arguments& args);
int extractCommand(const Arguments& args);

// A table row's handler: the command's own, given typed arguments.
template <int (*command)(const Arguments&)>
int withArguments(const CommandArgs& given) {
    return command(argumentsOf(given));
}

// clang-format off
const CliOption kOptions[] = {
    {"-o", "--output", "PATH", "a PATH",
     "compile: the pack to write, or a folder to write\n"
     "textures.bin into (default: textures.bin); extract:\n"
     "the folder for the DDS files (default: the current\n"
     "folder)"},
    {nullptr, "--script", "FILE", "a FILE",
     "compile: after a successful save, run FILE in the\n"
     "folder of the texture pack and wait for it"},
    {"-j", "--jobs", "N", "a number of threads",
     "compile: compress on N threads (default: one per\n"
     "core); the pack is the same for any N",
     checkJobs},
    {"-q", "--quiet", nullptr, nullptr, "print only errors and warnings"},
    {nullptr, "--json", nullptr, nullptr, "list: one JSON document on stdout"},
    {"-y", "--overwrite", nullptr, nullptr, "extract: replace DDS files that exist"},
};

const CliCommand kCommands[] = {
    {"compile", "[FOLDER] [-o FILE|DIR] [--script FILE] [-j N] [-q]", {"--output", "--script", "--jobs", "--quiet"},
     0, 1, withArguments<compileCommand>,
     "compile the DDS textures (*.dds, DXT1 or DXT5) of\n"
     "FOLDER (default: textures) into one texture pack"},
    {"list", "PACK [--json]", {"--json"}, 1, 1, withArguments<listCommand>,
     "one row per texture of the pack, in block order,\n"
     "and a total"},
    {"verify", "PACK... [-q]", {"--quiet"}, 1, kAnyCount, withArguments<verifyCommand>,
     "check every chunk, record and block of each pack;\n"
     "exit 1 with the first fault and its offset"},
    {"extract", "PACK [-o DIR] [-y] [-q] [NAME...]", {"--output", "--overwrite", "--quiet"}, 1, kAnyCount,
     withArguments<extractCommand>,
     "write each texture (or the NAMEd ones) as NAME.dds;\n"
     "files that exist are kept unless -y"},
};
// clang-format on

CliTool texforgeTool() {
    CliTool tool;
    tool.program = "texforge-cli";
    tool.version = VKR_VERSION;
    tool.commands.assign(std::begin(kCommands), std::end(kCommands));
    tool.options.assign(std::begin(kOptions), std::end(kOptions));
    tool.helpColumn = 24;
    tool.description = nullptr;
    tool.epilogue =
        "Errors and warnings go to stderr, everything else to stdout; compile shows\n"
        "its progress on stderr when that is a terminal (not with -q).\n"
        "Exit status: 0 on success; 1 when a file was rejected or could not be\n"
        "written, nothing was written, a pack is broken, or the folder or script is\n"
        "missing or the script failed; 2 on a usage error.\n";
    return tool;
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

// Reads the pack and its block index; false with the error printed.
bool readPackIndex(const std::string& path, std::vector<uint8_t>& file, PackContents& contents) {
    if (!readPackFile(path, file)) return false;
    PackFault fault;
    if (!readTexturePack(file, contents, fault)) {
        printFault(fault, path);
        return false;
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

// What list shows of a texture: its record and the size of its pixel data.
struct ListedTexture {
    TextureInfo info;
    size_t pixelBytes = 0;
};

int listCommand(const Arguments& args) {
    const std::string& path = args.operands[0];
    std::vector<uint8_t> file;
    PackContents contents;
    if (!readPackIndex(path, file, contents)) return kExitFailed;
    // Every block is decoded (on every core) to check it; only what the
    // table shows is kept.
    std::vector<ListedTexture> textures;
    textures.reserve(contents.records.size());
    PackFault fault;
    if (!decodePackTextures(
            file, contents, 0,
            [&](size_t, PackTexture& texture) {
                textures.push_back({texture.info, texture.pixelData.size()});
                return true;
            },
            fault)) {
        printFault(fault, path);
        return kExitFailed;
    }

    uint64_t pixelTotal = 0, payloadTotal = 0, blockTotal = 0;
    for (size_t i = 0; i < textures.size(); ++i) {
        pixelTotal += textures[i].pixelBytes;
        payloadTotal += contents.records[i].payloadLength;
        blockTotal += contents.records[i].blockLength;
    }

    if (args.json) {
        JsonWriter json;
        json.beginObject(true);
        json.key("pack");
        json.string(path);
        json.key("fileSize");
        json.number(uint64_t{file.size()});
        json.key("textures");
        json.beginArray(true);
        for (size_t i = 0; i < textures.size(); ++i) {
            const TextureInfo& info = textures[i].info;
            const BlockRecord& r = contents.records[i];
            json.beginObject();
            json.key("name");
            json.string(storedName(info));
            json.key("hash");
            json.string(hexText(r.nameHash));
            json.key("format");
            json.string(formatOf(info));
            json.key("width");
            json.number(uint64_t{info.width});
            json.key("height");
            json.number(uint64_t{info.height});
            json.key("pixelBytes");
            json.number(uint64_t{textures[i].pixelBytes});
            json.key("blockPosition");
            json.number(uint64_t{r.position});
            json.key("blockLength");
            json.number(uint64_t{r.blockLength});
            json.key("ratio");
            json.number(static_cast<double>(r.blockLength) / r.payloadLength, 4);
            json.endObject();
        }
        json.endArray();
        json.key("total");
        json.beginObject();
        json.key("textures");
        json.number(uint64_t{textures.size()});
        json.key("pixelBytes");
        json.number(pixelTotal);
        json.key("blockBytes");
        json.number(blockTotal);
        json.key("ratio");
        json.number(payloadTotal ? static_cast<double>(blockTotal) / payloadTotal : 0.0, 4);
        json.endObject();
        json.endObject();
        std::printf("%s\n", json.text().c_str());
        return kExitOk;
    }

    size_t nameWidth = 4;
    for (const ListedTexture& t : textures) nameWidth = std::max(nameWidth, storedName(t.info).size());
    const int w = static_cast<int>(nameWidth);
    std::printf("%-*s  %-10s  %-6s  %-9s  %11s  %10s  %10s  %6s\n", w, "NAME", "HASH", "FORMAT", "SIZE",
                "PIXEL BYTES", "BLOCK AT", "LENGTH", "RATIO");
    for (size_t i = 0; i < textures.size(); ++i) {
        const TextureInfo& info = textures[i].info;
        const BlockRecord& r = contents.records[i];
        const std::string size = std::to_string(info.width) + "x" + std::to_string(info.height);
        std::printf("%-*s  %-10s  %-6s  %-9s  %11zu  %10u  %10u  %6s\n", w, storedName(info).c_str(),
                    hexText(r.nameHash).c_str(), formatOf(info).c_str(), size.c_str(), textures[i].pixelBytes,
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
    if (!readPackIndex(path, file, contents)) return kExitFailed;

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

    // Which textures: all, or the named ones (names match in any case).
    // Blocks decode on every core and are written as they come, in pack
    // order, so only a few decoded textures are ever in memory.
    const bool all = args.operands.size() == 1;
    std::vector<std::string> names;
    for (size_t n = 1; n < args.operands.size(); ++n) names.push_back(toUpperAscii(args.operands[n]));
    std::vector<bool> found(names.size(), false);
    size_t extracted = 0, failed = 0;
    std::vector<std::string> taken;  // upper-cased: two names must not clash on any file system
    PackFault fault;
    if (!decodePackTextures(
            file, contents, 0,
            [&](size_t i, PackTexture& texture) {
                bool wanted = all;
                const std::string name = toUpperAscii(storedName(texture.info));
                for (size_t n = 0; n < names.size(); ++n)
                    if (names[n] == name) wanted = found[n] = true;
                if (!wanted) return true;
                if (extractTexture(texture, contents.records[i].nameHash, folder, args, taken))
                    ++extracted;
                else
                    ++failed;
                return true;
            },
            fault)) {
        printFault(fault, path);
        return kExitFailed;
    }

    int status = kExitOk;
    for (size_t n = 0; n < names.size(); ++n)
        if (!found[n]) {
            std::fprintf(stderr, "ERROR: No texture named %s in: %s\n", args.operands[n + 1].c_str(), path.c_str());
            status = kExitFailed;
        }
    if (failed) status = kExitFailed;
    if (!args.quiet)
        std::printf("Summary: %zu extracted, %zu failed, to %s\n", extracted, failed,
                    folder.empty() ? "the current folder" : folder.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) { return runCommandLine(texforgeTool(), argc, argv); }
