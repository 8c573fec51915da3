// Any bytes as the files the deeper package check reads: a texture pack
// (textures.bin) and a preview picture (view.bmp). Neither probe may read
// outside the bytes; what they accept must be what they describe.
#include <string>

#include "preview_bitmap.h"
#include "texture_pack_probe.h"
#include "fuzz_support.h"

namespace {
const char* const kTarget = "package_files";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TexturePackProbe pack;
    std::string problem;
    if (probeTexturePack(data, size, pack, problem))
        fuzzCheck(pack.textureCount > 0 && problem.empty(), kTarget, "accepted pack without textures");
    else
        fuzzCheck(!problem.empty(), kTarget, "refused pack without a reason");

    PreviewBitmap bitmap;
    if (probePreviewBitmap(data, size, bitmap, problem))
        fuzzCheck(bitmap.width > 0 && bitmap.height > 0 && bitmap.bitsPerPixel > 0, kTarget,
                  "accepted picture without size");
    else
        fuzzCheck(!problem.empty(), kTarget, "refused picture without a reason");
    return 0;
}
