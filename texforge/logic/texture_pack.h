// The texture model of texforge and the writer of its texture pack,
// textures.bin. The file layout is described in docs/texture-pack.md; the
// record and chunk constants below name the section of that document they
// come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "log.h"

#include "texture_pack_format.h"

// The warning for a folder entry that is no regular file (a FIFO, a device,
// a dangling link): it is skipped without being opened.
std::string notRegularFileMessage(const std::string& fileName);

// ---- The pack ------------------------------------------------------------------

struct EarlyBlock;        // texforge/logic/early_compression.h
struct EarlyCompression;  // texforge/logic/early_compression.h

// One accepted DDS file.
struct TextureEntry {
    std::vector<uint8_t> pixelData;  // the file after its 128-byte header, unchanged
    uint32_t pixelDataSize = 0;
    TextureInfo textureInfo;
    std::string fileName;  // the DDS file it came from, for messages naming it
    // The block's compression begun while the run was still reading (see
    // TexturePack::compressEarly); null when it was not.
    std::shared_ptr<EarlyBlock> early;
};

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
};

// The window's run: textures from the folder "textures" beside the program
// (or a folder the user picks), textures.bin and tc.cmd beside the program.
CompileOptions windowCompileOptions();

// What a compile run did, for front-ends that report an exit status.
struct CompileSummary {
    size_t filesFound = 0;     // *.dds files listed (not folders, not hidden)
    size_t filesAccepted = 0;  // of those, read into the pack
    bool saved = false;        // textures.bin written completely
    uint64_t bytesWritten = 0;  // its length, once saved
    bool scriptFailed = false;
};

struct TexturePack {
    uint32_t runningOffset = 0;
    std::vector<TextureEntry> entries;
    std::vector<BlockRecord> blockRecords;
    // Every progress and error line of the pack goes here (null: dropped).
    LogSink log;
    // Called after each block save has compressed (null: nobody watches).
    std::function<void(size_t done, size_t total)> progress;
    // Threads that compress the blocks in save; 0: one per core. The file
    // is the same for any number.
    unsigned compressThreads = 0;
    // Called on the saving thread now and then while it waits for the
    // compressing threads, e.g. to let a window repaint (null: nothing).
    std::function<void()> whileWaiting;
    // The threads of compressEarly, from the first call until save or clear.
    // Declared after entries so that it ends before they go.
    std::shared_ptr<EarlyCompression> earlyCompression;

    void clear();

    // One log line naming the first rule the file breaks, or true and silence.
    bool checkDds(const std::string& path);
    // Reads an accepted file into a new entry and logs "Compiled texture: ".
    bool addDds(const std::string& path);

    // Starts compressing an entry's block in the background as far as its
    // pixel data decides (all but its last few KB), so that reading the next
    // files overlaps with compressing; save finishes it. Does nothing when
    // the pack compresses on one thread, or once 48 MiB of pixel data have
    // been begun (the beginnings wait in memory until save).
    void compressEarly(TextureEntry& entry);

    // Writes the pack to programFolder() + "textures.bin".
    bool save();
    // Sorts, places and compresses the entries and writes the file through a
    // temporary file, so a failed save leaves the old file as it was.
    bool save(const std::string& outputPath);
    // Lays the file out in memory; false (logged) when it cannot be built.
    bool buildFile(std::vector<uint8_t>& file);
    // Lays the file out in file order through append, as each block and the
    // blocks before it are compressed, then fills in the block index and
    // the root size through patch (offset, bytes). False (logged) when it
    // cannot be built or append or patch failed (they log their own fault).
    bool writePack(const std::function<bool(const uint8_t* bytes, size_t count)>& append,
                   const std::function<bool(size_t offset, const uint8_t* bytes, size_t count)>& patch);

    // The whole Compile command of the window.
    bool compileFolder();
    bool compileFolder(const CompileOptions& options, CompileSummary* summary = nullptr);

    void logLine(const std::string& line) const;
    // False (logged) when an entry's pixel data does not fit its block.
    bool checkSizes() const;
};
