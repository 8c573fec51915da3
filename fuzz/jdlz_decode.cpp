// Any bytes as a JDLZ block. The decoder must stay inside the block and the
// output whatever the header claims, its two entry points must agree, and
// so must every path it can decode on.
#include <cstring>
#include <memory>

#include "byte_io.h"
#include "jdlz.h"
#include "fuzz_support.h"

namespace {

const char* const kTarget = "jdlz_decode";
// Declared sizes up to this are decoded into exactly that much; larger ones
// into kSmallOutput bytes, which must be refused.
constexpr uint32_t kMaxOutput = 1u << 20;
constexpr uint32_t kSmallOutput = 4096;
constexpr uint8_t kUntouched = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t declared = JdlzCodec::declaredSize(data, size);
    // Exactly the capacity, on the heap: ASan sees a write one past it.
    const size_t capacity = declared <= kMaxOutput ? declared : kSmallOutput;
    std::unique_ptr<uint8_t[]> output(new uint8_t[capacity]);
    std::memset(output.get(), kUntouched, capacity);

    const JdlzCodec::DecodeResult result = JdlzCodec::decode(data, size, output.get(), capacity);
    const bool headerOk =
        size >= JdlzCodec::kHeaderSize && loadU32(data) == JdlzCodec::kMagic && data[4] == JdlzCodec::kVersion;
    fuzzCheck(headerOk || result.status == JdlzCodec::DecodeStatus::notJdlz, kTarget, "bad header accepted");
    fuzzCheck(result.declaredSize == declared, kTarget, "declaredSize differs from the header");
    fuzzCheck(result.produced <= declared && result.produced <= capacity, kTarget, "produced more than allowed");
    if (declared > capacity)
        fuzzCheck(result.status != JdlzCodec::DecodeStatus::ok, kTarget, "declared size above capacity accepted");
    // Bytes past what the stream wrote are left alone, also when it failed.
    for (size_t i = result.produced; i < capacity; ++i)
        if (output[i] != kUntouched) fuzzFail(kTarget, "decode wrote past the bytes it reports");
    fuzzCheck(JdlzCodec::statusText(result.status) != nullptr, kTarget, "status without text");

    // Every path of the decoder this machine runs gives the same result and
    // the same bytes in the whole buffer as the exact loop.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[capacity]);
    std::memset(exact.get(), kUntouched, capacity);
    const JdlzCodec::DecodeResult exactResult =
        JdlzCodec::decodeOnPath(data, size, exact.get(), capacity, JdlzCodec::DecodePath::exact);
    for (const JdlzCodec::DecodePath path : {JdlzCodec::DecodePath::automatic, JdlzCodec::DecodePath::portable,
                                             JdlzCodec::DecodePath::sse2, JdlzCodec::DecodePath::ssse3}) {
        if (!JdlzCodec::decodePathAvailable(path)) continue;
        std::unique_ptr<uint8_t[]> fast(new uint8_t[capacity]);
        std::memset(fast.get(), kUntouched, capacity);
        const JdlzCodec::DecodeResult fastResult = JdlzCodec::decodeOnPath(data, size, fast.get(), capacity, path);
        fuzzCheck(fastResult.status == exactResult.status && fastResult.declaredSize == exactResult.declaredSize &&
                      fastResult.produced == exactResult.produced,
                  kTarget, "a decoder path reports otherwise than the exact loop");
        fuzzCheck(std::memcmp(fast.get(), exact.get(), capacity) == 0, kTarget,
                  "a decoder path wrote other bytes than the exact loop");
    }

    std::unique_ptr<uint8_t[]> again(new uint8_t[capacity]);
    const uint32_t returned = JdlzCodec::decompress(data, size, again.get(), capacity);
    const uint32_t expected = result.status == JdlzCodec::DecodeStatus::ok ? result.declaredSize : 0;
    fuzzCheck(returned == expected, kTarget, "decompress disagrees with decode");
    if (returned != 0)
        fuzzCheck(std::memcmp(output.get(), again.get(), result.produced) == 0, kTarget,
                  "decompress wrote other bytes than decode");

    // A block cut short before its compressed size is refused, never read past.
    if (headerOk && size > JdlzCodec::kHeaderSize) {
        const size_t shorter = size - 1;
        const uint32_t compressedSize = loadU32(data + 12);
        std::unique_ptr<uint8_t[]> cut(new uint8_t[shorter]);
        std::memcpy(cut.get(), data, shorter);
        const JdlzCodec::DecodeResult cutResult = JdlzCodec::decode(cut.get(), shorter, output.get(), capacity);
        if (compressedSize > shorter)
            fuzzCheck(cutResult.status == JdlzCodec::DecodeStatus::badCompressedSize, kTarget,
                      "block shorter than its compressed size not refused");
    }
    return 0;
}
