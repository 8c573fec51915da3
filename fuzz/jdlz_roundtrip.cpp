// Any bytes through the compressor and back: the block must fit the promised
// worst case, describe itself truly and decode to the input byte for byte.
#include <cstring>
#include <limits>
#include <memory>

#include "byte_io.h"
#include "jdlz.h"
#include "fuzz_support.h"

namespace {

const char* const kTarget = "jdlz_roundtrip";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return 0;
    const size_t bound = JdlzCodec::maxCompressedSize(size);
    std::unique_ptr<uint8_t[]> block(new uint8_t[bound]);
    const size_t length = JdlzCodec::compress(data, static_cast<int32_t>(size), block.get());
    fuzzCheck(length >= JdlzCodec::kMinBlockSize && length <= bound, kTarget, "block length outside its bounds");
    fuzzCheck(JdlzCodec::declaredSize(block.get(), length) == size, kTarget, "header names another size");
    fuzzCheck(loadU32(block.get() + 12) == length, kTarget, "header names another compressed size");

    // Decoded into exactly the input's size, from exactly the block's length.
    std::unique_ptr<uint8_t[]> exactBlock(new uint8_t[length]);
    std::memcpy(exactBlock.get(), block.get(), length);
    std::unique_ptr<uint8_t[]> output(new uint8_t[size]);
    const JdlzCodec::DecodeResult result = JdlzCodec::decode(exactBlock.get(), length, output.get(), size);
    if (result.status != JdlzCodec::DecodeStatus::ok)
        fuzzFail(kTarget, std::string("own block refused: ") + JdlzCodec::statusText(result.status));
    fuzzCheck(result.produced == size, kTarget, "decoded length differs from the input");
    fuzzCheck(std::memcmp(output.get(), data, size) == 0, kTarget, "decoded bytes differ from the input");
    return 0;
}
