// Any bytes as a DDS file in a texture folder: checked, read into a pack the
// way a compile run does it, and the pack saved. The header fields, the
// TextureInfo reader and the block written for the texture are checked on
// the way.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_io.h"
#include "file_ops.h"
#include "jdlz.h"
#include "fuzz_support.h"
#include "text.h"
#include "dds_reader.h"
#include "pack_reader.h"
#include "texture_pack.h"
#include "write_pack.h"

namespace {

const char* const kTarget = "dds_file";

bool acceptable(const uint8_t* data, size_t size) {
    if (size <= kDdsHeaderSize) return false;
    const uint32_t height = loadU32(data + 12), width = loadU32(data + 16), fourCC = loadU32(data + 84);
    if (loadU32(data) != kDdsMagic || (fourCC != kFourCcDxt1 && fourCC != kFourCcDxt5) || !isPowerOfTwo(height) ||
        !isPowerOfTwo(width) || height > kMaxTextureSide || width > kMaxTextureSide)
        return false;
    // The whole top image must follow the header: 4 x 4 blocks, at least one each way.
    const size_t blocks = (width < 4 ? 1 : width / 4) * (height < 4 ? 1 : height / 4);
    return size - kDdsHeaderSize >= blocks * (fourCC == kFourCcDxt1 ? 8 : 16);
}

// The pack's only block must decode to the file's pixel data followed by the
// entry's TextureInfo.
void checkSavedBlock(const std::string& packPath, const TexturePack& pack, const uint8_t* data, size_t size) {
    const Result<std::vector<uint8_t>> read = readWholeFile(packPath);
    fuzzCheck(read.ok(), kTarget, "saved pack cannot be read");
    const std::vector<uint8_t>& file = read.value;
    PackContents contents;
    PackFault fault;
    fuzzCheck(readTexturePack(file, contents, fault) && contents.records.size() == 1, kTarget,
              "one texture, not one block");
    const BlockRecord& record = contents.records[0];
    const size_t pixelBytes = size - kDdsHeaderSize;
    fuzzCheck(record.payloadLength == pixelBytes + kTextureInfoSize, kTarget, "payload length wrong");
    fuzzCheck(record.blockLength > kBlockHeaderSize && record.position <= file.size() &&
                  record.blockLength <= file.size() - record.position,
              kTarget, "block outside the file");

    const size_t streamLength = record.blockLength - kBlockHeaderSize;
    std::unique_ptr<uint8_t[]> stream(new uint8_t[streamLength]);
    std::memcpy(stream.get(), file.data() + record.position + kBlockHeaderSize, streamLength);
    std::unique_ptr<uint8_t[]> payload(new uint8_t[record.payloadLength]);
    fuzzCheck(
        JdlzCodec::decompress(stream.get(), streamLength, payload.get(), record.payloadLength) == record.payloadLength,
        kTarget, "block does not decode to its payload length");
    fuzzCheck(std::memcmp(payload.get(), data + kDdsHeaderSize, pixelBytes) == 0, kTarget, "pixel data changed");

    TextureInfo info;
    fuzzCheck(loadTextureInfo(payload.get() + pixelBytes, kTextureInfoSize, info), kTarget, "TextureInfo unreadable");
    uint8_t expected[kTextureInfoSize], found[kTextureInfoSize];
    storeTextureInfo(pack.entries[0].textureInfo, expected);
    storeTextureInfo(info, found);
    fuzzCheck(std::memcmp(expected, found, kTextureInfoSize) == 0, kTarget, "TextureInfo does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The last field read ends at 88; shorter input only has to be survived.
    const DdsImage image = parseDdsHeader(data, size);
    if (size >= 88)
        fuzzCheck(image.magic == loadU32(data) && image.height == loadU32(data + 12) &&
                      image.width == loadU32(data + 16) && image.fourCC == loadU32(data + 84),
                  kTarget, "header fields read from the wrong place");
    TextureInfo loose;
    fuzzCheck(loadTextureInfo(data, size, loose) == (size >= kTextureInfoSize), kTarget,
              "TextureInfo reader misjudged the size");

    const std::string path = writeScratchFile("fuzz_texture.dds", data, size);
    const Status checked = checkDds(path);
    const bool accepted = checked.ok();
    fuzzCheck(accepted == acceptable(data, size), kTarget, "checkDds verdict wrong");
    fuzzCheck(accepted || logLinesOf(checked.problem).size() == 1, kTarget,
              "checkDds said other than one line for a refusal");

    // addDds is reached only after checkDds in a compile run, but must be
    // safe on anything.
    TexturePack pack, unchecked;
    const bool added = addDds(unchecked, path, nullptr);
    fuzzCheck(added == (size > kDdsHeaderSize && loadU32(data) == kDdsMagic), kTarget, "addDds verdict wrong");
    if (!accepted) return 0;

    pack.entries = std::move(unchecked.entries);
    const std::string packPath = scratchFolder() + "textures.bin";
    fuzzCheck(savePack(pack, packPath, RunHooks()).ok(), kTarget, "pack of an accepted texture not saved");
    checkSavedBlock(packPath, pack, data, size);
    return 0;
}
