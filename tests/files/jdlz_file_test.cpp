/*
 * Checks that a file holding a JDLZ block is replaced by its decompressed content. The tests
 * compress content in memory, write it to a temporary folder, call decompressFileInPlace, then
 * compare the returned Status and the bytes on disk. After a refusal or a failed write the file
 * must still hold what it held before. The write test changes the file-size limit and a signal
 * handler of the whole process, so it has to restore both.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "jdlz.h"
#include "jdlz_file.h"
#include "sample_data.h"
#include "temp_folder.h"

namespace {

using JdlzCodec::decompressFileInPlace;

// The buffer has the largest size compression may need; compress returns the length really used,
// and only that many bytes are kept, so the block has no unused tail.
std::string blockOf(const std::string& content) {
    std::vector<uint8_t> block(JdlzCodec::maxCompressedSize(content.size()));
    const size_t length = JdlzCodec::compress(reinterpret_cast<const uint8_t*>(content.data()),
                                              static_cast<int32_t>(content.size()), block.data());
    return std::string(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
}

std::string sampleText() {
    const std::vector<uint8_t> text = sample_data::textLike(20000, 5);
    return std::string(text.begin(), text.end());
}

// A plain name, and one of the longest length a folder entry may have: the
// temporary name beside it stays within the limit too (atomic_file.cpp), so
// it is decompressed in place like any other.
TEST(JdlzFileInPlace, ReplacesTheFileWithItsContent) {
    const std::string content = sampleText();
    for (const std::string& name : {std::string("data.jdlz"), std::string(255, 'n')}) {
        SCOPED_TRACE(name.size());
        // A new folder for each name, so that the count of one entry below holds for both.
        TempFolder dir;
        const std::string file = dir.write(name, blockOf(content));
        const Status done = decompressFileInPlace(file);
        EXPECT_TRUE(done.ok()) << done.problem.text;
        EXPECT_EQ(readText(file), content);
        // Nothing beside it: no temporary file is left.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()),
                  1);
    }
}

// Every refusal leaves the file exactly as it was.
TEST(JdlzFileInPlace, RefusalsKeepTheFile) {
    TempFolder dir;
    const std::string good = blockOf("abcabcabcabc");
    std::string wrongVersion = good;
    // Byte 4 of the header is the version, which the expected message repeats as 3.
    wrongVersion[4] = 3;
    std::string truncated = blockOf("abc");
    truncated[8] = 10;  // declares ten bytes, the stream holds three
    std::string hugeDeclared = good;
    // Bytes 8 to 11 hold the declared size, low byte first: above, setting byte 8 alone turned 3
    // into 10. Four FF bytes declare 4294967295.
    hugeDeclared.replace(8, 4, "\xff\xff\xff\xff");
    // The cut blocks keep the header fields as compress wrote them. A block of just 16 bytes
    // therefore still names the longer compressed size, which no longer fits.
    const struct {
        const char* name;
        std::string content;
        ProblemCode code;
        const char* reason;
    } cases[] = {
        {"empty", "", ProblemCode::damaged, "file is empty"},
        {"three_bytes", "JDL", ProblemCode::damaged, "not a JDLZ block"},
        {"lower_magic", "jdlz" + good.substr(4), ProblemCode::damaged, "not a JDLZ block"},
        {"version", wrongVersion, ProblemCode::unsupported, "unsupported JDLZ version 3"},
        {"header_cut", good.substr(0, 10), ProblemCode::damaged, "broken JDLZ block: shorter than its header"},
        {"header_only", good.substr(0, 16), ProblemCode::damaged,
         "broken JDLZ block: compressed size does not fit the block"},
        {"truncated", truncated, ProblemCode::damaged, "truncated JDLZ block: stream ends after 3 of 10 bytes"},
        {"huge", hugeDeclared, ProblemCode::damaged,
         "broken JDLZ block: declares 4294967295 bytes, more than its stream can hold"},
    };
    for (const auto& c : cases) {
        const std::string file = dir.write(c.name, c.content);
        const Status done = decompressFileInPlace(file);
        EXPECT_EQ(done.problem.code, c.code) << c.name;
        EXPECT_EQ(done.problem.text, c.reason) << c.name;
        EXPECT_EQ(done.problem.path, file) << c.name;
        EXPECT_EQ(readText(file), c.content) << c.name;
    }
}

// Linux lets a folder be opened for reading, yet it must be reported as cannotOpen like a missing
// file, a path below a regular file and an empty path.
TEST(JdlzFileInPlace, UnopenableFiles) {
    TempFolder dir;
    const std::string notAFolder = dir.write("plain", "x");
    for (const std::string& path : {dir / "missing", dir.makeFolder("folder"), notAFolder + "/below", std::string()})
        EXPECT_EQ(decompressFileInPlace(path).problem.code, ProblemCode::cannotOpen) << path;
}

// A file-size limit below the result makes the write itself fail.
TEST(JdlzFileInPlace, WriteThatFails) {
    TempFolder dir;
    const std::string block = blockOf(std::string(100000, 'a'));
    const std::string file = dir.write("limited", block);
    // The block itself must be smaller than the limit, so that only the 100000-byte result can run
    // into it.
    ASSERT_LT(block.size(), 4096u);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write returns an error instead.
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Lowers the soft limit only. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Status done = decompressFileInPlace(file);
    // Restored before the first check, since the limit would also apply to a report that
    // googletest writes to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(done.problem.code, ProblemCode::cannotWrite) << done.problem.text;
    EXPECT_EQ(readText(file), block);
}

}  // namespace
