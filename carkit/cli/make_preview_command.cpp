// carkit-cli make-preview: a picture fitted into the view.bmp carkit's window
// shows.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_common.h"
#include "file_ops.h"
#include "platform.h"
#include "preview_bitmap.h"
#include "preview_maker.h"
#include "text.h"

// The picture fitted into the window's picture area as the view.bmp it
// paints; the package's view.bmp unless -o names another file.
int runMakePreview(const CliArgs& args) {
    const std::string source = args.operands[0];
    constexpr uint64_t kMaxPictureFile = uint64_t(1) << 28;
    const Result<std::vector<uint8_t>> read = readWholeFile(source, kMaxPictureFile);
    if (!read) return failure(fileReadProblem(read.problem, printableText(source), kMaxPictureFile));
    const std::vector<uint8_t>& bytes = read.value;
    const PreviewFromPicture made = previewFromPicture(fileNameOf(source), bytes.data(), bytes.size());
    if (!made.made) return failure(made.refusal);
    const std::string path = args.value("--output", folderArgument(modFolderOf(args)) + "view.bmp");
    if (pathExists(path) && !args.has("--yes"))
        return failure("file exists (add -y to replace it): " + printableText(path));

    const std::vector<uint8_t> file = previewBmpFile(made.preview);
    if (const Status written = writeFileReplacing(path, file.data(), file.size()); !written)
        return failure("Failed to write file: " + printableText(path) + " (" + written.problem.text + ")");
    std::printf("Wrote %s: %d x %d, 24 bits per pixel, from %s (%u x %u)\n", printableText(path).c_str(),
                static_cast<int>(kPreviewAreaWidth), static_cast<int>(kPreviewAreaHeight),
                printableText(source).c_str(), made.width, made.height);
    return 0;
}
