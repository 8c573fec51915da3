// texforge-cli: the texture compiler's run from a console.
//
// The run and its lines are the window's; only the folder comes from the
// command line instead of a question, the pack goes where -o says, and a
// script runs only when --script names one (awaited, with its result checked).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/file_ops.h"
#include "texforge/logic/texture_pack.h"

#ifndef TEXFORGE_VERSION
#define TEXFORGE_VERSION "0.5.0"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: texforge-cli compile [FOLDER] [-o FILE] [--script FILE] [-q]\n"
    "       texforge-cli --help | --version\n"
    "\n"
    "Compiles the DDS textures (*.dds, DXT1 or DXT5) of FOLDER into one texture pack.\n"
    "\n"
    "  FOLDER              folder of DDS textures (default: textures)\n"
    "  -o, --output FILE   texture pack to write (default: textures.bin)\n"
    "  --script FILE       after a successful save, run FILE in the folder of the\n"
    "                      texture pack and wait for it\n"
    "  -j, --jobs N        compress on N threads (default: one per core); the\n"
    "                      pack is the same for any N\n"
    "  -q, --quiet         print only errors and warnings\n"
    "  --                  end of options\n"
    "  --help              show this help\n"
    "  --version           show the version\n"
    "\n"
    "Errors and warnings go to stderr, everything else to stdout.\n"
    "Exit status: 0 when the pack was written and every file accepted; 1 when\n"
    "a file was rejected, nothing was written, the folder or script is missing\n"
    "or the script failed; 2 on a usage error.\n";

struct Arguments {
    bool help = false;
    bool version = false;
    bool quiet = false;
    std::string folder = "textures";
    std::string output = "textures.bin";
    std::string script;
    unsigned jobs = 0;  // 0: one per core
};

constexpr unsigned long kMaxJobs = 1024;

// A whole decimal number from 1 to kMaxJobs, else 0.
unsigned parseJobs(const std::string& text) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    const unsigned long n = std::stoul(text);
    return n <= kMaxJobs ? static_cast<unsigned>(n) : 0;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "texforge-cli: %s\nTry 'texforge-cli --help' for more information.\n", message.c_str());
    return kExitUsage;
}

// Fills args from argv; returns -1 when the run may go on, else the exit code.
int parseArguments(int argc, char** argv, Arguments& args) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
            continue;
        }
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return !into.empty();
        };
        if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help" || a == "-h") {
            args.help = true;
        } else if (a == "--version") {
            args.version = true;
        } else if (a == "-q" || a == "--quiet") {
            args.quiet = true;
        } else if (a == "-o" || a == "--output") {
            if (!value(args.output)) return usageError("option " + a + " needs a file name");
        } else if (a == "--script") {
            if (!value(args.script)) return usageError("option " + a + " needs a file name");
        } else if (a == "-j" || a == "--jobs") {
            std::string count;
            if (!value(count)) return usageError("option " + a + " needs a number of threads");
            args.jobs = parseJobs(count);
            if (args.jobs == 0) return usageError("option " + a + " needs a number of threads from 1 to 1024: " + count);
        } else {
            return usageError("unknown option: " + a);
        }
    }
    if (args.help || args.version) return -1;
    if (positional.empty()) return usageError("missing command (compile)");
    if (positional[0] != "compile") return usageError("unknown command: " + positional[0]);
    if (positional.size() > 2) return usageError("too many arguments: " + positional[2]);
    if (positional.size() == 2) args.folder = positional[1];
    return -1;
}

bool isProblem(const std::string& line) {
    return line.compare(0, 7, "ERROR: ") == 0 || line.compare(0, 9, "WARNING: ") == 0;
}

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

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    const int parsed = parseArguments(argc, argv, args);
    if (parsed >= 0) return parsed;
    if (args.help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (args.version) {
        std::puts("texforge-cli " TEXFORGE_VERSION);
        return kExitOk;
    }

    CompileOptions options;
    options.textureFolder = args.folder;
    options.askWhenFolderMissing = false;
    options.outputPath = args.output;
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
        const std::filesystem::path output = std::filesystem::absolute(args.output, error);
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
    pack.log = [quiet](const std::string& line) {
        if (isProblem(line)) {
            std::fprintf(stderr, "%s\n", line.c_str());
        } else if (!quiet) {
            std::fprintf(stdout, "%s\n", line.c_str());
            std::fflush(stdout);  // keeps stdout and stderr lines in order on a terminal
        }
    };

    CompileSummary summary;
    pack.compileFolder(options, &summary);
    const bool complete = summary.saved && summary.filesAccepted == summary.filesFound && !summary.scriptFailed;
    return complete ? kExitOk : kExitFailed;
}
