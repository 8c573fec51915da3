// texforge-cli list, verify and extract: packs read through the pack
// reader, every block decoded on every core.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dds_writer.h"
#include "file_ops.h"
#include "hash.h"
#include "json_writer.h"
#include "pack_threads.h"
#include "platform.h"
#include "text.h"
#include "texforge_cli.h"

namespace {

// Every position in a pack is a u32 and its root chunk's size too.
constexpr uint64_t kMaxPackFileSize = uint64_t{0xFFFFFFFFu} + 8;

// The whole pack in memory; false with the error printed. A FIFO or a
// device never ends, so only a regular file is read.
bool readPackFile(const std::string& path, std::vector<uint8_t>& file) {
    Result<std::vector<uint8_t>> read = readWholeFile(path, kMaxPackFileSize);
    if (read) {
        file = std::move(read.value);
        return true;
    }
    std::fprintf(stderr, "ERROR: %s\n", fileReadProblem(read.problem, printableText(path), kMaxPackFileSize).c_str());
    return false;
}

// A fault may quote a texture's name from the pack.
void printFault(const PackFault& fault, const std::string& path) {
    std::fprintf(stderr, "ERROR: %s: %s\n", printableText(fault.text()).c_str(), printableText(path).c_str());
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

// A texture name that can be a file name on Windows and POSIX alike.
bool usableAsFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || std::string("/\\:*?\"<>|").find(c) != std::string::npos)
            return false;
    return true;
}

// Writes one texture as folder + name + ".dds" (or ".png"); false with the
// error printed.
bool extractTexture(const PackTexture& texture, uint32_t nameHash, const std::string& folder, const CliArgs& args,
                    std::vector<std::string>& taken) {
    const std::string name = storedName(texture.info);
    const std::string target = folder + name + (args.has("--png") ? ".png" : ".dds");
    const std::string shownTarget = printableText(target);
    if (!usableAsFileName(name)) {
        std::fprintf(stderr, "ERROR: Texture name cannot be a file name: %s\n", printableText(name).c_str());
        return false;
    }
    const std::string key = toUpperAscii(name);
    if (std::find(taken.begin(), taken.end(), key) != taken.end()) {
        std::fprintf(stderr, "ERROR: Two textures of this name in the pack, the first one kept: %s\n",
                     shownTarget.c_str());
        return false;
    }
    taken.push_back(key);
    if (pathExists(target) && !args.has("--overwrite")) {
        std::fprintf(stderr, "ERROR: File exists, kept (use -y to replace it): %s\n", shownTarget.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    if (args.has("--png")) {
        Result<std::vector<uint8_t>> png = pngOfTopImage(texture.info.fourCC, texture.info.width, texture.info.height,
                                                         texture.pixelData.data(), texture.pixelData.size());
        if (!png) {
            std::fprintf(stderr, "ERROR: Texture cannot be made a picture (%s): %s\n", png.problem.text.c_str(),
                         shownTarget.c_str());
            return false;
        }
        bytes = std::move(png.value);
    } else {
        bytes = ddsFileOf(texture.info, texture.pixelData);
    }
    const Status written = writeFileReplacing(target, bytes.data(), bytes.size());
    const std::string& error = written.problem.text;
    if (!written) {
        std::fprintf(stderr, "ERROR: Failed to write file (%s): %s\n", error.c_str(), shownTarget.c_str());
        return false;
    }
    // A name cut to 46 characters no longer gives the hash the game looks for.
    if (StrHash33(name.c_str()) != nameHash && !args.has("--png"))
        std::fprintf(stderr,
                     "WARNING: The name does not give the texture's hash %s (cut to 46 characters?), so "
                     "compiling this file stores another hash: %s\n",
                     hexText(nameHash).c_str(), shownTarget.c_str());
    printLine({Severity::note, "Extracted texture: " + shownTarget}, args.has("--quiet"));
    return true;
}

}  // namespace

int listCommand(const CliArgs& args) {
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
    if (!decodePackTexturesThreaded(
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
    if (!sound)
        std::fprintf(stderr, "WARNING: Pack does not verify: %s: %s\n", printableText(unsound.text()).c_str(),
                     printableText(path).c_str());

    uint64_t pixelTotal = 0, payloadTotal = 0, blockTotal = 0;
    for (size_t i = 0; i < textures.size(); ++i) {
        pixelTotal += textures[i].pixelBytes;
        payloadTotal += contents.records[i].payloadLength;
        blockTotal += contents.records[i].blockLength;
    }

    if (args.has("--json")) {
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
    std::printf("%-*s  %-10s  %-6s  %-9s  %11s  %10s  %10s  %6s\n", w, "NAME", "HASH", "FORMAT", "SIZE", "PIXEL BYTES",
                "BLOCK AT", "LENGTH", "RATIO");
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
    // A ratio over 100% looks like a fault and is none: data that does not
    // compress is stored as it is, with JDLZ's few bytes of headers on top.
    std::printf(
        "RATIO: block length against payload (pixel data and 148-byte TextureInfo); over 100%% the block "
        "is stored larger than its data, JDLZ's worst case\n");
    return kExitOk;
}

// ---- verify -----------------------------------------------------------------------

int verifyCommand(const CliArgs& args) {
    int status = kExitOk;
    for (const std::string& path : args.operands) {
        std::vector<uint8_t> file;
        if (!readPackFile(path, file)) {
            status = kExitFailed;
            continue;
        }
        PackFault fault;
        if (!verifyTexturePackThreaded(file, fault)) {
            printFault(fault, path);
            status = kExitFailed;
            continue;
        }
        PackContents contents;
        readTexturePack(file, contents, fault);
        if (!args.has("--quiet"))
            std::printf("Sound: %zu texture%s, %zu bytes: %s\n", contents.records.size(),
                        contents.records.size() == 1 ? "" : "s", file.size(), printableText(path).c_str());
    }
    return status;
}

int extractCommand(const CliArgs& args) {
    const std::string& path = args.operands[0];
    std::vector<uint8_t> file;
    PackContents contents;
    if (!readPackIndex(path, file, contents)) return kExitFailed;

    std::string folder;
    if (!outputFolder(args.value("--output"), folder)) return kExitFailed;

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
    if (!decodePackTexturesThreaded(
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
                         printableText(path).c_str());
            status = kExitFailed;
        }
    if (failed) status = kExitFailed;
    if (!args.has("--quiet"))
        std::printf("Summary: %zu extracted, %zu failed, to %s\n", extracted, failed,
                    folder.empty() ? "the current folder" : printableText(folder).c_str());
    return status;
}
