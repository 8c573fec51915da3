// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_files.h"
#include "platform.h"

#ifdef _WIN32
#include <process.h>

#include <atomic>

#include "planted_files.h"
#endif

struct TempFolder {
    std::string path;  // ends in a separator

    TempFolder() {
#ifdef _WIN32
        // No mkdtemp: the process and a counter make the name unique, and
        // create_directory refuses a name that is taken.
        static std::atomic<unsigned> made{0};
        for (;;) {
            const std::string name = (std::filesystem::temp_directory_path() /
                                      ("vkr_test_" + std::to_string(_getpid()) + "_" + std::to_string(made++)))
                                         .string();
            if (std::filesystem::create_directory(name)) {
                path = name + kPathSeparator;
                break;
            }
        }
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "vkr_test_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder: " + pattern);
        path = pattern + kPathSeparator;
#endif
    }
    ~TempFolder() {
#ifdef _WIN32
        // Under Wine the tests plant Unix links, which Windows' removal would
        // follow into the folders they lead to: removed from the Linux side.
        if (planted::underWine()) {
            const std::string folder = path.substr(0, path.size() - 1);
            if (planted::runUnix("rm -rf '" + planted::unixName(folder) + "'", folder + ".removed")) return;
        }
#endif
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return path + name; }

    std::string write(const std::string& name, const std::string& content) const {
        writeText(path + name, content);
        return path + name;
    }
    std::string makeFolder(const std::string& name) const {
        std::filesystem::create_directories(path + name);
        return path + name;
    }
    // The names directly in the folder, sorted: shows a stray temporary file.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

