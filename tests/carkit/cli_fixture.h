// carkit-cli as a user runs it: a copy of the program in the fixture's
// program folder, so its setup_log.txt lands there too.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "carkit_fixture.h"

namespace carkit_test {

struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

class CarkitCli : public CarkitFixture {
protected:
    void SetUp() override {
        CarkitFixture::SetUp();
        std::filesystem::copy_file(CARKIT_CLI, programDir + "carkit-cli");
        // The deeper check wants a real texture pack and picture.
        useExampleFile("textures.bin");
        useExampleFile("view.bmp");
    }

    // The example package's file in place of the fixture's stand-in.
    void useExampleFile(const std::string& name) {
        writeBytes(modDir + name, readBytes(std::string(VKR_SOURCE_DIR) + "/examples/mod/" + name));
    }

    // Runs a shell command line with the program folder as current folder.
    CliRun runCommand(const std::string& commandLine) {
        const std::string command =
            "cd '" + programDir + "' && " + commandLine + " >'" + root + "out.txt' 2>'" + root + "err.txt' </dev/null";
        const int status = std::system(command.c_str());
        CliRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(root + "out.txt"), readText(root + "err.txt")};
        std::filesystem::remove(root + "out.txt");
        std::filesystem::remove(root + "err.txt");
        return r;
    }
    CliRun run(const std::string& arguments) { return runCommand(VKR_TOOL_PREFIX "./carkit-cli " + arguments); }

    // A texture pack that texforge-cli compiles from example DDS files, each
    // (example file, name in the folder); the folder is root + name + "-dds/".
    std::vector<uint8_t> compilePack(const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string examples = std::string(VKR_SOURCE_DIR) + "/examples/textures/";
        const std::string dir = root + name + "-dds/";
        std::filesystem::create_directories(dir);
        for (const auto& f : files) std::filesystem::copy_file(examples + f.first, dir + f.second);
        const CliRun compiled = runCommand(std::string(VKR_TOOL_PREFIX "'") + TEXFORGE_CLI + "' compile '" + dir +
                                           "' -o '" + root + name + ".bin' -q");
        EXPECT_EQ(compiled.exitCode, 0) << compiled.err;
        return readBytes(root + name + ".bin");
    }
};

}  // namespace carkit_test
