// The compile run: a texture folder into a pack, as the window's Compile
// button and texforge-cli compile run it. Every line goes to the run's log
// sink; what the run did comes back as a CompileSummary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture_intake.h"
#include "problem.h"
#include "run_hooks.h"
#include "texture_pack.h"

// How a compile run finds its input and where its output goes. The window
// uses windowCompileOptions(); the command-line tool fills in its own.
struct CompileOptions {
    // The texture folder, with or without a final separator.
    std::string textureFolder;
    // When textureFolder does not exist: true asks with the folder browser
    // (the window), false logs an error and ends the run (the console).
    bool askWhenFolderMissing = true;
    std::string outputPath;
    // Handed over after a successful save when it can be opened; "" for none.
    std::string scriptPath;
    std::string scriptWorkingFolder;
    unsigned scriptDelayMilliseconds = 500;
    // Starts the script; false when it failed (logged as an error). Null:
    // the shell's open action, not awaited.
    std::function<bool(const std::string& script, const std::string& workingFolder)> runScript;
    // The pause before the script; null: sleepMilliseconds.
    std::function<void(unsigned milliseconds)> sleep;
    // How pictures (PNG, TGA, BMP, JPEG, PSD, GIF) beside the DDS files become DDS.
    PictureSettings pictures;
    // True: write the accepted textures even when files were rejected (the
    // window). False: a rejected file leaves the pack unwritten, so a good
    // pack is never replaced by a partial one.
    bool keepGoing = true;
    // A second line after each refusal saying what was found there
    // ("  found 300 x 200"), and a third saying what to do when there is
    // one thing to do ("  resize the picture to 256 x 256").
    bool explainRefusals = true;
};

// The window's run: textures from the folder "textures" beside the program
// (or a folder the user picks), textures.bin and tc.cmd beside the program.
CompileOptions windowCompileOptions();

// What a compile run did, for front-ends that report an exit status.
struct CompileSummary {
    // The run came to its end: false when it stopped before reading files
    // (no folder, the user cancelled, no texture files), which it logged.
    bool completed = false;
    // Texture files listed (not folders, not hidden) and pictures in formats
    // texforge does not read, which count as rejected.
    size_t filesFound = 0;
    size_t filesAccepted = 0;   // of those, read into the pack
    bool saved = false;         // textures.bin written completely
    bool withheld = false;      // not written because files were rejected (keepGoing false)
    uint64_t bytesWritten = 0;  // its length, once saved
    bool scriptFailed = false;
    // Stopped at a texture boundary (RunHooks::stopRequested): nothing
    // written, the old pack left as it was.
    bool stopped = false;
    // Why each rejected file was rejected, in the folder's order; each
    // Problem's path is the file's name.
    std::vector<Problem> rejected;
};

// The texture names the rejected files would have given, the ones a pack
// written anyway goes without (a second file of a name the pack holds
// leaves nothing out).
std::vector<std::string> texturesLeftOut(const CompileSummary& summary, const TexturePack& pack);

// "Summary: 3 accepted, 0 rejected, 5120 bytes written to textures.bin".
std::string summaryLine(const CompileSummary& summary, const std::string& outputPath);

// Empties the pack, reads the folder's texture files into it (on
// run.threads, logged in the folder's order), writes it unless a rejected
// file holds it back, and runs the script.
CompileSummary compileTextureFolder(TexturePack& pack, const CompileOptions& options, const RunHooks& run);
