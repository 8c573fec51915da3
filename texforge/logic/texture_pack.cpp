/*
 * Admits textures to the pack being built and words the log lines for them. admit makes a complete
 * entry from the path and the DDS header, compares it with every entry already held and appends it
 * only after the last check, so a refusal leaves the pack unchanged.
 */
#include "texture_pack.h"

#include <cstring>
#include <utility>

#include "hash.h"
#include "platform.h"
#include "text.h"

Status TexturePack::admit(const std::string& path, const DdsImage& image, std::vector<uint8_t> pixelData) {
    TextureEntry entry;
    entry.fileName = fileNameOf(path);
    const TextureInfo& info = entry.textureInfo = textureInfoFor(textureNameOf(path), image);
    for (const TextureEntry& earlier : entries) {
        std::string clash;
        if (earlier.textureInfo.nameHash == info.nameHash)
            clash = "Texture name hash " + hexText(info.nameHash) + " already taken by ";
        else if (std::memcmp(earlier.textureInfo.name, info.name, sizeof info.name) == 0)
            clash = "Texture name cut to 46 characters already taken by ";
        if (!clash.empty())
            return Problem{Severity::error, ProblemCode::refused,
                           clash + printableText(earlier.fileName) + ": " + printableText(entry.fileName), path};
    }
    entry.pixelData = std::move(pixelData);
    // Read from the entry, since the argument has just been moved from. A size past 32 bits would
    // be cut here; checkSizes in write_pack.cpp compares both sizes and refuses such an entry
    // before the output is created.
    entry.pixelDataSize = static_cast<uint32_t>(entry.pixelData.size());
    entries.push_back(std::move(entry));
    return {};
}

std::vector<LogLine> admittedLines(const TextureEntry& entry) {
    const std::string name = textureNameOf(entry.fileName);
    std::vector<LogLine> lines;
    if (name.size() > kTextureNameMax)
        lines.push_back({Severity::warning, "Texture name longer than 46 characters, stored cut to " +
                                                printableText(entry.textureInfo.name) + ": " +
                                                printableText(entry.fileName)});
    lines.push_back({Severity::note, "Compiled texture: " + printableText(name)});
    return lines;
}
