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
#include "bc_decoder.h"
#include "picture_codec.h"
#include "ordered_work.h"
#include "picture_intake.h"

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
    PictureSettings pictures;
    bool keepGoing = false;
    bool png = false;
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

const char* checkFormat(const std::string& text) {
    return text == "dxt1" || text == "dxt5" || text == "auto" ? nullptr : "needs dxt1, dxt5 or auto";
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
    args.keepGoing = given.has("--keep-going");
    args.png = given.has("--png");
    args.pictures.resize = given.has("--resize");
    if (given.has("--fast")) args.pictures.quality = BcQuality::fast;
    const std::string format = given.value("--format", "auto");
    args.pictures.compression = format == "dxt1"   ? DdsCompression::dxt1
                                : format == "dxt5" ? DdsCompression::dxt5
                                                   : DdsCompression::automatic;
    args.given = given;
    return args;
}

int compileCommand(const Arguments& args);
int listCommand(const Arguments& args);
int verifyCommand(const Arguments& args);
int extractCommand(const Arguments& args);
int convertCommand(const Arguments& args);
bool outputFolder(const std::string& option, std::string& folder);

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
     "folder); convert: the folder for the new files\n"
     "(default: beside each input)"},
    {nullptr, "--script", "FILE", "a FILE",
     "compile: after a successful save, run FILE in the\n"
     "folder of the texture pack and wait for it"},
    {"-j", "--jobs", "N", "a number of threads",
     "compile: compress on N threads (default: one per\n"
     "core); the pack is the same for any N",
     checkJobs},
    {nullptr, "--resize", nullptr, nullptr,
     "compile, convert: scale a picture whose sides are not\n"
     "powers of two up to 2048 to the nearest such size\n"
     "(pictures up to 16384 a side) instead of refusing it"},
    {nullptr, "--format", "dxt1|dxt5|auto", "dxt1, dxt5 or auto",
     "compile, convert: the compression of pictures; auto\n"
     "(the default) is DXT5 when a pixel is not fully\n"
     "opaque, else DXT1",
     checkFormat},
    {nullptr, "--fast", nullptr, nullptr, "compile, convert: encode pictures faster, a little\n"
     "less faithfully"},
    {nullptr, "--keep-going", nullptr, nullptr,
     "compile: write the accepted textures even when files\n"
     "were rejected (default: a rejected file leaves the\n"
     "pack unwritten, an existing one as it was)"},
    {nullptr, "--png", nullptr, nullptr, "extract: write each texture's top image as NAME.png"},
    {"-q", "--quiet", nullptr, nullptr, "print only errors and warnings"},
    {nullptr, "--json", nullptr, nullptr, "list: one JSON document on stdout"},
    {"-y", "--overwrite", nullptr, nullptr, "extract, convert: replace files that exist"},
};

const CliCommand kCommands[] = {
    {"compile", "[FOLDER] [-o FILE|DIR] [--script FILE] [-j N] [--resize] [--format F] [--fast] [--keep-going] [-q]",
     {"--output", "--script", "--jobs", "--quiet", "--resize", "--format", "--fast", "--keep-going"},
     0, 1, withArguments<compileCommand>,
     "compile the textures of FOLDER (default: textures)\n"
     "into one texture pack: DDS files (DXT1 or DXT5) and\n"
     "pictures (.png, .tga, .bmp, .jpg, .jpeg)"},
    {"list", "PACK [--json]", {"--json"}, 1, 1, withArguments<listCommand>,
     "one row per texture of the pack, in block order,\n"
     "and a total"},
    {"verify", "PACK... [-q]", {"--quiet"}, 1, kAnyCount, withArguments<verifyCommand>,
     "check every chunk, record and block of each pack;\n"
     "exit 1 with the first fault and its offset"},
    {"extract", "PACK [-o DIR] [-y] [--png] [-q] [NAME...]", {"--output", "--overwrite", "--quiet", "--png"}, 1,
     kAnyCount, withArguments<extractCommand>,
     "write each texture (or the NAMEd ones) as NAME.dds,\n"
     "or its top image as NAME.png; files that exist are\n"
     "kept unless -y"},
    {"convert", "FILE... [-o DIR] [-y] [--resize] [--format F] [--fast] [-j N] [-q]",
     {"--output", "--overwrite", "--quiet", "--resize", "--format", "--fast", "--jobs"}, 1, kAnyCount,
     withArguments<convertCommand>,
     "turn pictures into DDS files (with mip levels) and\n"
     "DDS files into PNG; files that exist are kept\n"
     "unless -y"},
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

// Every position in a pack is a u32 and its root chunk's size too.
constexpr uint64_t kMaxPackFileSize = uint64_t{0xFFFFFFFFu} + 8;

// The whole pack in memory; false with the error printed. A FIFO or a
// device never ends, so only a regular file is read.
bool readPackFile(const std::string& path, std::vector<uint8_t>& file) {
    const FileRead read = readWholeFile(path, file, kMaxPackFileSize);
    if (read.ok()) return true;
    std::fprintf(stderr, "ERROR: %s\n", fileReadProblem(read, path, kMaxPackFileSize).c_str());
    return false;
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
    // verify's checks run on the way, so a pack verify rejects says so here.
    PackFault unsound;
    bool sound = verifyPackLayout(file, contents, unsound);
    uint32_t dataOffset = 0;
    if (!decodePackTextures(
            file, contents, 0,
            [&](size_t i, PackTexture& texture) {
                if (sound) sound = verifyPackTexture(file, contents, i, texture, dataOffset, unsound);
                dataOffset += texture.info.imageSize;
                textures.push_back({texture.info, texture.pixelData.size()});
                return true;
            },
            fault)) {
        printFault(fault, path);
        return kExitFailed;
    }
    if (!sound) std::fprintf(stderr, "WARNING: Pack does not verify: %s: %s\n", unsound.text().c_str(), path.c_str());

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
    // Names come from the file: escaped, so none can drive the terminal.
    for (const ListedTexture& t : textures) nameWidth = std::max(nameWidth, printableText(storedName(t.info)).size());
    const int w = static_cast<int>(nameWidth);
    std::printf("%-*s  %-10s  %-6s  %-9s  %11s  %10s  %10s  %6s\n", w, "NAME", "HASH", "FORMAT", "SIZE",
                "PIXEL BYTES", "BLOCK AT", "LENGTH", "RATIO");
    for (size_t i = 0; i < textures.size(); ++i) {
        const TextureInfo& info = textures[i].info;
        const BlockRecord& r = contents.records[i];
        const std::string size = std::to_string(info.width) + "x" + std::to_string(info.height);
        std::printf("%-*s  %-10s  %-6s  %-9s  %11zu  %10u  %10u  %6s\n", w, printableText(storedName(info)).c_str(),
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
        std::fprintf(stderr, "ERROR: Texture name cannot be a file name: %s\n", printableText(name).c_str());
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
    if (!readPackIndex(path, file, contents)) return kExitFailed;

    std::string folder;
    if (!outputFolder(args.output, folder)) return kExitFailed;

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
            std::fprintf(stderr, "ERROR: No texture named %s in: %s\n", printableText(args.operands[n + 1]).c_str(),
                         path.c_str());
            status = kExitFailed;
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
    const FileRead read = readWholeFile(path, file, kMaxConvertDdsBytes);
    if (!read.ok()) {
        std::fprintf(stderr, "ERROR: %s\n", fileReadProblem(read, path, kMaxConvertDdsBytes).c_str());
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

    size_t converted = 0, failed = 0;
    std::vector<std::string> taken;  // upper-cased targets of this run
    // Pictures are encoded on worker threads a few ahead; each input is
    // written and reported here, in the order given.
    auto isPictureName = [](const std::string& path) {
        return pictureKindOfName(fileNameOf(path)) != PictureKind::none;
    };
    auto encode = [&](size_t i, PictureIntake& intake) {
        if (isPictureName(args.operands[i])) intake = pictureIntakeFromFile(args.operands[i], args.pictures);
    };
    auto write = [&](size_t i, PictureIntake& intake) {
        const std::string& path = args.operands[i];
        const std::string fileName = fileNameOf(path);
        const bool isPicture = isPictureName(path);
        const bool isDds = !isPicture && wildcardMatch("*.dds", fileName);
        if (!isPicture && !isDds) {
            std::fprintf(stderr, "ERROR: Not a picture (.png, .tga, .bmp, .jpg, .jpeg) or .dds file: %s\n",
                         path.c_str());
            ++failed;
            return true;
        }
        // Beside the input, or in the -o folder, under the input's base name.
        const std::string base = fileNameOf(path).substr(0, fileName.find_last_of('.'));
        const std::string besideFolder = path.substr(0, path.size() - fileName.size());
        const std::string target = (folder.empty() ? besideFolder : folder) + base + (isPicture ? ".dds" : ".png");
        const std::string key = toUpperAscii(target);
        if (std::find(taken.begin(), taken.end(), key) != taken.end()) {
            std::fprintf(stderr, "ERROR: Two inputs make the same file, the first one kept: %s\n", target.c_str());
            ++failed;
            return true;
        }
        if (pathExists(target) && !args.overwrite) {
            std::fprintf(stderr, "ERROR: File exists, kept (use -y to replace it): %s\n", target.c_str());
            ++failed;
            return true;
        }
        std::vector<uint8_t> bytes;
        if (isPicture) {
            if (!intake.accepted) {
                printLine(intake.refusal, args.quiet);
                if (!intake.found.empty()) printLine(intake.found, args.quiet);
                ++failed;
                return true;
            }
            if (!intake.note.empty()) printLine(intake.note, args.quiet);
            bytes = std::move(intake.dds);
        } else if (!pngOfDdsFile(path, bytes)) {
            ++failed;
            return true;
        }
        std::string error;
        if (!writeFileReplacing(target, bytes.data(), bytes.size(), &error)) {
            std::fprintf(stderr, "ERROR: Failed to write file (%s): %s\n", error.c_str(), target.c_str());
            ++failed;
            return true;
        }
        taken.push_back(key);
        printLine("Converted: " + path + " -> " + target, args.quiet);
        ++converted;
        return true;
    };
    runInOrder<PictureIntake>(args.operands.size(), workerThreads(args.jobs), encode, write);
    if (!args.quiet) std::printf("Summary: %zu converted, %zu failed\n", converted, failed);
    return failed ? kExitFailed : kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return runCommandLine(texforgeTool(), argc, argv); }
