#include "texture_intake.h"

#include "picture_codec.h"
#include "platform.h"
#include "text.h"
#include "texture_pack.h"

bool EarlyBudget::claim(uint64_t bytes) {
    uint64_t left = left_.load();
    while (left >= bytes) {
        if (left_.compare_exchange_weak(left, left - bytes)) return true;
    }
    return false;
}

TextureIntake takeInTextureFile(const std::string& path, const PictureSettings& settings, EarlyBudget& budget) {
    TextureIntake intake;
    intake.isPicture = pictureKindOfName(fileNameOf(path)) != PictureKind::none;
    // Opening a FIFO would wait for a writer: only regular files are read.
    if (!isRegularFile(path)) {
        intake.notRegular = true;
        return intake;
    }
    if (intake.isPicture) {
        intake.picture = pictureIntakeFromFile(path, settings);
        intake.dds = std::move(intake.picture.dds);
    } else {
        intake.read = readWholeFile(path, intake.dds, kMaxDdsFileSize);
        if (!intake.read.ok()) return intake;
    }
    // Begun before the run has checked the file: a refused file only
    // wastes the work, and the checks need the whole folder in order.
    if (intake.dds.size() > kDdsHeaderSize && intake.dds.size() <= kMaxDdsFileSize) {
        const uint32_t pixelBytes = static_cast<uint32_t>(intake.dds.size() - kDdsHeaderSize);
        if (budget.claim(pixelBytes)) intake.early = beginBlock(intake.dds.data() + kDdsHeaderSize, pixelBytes);
    }
    return intake;
}
