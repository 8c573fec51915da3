// texforge-cli: the texture compiler and the texture pack tools from a console.
//
// compile is the window's run: its lines are the window's, only the folder
// comes from the command line instead of a question, the pack goes where -o
// says, and a script runs only when --script names one (awaited, with its
// result checked). list, verify and extract read packs through the pack
// reader. Every command is one row of kCommands and every option one row
// of kOptions: the usage text, the parser and the tests all read them; each
// command's handler lives in its own file (compile_command.cpp,
// pack_commands.cpp, convert_command.cpp).
#include <iterator>

#include "texforge_cli.h"
#include "tool_main.h"
#include "vkr_version.h"

namespace {

const char* checkJobs(const std::string& text) {
    return parseJobs(text) ? nullptr : "needs a number of threads from 1 to 1024";
}

const char* checkFormat(const std::string& text) {
    return text == "dxt1" || text == "dxt5" || text == "auto" ? nullptr : "needs dxt1, dxt5 or auto";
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
     0, 1, compileCommand,
     "compile the textures of FOLDER (default: textures)\n"
     "into one texture pack: DDS files (DXT1 or DXT5) and\n"
     "pictures (.png, .tga, .bmp, .jpg, .jpeg, .psd, .gif);\n"
     "every other file is named with what to do"},
    {"list", "PACK [--json]", {"--json"}, 1, 1, listCommand,
     "one row per texture of the pack, in block order,\n"
     "a total and what RATIO means"},
    {"verify", "PACK... [-q]", {"--quiet"}, 1, kAnyCount, verifyCommand,
     "check every chunk, record and block of each pack;\n"
     "exit 1 with the first fault and its offset"},
    {"extract", "PACK [-o DIR] [-y] [--png] [-q] [NAME...]", {"--output", "--overwrite", "--quiet", "--png"}, 1,
     kAnyCount, extractCommand,
     "write each texture (or the NAMEd ones) as NAME.dds,\n"
     "or its top image as NAME.png; files that exist are\n"
     "kept unless -y"},
    {"convert", "FILE... [-o DIR] [-y] [--resize] [--format F] [--fast] [-j N] [-q]",
     {"--output", "--overwrite", "--quiet", "--resize", "--format", "--fast", "--jobs"}, 1, kAnyCount,
     convertCommand,
     "turn pictures into DDS files (with mip levels) and\n"
     "DDS files into PNG; files that exist are kept\n"
     "unless -y"},
};
// clang-format on

CliTool texforgeTool() {
    CliTool tool;
    tool.program = "texforge-cli";
    tool.version = VKR_VERSION;
    tool.summary = "compile textures and pictures into VKR texture packs, and read packs back";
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

}  // namespace

int main(int argc, char** argv) { return toolMain(texforgeTool(), argc, argv); }
