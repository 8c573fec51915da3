/*
 * Reads a regular file into memory under a size limit and words the reason when that fails. The
 * file is examined before it is read and again after a failed read, so the status can tell a file
 * that is too large from one that can't be read.
 */
#include "file_bytes.h"

#include <filesystem>
#include <system_error>

#include "file_ops.h"
#include "text.h"

FileBytesStatus examineFile(const std::string& path, uint64_t maxSize, uint64_t& size) {
    size = 0;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before error, which may also be set for a missing path.
    if (status.type() == std::filesystem::file_type::not_found) return FileBytesStatus::missing;
    if (error) return FileBytesStatus::readFailed;
    if (status.type() != std::filesystem::file_type::regular) return FileBytesStatus::notAFile;
    const uintmax_t found = std::filesystem::file_size(path, error);
    if (error) return FileBytesStatus::readFailed;
    size = found;
    // The limit itself is allowed: with maxSize 100, 100 bytes are ok and 101 are tooLarge, with
    // size set in both cases.
    return found > maxSize ? FileBytesStatus::tooLarge : FileBytesStatus::ok;
}

FileBytesStatus readFileBytes(const std::string& path, uint64_t maxSize, std::vector<uint8_t>& bytes) {
    bytes.clear();
    uint64_t size = 0;
    const FileBytesStatus status = examineFile(path, maxSize, size);
    if (status != FileBytesStatus::ok) return status;
    // The support library's reader: opened without blocking, regular files
    // only, stopped at the limit even when the file grows meanwhile.
    if (readWholeFile(path, bytes, maxSize)) return FileBytesStatus::ok;
    // A file that outgrew the limit since the first look is tooLarge; any other result, even
    // missing, becomes readFailed.
    return examineFile(path, maxSize, size) == FileBytesStatus::tooLarge ? FileBytesStatus::tooLarge
                                                                         : FileBytesStatus::readFailed;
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
