// Any bytes as the files the deeper package check reads: a texture pack
// (textures.bin, through the shared pack verifier) and a preview picture
// (view.bmp). Neither reader may read outside the bytes; what they accept
// must be what they describe, and a refusal must name the place.
#include <string>
#include <vector>

#include "pack_reader.h"
#include "preview_bitmap.h"
#include "fuzz_support.h"

namespace {
const char* const kTarget = "package_files";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the bytes given, so the sanitizers see any read past them.
    const std::vector<uint8_t> file(data, data + size);
    PackFault fault;
    if (verifyTexturePack(file, fault)) {
        PackContents contents;
        fuzzCheck(readTexturePack(file, contents, fault) && !contents.records.empty(), kTarget,
                  "verified pack without textures");
    } else {
        fuzzCheck(!fault.where.empty() && !fault.what.empty() && fault.offset <= size, kTarget,
                  "refused pack without naming the place");
    }

    const Result<PreviewBitmap> bitmap = probePreviewBitmap(data, size);
    if (bitmap)
        fuzzCheck(bitmap.value.width > 0 && bitmap.value.height > 0 && bitmap.value.bits_per_pixel > 0, kTarget,
                  "accepted picture without size");
    else
        fuzzCheck(!bitmap.problem.text.empty(), kTarget, "refused picture without a reason");
    return 0;
}
