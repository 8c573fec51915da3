// texforge-cli compile: the window's run with the folder, the pack and the
// script taken from the command line.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "file_ops.h"
#include "platform.h"
#include "text.h"
#include "texforge_cli.h"
#include "compile.h"
#include "texture_pack.h"

namespace {

// The compression of the blocks is the long part of a run; a terminal sees
// it count up on one line, which is cleared before the next line of the run.
void showProgress(size_t done, size_t total) {
    std::fprintf(stderr, "\rCompressing texture %zu of %zu", done, total);
    if (done == total) std::fprintf(stderr, "\r%*s\r", 60, "");
    std::fflush(stderr);
}

}  // namespace

int compileCommand(const CliArgs& args) {
    CompileOptions options;
    const std::string outputArgument = args.value("--output");
    const std::string scriptArgument = args.value("--script");
    options.textureFolder = args.operands.empty() ? "textures" : args.operands[0];
    options.askWhenFolderMissing = false;
    options.outputPath = outputArgument.empty() ? "textures.bin" : outputArgument;
    // -o naming a folder that exists puts the pack into it.
    if (!outputArgument.empty() && isDirectory(outputArgument)) {
        options.outputPath = outputArgument;
        if (options.outputPath.back() != '/' && options.outputPath.back() != kPathSeparator)
            options.outputPath += kPathSeparator;
        options.outputPath += "textures.bin";
    }
    options.scriptDelayMilliseconds = 0;
    options.pictures = picturesOf(args);
    options.keepGoing = args.has("--keep-going");
    options.explainRefusals = true;
    if (!scriptArgument.empty()) {
        if (!fileExists(scriptArgument)) {
            std::fprintf(stderr, "ERROR: Failed to open file: %s\n", printableText(scriptArgument).c_str());
            return kExitFailed;
        }
        // The script runs in the pack's folder, so a relative name must be
        // made whole first.
        std::error_code error;
        const std::filesystem::path script = std::filesystem::absolute(std::filesystem::u8path(scriptArgument), error);
        const std::filesystem::path output =
            std::filesystem::absolute(std::filesystem::u8path(options.outputPath), error);
        if (error) {
            std::fprintf(stderr, "ERROR: Failed to find the current folder: %s\n", error.message().c_str());
            return kExitFailed;
        }
        options.scriptPath = script.u8string();
        options.scriptWorkingFolder = output.parent_path().u8string();
        options.runScript = runScriptAndWait;
    }

    RunHooks run;
    run.threads = jobsOf(args);
    const bool quiet = args.has("--quiet");
    run.log = [quiet](const LogLine& line) { printLine(line, quiet); };
    if (!quiet && isTerminalStream(stderr)) run.progress = showProgress;

    TexturePack pack;
    const CompileSummary summary = compileTextureFolder(pack, options, run);
    const size_t rejected = summary.filesFound - summary.filesAccepted;
    std::string line = summaryLine(summary, options.outputPath);
    if (summary.withheld) {
        // Said so that nobody writes a car without its body by following it.
        const std::vector<std::string> leftOut = texturesLeftOut(summary, pack);
        if (leftOut.empty()) {
            line += " (--keep-going writes the accepted textures)";
        } else {
            line += " (--keep-going writes the pack without ";
            for (size_t i = 0; i < leftOut.size(); ++i) line += (i ? ", " : "") + printableText(leftOut[i]);
            line += ")";
        }
    }
    // A pack held back is worth saying even with -q.
    if (!quiet)
        std::printf("%s\n", line.c_str());
    else if (summary.withheld)
        std::fprintf(stderr, "%s\n", line.c_str());
    const bool complete = summary.saved && rejected == 0 && !summary.scriptFailed;
    return complete ? kExitOk : kExitFailed;
}
