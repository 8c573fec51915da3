/*
 * Compares the texture names of a mod's pack with those of the stock car and words the differences
 * as findings. textureCoverageFindings picks the stock file, reads both packs whole and passes
 * them to compareTextureNames, which runs namesNotIn once in each direction. Matching is by hash
 * alone; names are decoded only for the message. A failure to read or parse either pack becomes a
 * single error finding.
 */
#include "texture_coverage.h"

#include <algorithm>
#include <cstdio>

#include "file_ops.h"
#include "game_paths.h"
#include "pack_reader.h"
#include "text.h"

namespace {

// The largest car file carkit reads whole.
constexpr uint64_t kMaxPackSize = uint64_t(1) << 30;

// The text is 10 characters and a terminator, so 16 bytes are enough for any hash.
std::string hashText(uint32_t hash) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", hash);
    return text;
}

// The names of the blocks whose hashes `other` lacks.
std::vector<std::string> namesNotIn(const std::vector<uint8_t>& file, const PackContents& pack,
                                    const PackContents& other) {
    // The binary search needs other.hashes in ascending order, which compareTextureNames sees to
    // before it calls; unsorted, hashes that are present could be reported as absent.
    std::vector<std::string> names;
    for (size_t i = 0; i < pack.records.size(); ++i) {
        const uint32_t hash = pack.records[i].nameHash;
        if (std::binary_search(other.hashes.begin(), other.hashes.end(), hash)) continue;
        PackTexture texture;
        PackFault fault;
        // Only blocks the other pack lacks get this far, so matching textures cost no decoding. A
        // failed decode and an empty stored name both fall back to the hash, so a difference is
        // never dropped from the list.
        const std::string name = decodePackTexture(file, pack, i, texture, fault) ? storedName(texture.info) : "";
        names.push_back(name.empty() ? hashText(hash) : name);
    }
    // Sorting makes the message independent of the order of the blocks in the pack.
    std::sort(names.begin(), names.end());
    return names;
}

// The names as the message shows them: a name stored in a pack may hold any
// byte, so a control character in one is shown as \xHH.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + printableText(name);
    return text;
}

std::string count(size_t n) { return std::to_string(n) + (n == 1 ? " texture" : " textures"); }

}  // namespace

Result<TextureCoverage> compareTextureNames(const std::vector<uint8_t>& modPack,
                                            const std::vector<uint8_t>& stockPack) {
    TextureCoverage out;
    Result<PackContents> readMod = readTexturePack(modPack);
    if (!readMod) return Problem{Severity::error, ProblemCode::damaged, "the mod's pack: " + readMod.problem.text, ""};
    Result<PackContents> readStock = readTexturePack(stockPack);
    if (!readStock)
        return Problem{Severity::error, ProblemCode::damaged, "the stock car's pack: " + readStock.problem.text, ""};
    PackContents& mod = readMod.value;
    PackContents& stock = readStock.value;
    // The hash lists are searched; a pack that kept them unsorted still compares.
    std::sort(mod.hashes.begin(), mod.hashes.end());
    // Sorting loosens the link between a hash's place in this list and its record. That does no
    // harm to the comparison, as namesNotIn takes each hash it looks up from the record itself.
    std::sort(stock.hashes.begin(), stock.hashes.end());
    // The first pack is the one whose names are listed. With stock textures A and B and mod
    // textures B and C, missing gets A and unused gets C.
    out.missing = namesNotIn(stockPack, stock, mod);
    out.unused = namesNotIn(modPack, mod, stock);
    return out;
}

std::string stockTexturePack(const std::string& gameFolder, const std::string& carId) {
    const GamePaths game(gameFolder, carId);
    // Only a regular file counts as the backup; when that name is absent or is some other kind of
    // thing, the game's own file is used.
    return nameKind(game.textures_backup) == NameKind::regularFile ? game.textures_backup : game.textures;
}

std::vector<Problem> textureCoverageFindings(const std::string& modPack, const std::string& gameFolder,
                                             const std::string& carId, bool* compared) {
    // Cleared first, so that each early return below reports that no comparison took place.
    if (compared) *compared = false;
    const std::string stockPath = stockTexturePack(gameFolder, carId);
    const Result<std::vector<uint8_t>> readMod = readWholeFile(modPack, kMaxPackSize);
    if (!readMod)
        return {
            {Severity::error, ProblemCode::cannotRead,
             "Textures not compared with the stock car's: " + fileReadProblem(readMod.problem, modPack, kMaxPackSize),
             modPack}};
    const Result<std::vector<uint8_t>> readStock = readWholeFile(stockPath, kMaxPackSize);
    // The problem's path stays the mod's pack although the stock file failed; the stock path
    // appears in the text.
    if (!readStock)
        return {{Severity::error, ProblemCode::cannotRead,
                 "Textures not compared with the stock car's: " +
                     fileReadProblem(readStock.problem, stockPath, kMaxPackSize),
                 modPack}};
    const std::vector<uint8_t>& mod = readMod.value;
    const std::vector<uint8_t>& stock = readStock.value;
    const Result<TextureCoverage> comparison = compareTextureNames(mod, stock);
    if (!comparison)
        return {{Severity::error, ProblemCode::damaged,
                 "Textures not compared with the stock car's (" + stockPath + "): " + comparison.problem.text,
                 modPack}};
    const TextureCoverage& coverage = comparison.value;
    // Set only once both packs have been parsed, so an empty result together with true means the
    // names match.
    if (compared) *compared = true;
    std::vector<Problem> findings;
    // All missing names share one finding and all unused names another, so a finished comparison
    // yields at most two.
    if (!coverage.missing.empty())
        findings.push_back({Severity::error, ProblemCode::refused,
                            "Missing " + count(coverage.missing.size()) + " of the stock car (" + stockPath +
                                "): " + joined(coverage.missing) +
                                "; the game shows those parts without a texture. Name the pictures as the stock "
                                "car's textures (texforge-cli extract lists them)",
                            modPack});
    if (!coverage.unused.empty())
        findings.push_back({Severity::warning, ProblemCode::unsupported,
                            count(coverage.unused.size()) +
                                " the stock car does not have, never shown by the "
                                "game: " +
                                joined(coverage.unused),
                            modPack});
    return findings;
}
