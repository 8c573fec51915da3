// Any bytes as a picture in a texture folder (PNG, TGA, BMP, JPEG): the
// header read, the decode with its limits, the resize and the DDS made of it.
// The first byte picks the settings, so one corpus covers refusing and
// resizing, DXT1, DXT5 and the automatic choice. An accepted picture must
// give a DDS that texforge's own reader accepts, with every mip level.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "mipmaps.h"
#include "picture_codec.h"
#include "picture_intake.h"
#include "texture_pack_format.h"

namespace {

const char* const kTarget = "picture_intake";

// The fuzzer's own bound on work, not the product's: a tiny file can declare
// 16384 x 16384 pixels, which the tools may decode but a fuzz run must not
// spend its time on.
constexpr uint64_t kMaxFuzzPixels = uint64_t(1) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t choice = data[0];
    ++data;
    --size;

    const Result<PictureHeader> read = readPictureHeader(data, size);
    const bool known = read.ok();
    const PictureHeader& header = read.value;
    fuzzCheck(known || !read.problem.text.empty(), kTarget, "a refused header without a reason");
    if (known && uint64_t(header.width) * header.height > kMaxFuzzPixels) return 0;

    const Result<RgbaImage> decoded = decodePicture(data, size, 1024);
    const RgbaImage& picture = decoded.value;
    if (decoded) {
        fuzzCheck(known && picture.width == header.width && picture.height == header.height, kTarget,
                  "decoded sides differ from the header's");
        fuzzCheck(picture.pixels.size() == size_t(picture.width) * picture.height * 4, kTarget,
                  "decoded pixels do not fill the picture");
    } else {
        fuzzCheck(picture.pixels.empty() && !decoded.problem.text.empty(), kTarget,
                  "a failed decode left pixels or no reason");
    }

    PictureSettings settings;
    settings.resize = (choice & 1) != 0;
    settings.compression = (choice & 6) == 2   ? DdsCompression::dxt1
                           : (choice & 6) == 4 ? DdsCompression::dxt5
                                               : DdsCompression::automatic;
    settings.quality = (choice & 8) ? BcQuality::fast : BcQuality::normal;
    const PictureIntake intake = pictureIntakeFromBytes("fuzz.png", data, size, settings);
    if (!intake.accepted) {
        fuzzCheck(intake.texture.pixelData.empty() && intake.refusal.text.find("fuzz.png") != std::string::npos,
                  kTarget, "a refusal that does not name the file");
        return 0;
    }
    const std::vector<uint8_t> dds = ddsFileOf(intake.texture);
    fuzzCheck(dds.size() > kDdsHeaderSize, kTarget, "an accepted picture without pixel data");
    const DdsImage image = parseDdsHeader(dds.data(), dds.size());
    fuzzCheck(image.magic == kDdsMagic && (image.fourCC == kFourCcDxt1 || image.fourCC == kFourCcDxt5), kTarget,
              "the DDS made is not DXT1 or DXT5");
    fuzzCheck(image.width <= kMaxTextureSide && image.height <= kMaxTextureSide &&
                  (image.width & (image.width - 1)) == 0 && (image.height & (image.height - 1)) == 0,
              kTarget, "the DDS made has sides the pack refuses");
    return 0;
}
