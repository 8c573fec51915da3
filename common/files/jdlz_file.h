// Whole-file JDLZ operations. They sit over the file helpers so that the
// codec itself (jdlz.h) stays free of I/O.
#pragma once

#include <string>

namespace JdlzCodec {

// The numbers are part of the interface: scripts and callers compare them.
enum class InPlaceResult : int {
    ok = 0,
    cannotOpen = 1,        // missing, a folder, or unreadable
    empty = 2,             // zero bytes
    notJdlz = 3,           // does not start with "JDLZ"
    decompressFailed = 4,  // wrong version, broken or truncated stream, or no room for the result
    cannotReopen = 5,      // the replacement file cannot be created or renamed over the file
    writeFailed = 6        // writing the replacement failed
};

// Reads the whole file, checks that it starts with "JDLZ", decompresses it
// and replaces the file with the result through writeFileReplacing, so a
// failure at any step leaves the file as it was. A block whose stream stops
// before its declared size counts as failed decompression: writing the
// partial result would lose data. reason (when given) says what went wrong.
InPlaceResult decompressFileInPlace(const std::string& fileName, std::string* reason = nullptr);

}  // namespace JdlzCodec
