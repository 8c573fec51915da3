// texforge-cli as a user runs it: the built program in a folder of its own,
// its streams and exit codes, and the packs it writes read back.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pack_test_support.h"

#ifndef TEXFORGE_CLI
#error "TEXFORGE_CLI must name the built texforge-cli"
#endif

namespace texforge_test {

struct CliResult {
    int exitCode = -1;
    std::string out, err;
};

inline std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct CliTest : ::testing::Test {
    TempFolder work;     // the current folder of each run
    TempFolder capture;  // its stdout and stderr

    // args are passed to the shell as written: quote what needs it.
    CliResult run(const std::string& args) {
        const std::string out = capture.path + "stdout", err = capture.path + "stderr";
        const std::string command = "cd " + shellQuoted(work.path) + " && " VKR_TOOL_PREFIX +
                                    shellQuoted(TEXFORGE_CLI) + " " + args + " >" + shellQuoted(out) + " 2>" +
                                    shellQuoted(err) + " </dev/null";
        const int status = std::system(command.c_str());
        CliResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = textOf(readBytes(out));
        r.err = textOf(readBytes(err));
        return r;
    }

    void putTexture(const std::string& relativePath, uint32_t width = 8, uint32_t height = 8, uint32_t fourCC = kDxt1) {
        const std::string path = work.path + relativePath;
        makeFolder(std::filesystem::path(path).parent_path().string());
        writeBytes(path, ddsBytes(width, height, fourCC, std::max<size_t>(64, topImageBytes(width, height, fourCC))));
    }

    ParsedPack pack(const std::string& relativePath) { return parsePack(readBytes(work.path + relativePath)); }
};

}  // namespace texforge_test
