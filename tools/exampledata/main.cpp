// make-example-textures FOLDER: writes the example DDS textures into FOLDER
// (examples/textures in the repository).
#include <cstdio>
#include <string>

#include "file_ops.h"
#include "platform.h"
#include "example_textures.h"

int main(int argc, char** argv) {
    const char usage[] = "Usage: make-example-textures FOLDER\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    // A leading '-' is taken for a mistyped option, so that no folder of that name is written to.
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    std::string folder = argv[1];
    // Both '/' and the platform's own separator count as an ending, so neither gets a second one.
    if (folder.back() != kPathSeparator && folder.back() != '/') folder += kPathSeparator;
    int result = 0;
    // Writes the examples marked as not accepted too; the flag is not consulted here.
    for (const ExampleFile& file : exampleTextures()) {
        const Status written = writeFileReplacing(folder + file.name, file.bytes.data(), file.bytes.size());
        const std::string& error = written.problem.text;
        if (written) {
            std::printf("%s%s\n", folder.c_str(), file.name.c_str());
        } else {
            std::fprintf(stderr, "ERROR: Failed to write file: %s%s (%s)\n", folder.c_str(), file.name.c_str(),
                         error.c_str());
            // The loop goes on after a failure, so one bad file does not hold back the others, but
            // the exit status still reports it.
            result = 1;
        }
    }
    return result;
}
