#include "carkit/logic/file_bytes.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "common/text.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

FileBytesStatus examineFile(const std::string& path, uint64_t maxSize, uint64_t& size) {
    size = 0;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return FileBytesStatus::missing;
    if (error) return FileBytesStatus::readFailed;
    if (status.type() != std::filesystem::file_type::regular) return FileBytesStatus::notAFile;
    const uintmax_t found = std::filesystem::file_size(path, error);
    if (error) return FileBytesStatus::readFailed;
    size = found;
    return found > maxSize ? FileBytesStatus::tooLarge : FileBytesStatus::ok;
}

FileBytesStatus readFileBytes(const std::string& path, uint64_t maxSize, std::vector<uint8_t>& bytes) {
    bytes.clear();
    uint64_t size = 0;
    const FileBytesStatus status = examineFile(path, maxSize, size);
    if (status != FileBytesStatus::ok) return status;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return FileBytesStatus::readFailed;
    // One byte more than the size found: a file that grew meanwhile is seen.
    bytes.resize(static_cast<size_t>(size) + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
    if (std::ferror(f.get())) {
        bytes.clear();
        return FileBytesStatus::readFailed;
    }
    bytes.resize(got);
    if (got > maxSize) {
        bytes.clear();
        return FileBytesStatus::tooLarge;
    }
    return FileBytesStatus::ok;
}

std::string fileBytesProblem(FileBytesStatus status, const std::string& path, uint64_t maxSize) {
    switch (status) {
        case FileBytesStatus::ok:
            return std::string();
        case FileBytesStatus::missing:
            return "File not found: " + path;
        case FileBytesStatus::notAFile:
            return "Not a regular file: " + path;
        case FileBytesStatus::tooLarge:
            return "File larger than " + decimalText(static_cast<uint32_t>(maxSize)) + " bytes: " + path;
        case FileBytesStatus::readFailed:
            break;
    }
    return "Failed to read file: " + path;
}
