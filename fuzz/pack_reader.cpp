// Any bytes as a texture pack: read, every block decoded, verified. Whatever
// the reader accepts must lie inside the input, and a pack that verifies
// must be exactly what the writer makes of its own textures.
#include <cstring>
#include <string>
#include <vector>

#include "hash.h"
#include "fuzz_support.h"
#include "pack_reader.h"
#include "texture_pack.h"
#include "write_pack.h"

namespace {

const char* const kTarget = "pack_reader";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    PackContents contents;
    PackFault fault;
    const bool read = readTexturePack(file, contents, fault);
    fuzzCheck(read || !fault.what.empty(), kTarget, "a refusal without its reason");
    const Result<PackContents> again = readTexturePack(file);
    fuzzCheck(again.ok() == read &&
                  (read || (again.problem.code == ProblemCode::damaged && again.problem.text == fault.text())),
              kTarget, "the two entry points disagree");

    std::vector<PackTexture> textures;
    bool allDecoded = read;
    if (read) {
        fuzzCheck(!contents.records.empty() && contents.records.size() == contents.hashes.size(), kTarget,
                  "hash list and block index of different lengths");
        for (size_t i = 0; i < contents.records.size(); ++i) {
            const BlockRecord& r = contents.records[i];
            fuzzCheck(r.position >= contents.firstBlock && r.position <= size && r.blockLength <= size - r.position,
                      kTarget, "an accepted block outside the file");
            PackTexture texture;
            if (decodePackTexture(file, contents, i, texture, fault)) {
                fuzzCheck(texture.pixelData.size() + kTextureInfoSize == r.payloadLength, kTarget,
                          "decoded payload of another length than its record's");
                textures.push_back(std::move(texture));
            } else {
                fuzzCheck(!fault.what.empty(), kTarget, "a block refused without its reason");
                allDecoded = false;
            }
        }
    }

    const bool verified = verifyTexturePack(file, fault);
    if (!verified) return 0;
    fuzzCheck(read && allDecoded, kTarget, "verified a pack the reader refuses");

    // The writer, given the textures back in block order with the offsets
    // they carry, must make the very same bytes.
    TexturePack pack;
    for (PackTexture& t : textures) {
        TextureEntry e;
        e.pixelDataSize = static_cast<uint32_t>(t.pixelData.size());
        e.pixelData = std::move(t.pixelData);
        e.textureInfo = t.info;
        pack.entries.push_back(std::move(e));
    }
    const Result<std::vector<uint8_t>> rebuilt = packBytes(pack);
    fuzzCheck(rebuilt.ok(), kTarget, "the writer refuses a verified pack's textures");
    fuzzCheck(rebuilt.value == file, kTarget, "a verified pack differs from what the writer makes of it");
    return 0;
}
