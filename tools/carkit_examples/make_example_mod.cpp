// make-example-mod FOLDER [--textures PACK]: writes the example car mod
// package into FOLDER (examples/mod in the repository). PACK, a texture pack
// made by texforge-cli, becomes its textures.bin; without it a placeholder
// is written.
#include <cstdio>
#include <string>
#include <vector>

#include "example_mod.h"
#include "file_ops.h"
#include "platform.h"
#include "text.h"

namespace {

// Asked for, the usage is the answer (stdout, exit 0); after a wrong call it
// is the error (stderr, exit 2).
int usage(bool asked = false) {
    std::fputs("Usage: make-example-mod FOLDER [--textures PACK]\n", asked ? stdout : stderr);
    return asked ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder, texturesPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--textures" && i + 1 < argc)
            texturesPath = argv[++i];
        else if (arg == "--help" || arg == "-h")
            return usage(true);
        else if (!arg.empty() && arg[0] != '-' && folder.empty())
            folder = arg;
        else
            return usage();
    }
    if (folder.empty()) return usage();
    if (folder.back() != kPathSeparator && folder.back() != '/') folder += kPathSeparator;
    if (!isDirectory(folder)) {
        std::fprintf(stderr, "ERROR: Folder not found: %s\n", printableText(folder).c_str());
        return 1;
    }

    std::vector<uint8_t> pack;
    if (!texturesPath.empty()) {
        Result<std::vector<uint8_t>> read = readWholeFile(texturesPath);
        if (!read) {
            std::fprintf(stderr, "ERROR: Failed to read file: %s\n", printableText(texturesPath).c_str());
            return 1;
        }
        pack = std::move(read.value);
    }

    int result = 0;
    for (const ExampleModFile& file : exampleModFiles(pack)) {
        if (file.bytes.empty()) {
            std::fprintf(stderr, "ERROR: Failed to make %s\n", file.name.c_str());
            result = 1;
        } else if (const Status written =
                       writeFileReplacing(folder + file.name, file.bytes.data(), file.bytes.size())) {
            std::printf("%s\n", printableText(folder + file.name).c_str());
        } else {
            std::fprintf(stderr, "ERROR: Failed to write file: %s (%s)\n", printableText(folder + file.name).c_str(),
                         written.problem.text.c_str());
            result = 1;
        }
    }
    if (pack.empty()) std::printf("textures.bin is a placeholder; pass --textures with a texforge-cli pack\n");
    return result;
}
