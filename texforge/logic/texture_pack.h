// The pack builder of texforge: the texture entries, their placement in
// block order and the writer of the texture pack, textures.bin (its layout
// in common/format/texture_pack_format.h, described in
// docs/texture-pack.md). The compile run that fills it from a folder is
// compile.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compile.h"
#include "dds_reader.h"
#include "file_ops.h"
#include "log.h"
#include "texture_pack_format.h"

// One accepted texture.
struct TextureEntry {
    // A DDS file after its 128-byte header, unchanged, or a picture's levels.
    std::vector<uint8_t> pixelData;
    uint32_t pixelDataSize = 0;
    TextureInfo textureInfo;
    std::string fileName;  // the DDS file it came from, for messages naming it
};

struct TexturePack {
    uint32_t runningOffset = 0;
    std::vector<TextureEntry> entries;
    std::vector<BlockRecord> blockRecords;
    // Every progress and error line of the pack goes here, its severity
    // beside its text (null: dropped).
    LogSink log;
    // Called after each block save has compressed (null: nobody watches).
    std::function<void(size_t done, size_t total)> progress;
    // Threads that compress the blocks in save and encode pictures; 0: one
    // per core. The file is the same for any number.
    unsigned compressThreads = 0;
    // Called on the compiling thread now and then while it waits for the
    // threads that read files, encode pictures or compress blocks, e.g. to
    // let a window repaint (null: nothing).
    std::function<void()> whileWaiting;
    // Asked on the compiling thread at every texture boundary (each file
    // taken in, each block written): true stops the run there, nothing is
    // saved and the old pack stays as it was (null: never stops). The
    // window's close button sets it.
    std::function<bool()> stopRequested;
    bool stopNow() const { return stopRequested && stopRequested(); }

    void clear();

    // Reads the file (at most kMaxDdsFileSize bytes) and checks it: one log
    // line naming the first rule the file breaks, or true and silence.
    bool checkDds(const std::string& path);
    // The rules of checkDds on a file already read (read says how that went).
    bool checkDdsFile(const std::string& path, const FileRead& read, const std::vector<uint8_t>& file);
    // Reads an accepted file (the compile run hands its bytes to
    // addDdsBytes instead) into a new entry and logs "Compiled texture: ".
    bool addDds(const std::string& path);
    // The same for a DDS file already in memory (read on a worker thread, or
    // a picture made into DDS); path names it in the lines. The entry keeps
    // the file's buffer.
    bool addDdsBytes(const std::string& path, std::vector<uint8_t> file);
    // The entry itself, from a header's fields and the pixel data after it
    // (a picture's encoded levels come here without a DDS file around them).
    bool addTexture(const std::string& path, const DdsImage& image, std::vector<uint8_t> pixelData);
    // checkDds's second line after a refusal: what was found, when wanted.
    bool explainRefusals = false;
    void explain(const std::string& found) const;


    // Sorts the entries into block order and sets each record's offsets
    // (the image sizes summed in that order); the same again when repeated.
    void placeEntries();
    // Writes the pack to programFolder() + "textures.bin".
    bool save();
    // Sorts, places and compresses the entries and writes the file through a
    // temporary file, so a failed save leaves the old file as it was.
    bool save(const std::string& outputPath);
    // Places the entries and lays the file out in memory, the bytes save
    // writes; false (logged) when it cannot be built.
    bool buildFile(std::vector<uint8_t>& file);
    // Lays the file out in file order through append, as each block and the
    // blocks before it are compressed, then fills in the block index and
    // the root size through patch (offset, bytes). False (logged) when it
    // cannot be built or append or patch failed (they log their own fault).
    bool writePack(const std::function<bool(const uint8_t* bytes, size_t count)>& append,
                   const std::function<bool(size_t offset, const uint8_t* bytes, size_t count)>& patch);

    // The whole Compile command of the window.
    bool compileFolder();
    // compileTextureFolder (compile.h) into this pack: true when the run
    // came to its end (summary.completed).
    bool compileFolder(const CompileOptions& options, CompileSummary* summary = nullptr);

    void logLine(const LogLine& line) const;
    void logLine(LogSeverity severity, const std::string& text) const;
    // False (logged) when an entry's pixel data does not fit its block.
    bool checkSizes() const;
};
