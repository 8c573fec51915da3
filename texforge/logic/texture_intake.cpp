#include "texture_intake.h"

#include "picture_codec.h"
#include "platform.h"
#include "text.h"
#include "texture_pack_format.h"

TextureIntake takeInTextureFile(const std::string& path, const PictureSettings& settings) {
    TextureIntake intake;
    intake.isPicture = pictureKindOfName(fileNameOf(path)) != PictureKind::none;
    // Opening a FIFO would wait for a writer: only regular files are read.
    if (!isRegularFile(path)) {
        intake.notRegular = true;
        return intake;
    }
    if (intake.isPicture) {
        intake.picture = pictureIntakeFromFile(path, settings);
    } else {
        intake.dds = readWholeFile(path, kMaxDdsFileSize);
    }
    return intake;
}
