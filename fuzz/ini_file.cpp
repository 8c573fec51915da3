// Any bytes as an INI file (mod.ini and the like) for the POSIX profile
// reader and writer. Values stay within the profile service's 255
// characters, and writing one key changes what reads back for that key only.
#include <string>

#include "ini_file.h"
#include "platform.h"
#include "fuzz_support.h"

namespace {

const char* const kTarget = "ini_file";
constexpr size_t kMaxValue = 255;

struct Query {
    const char* section;
    const char* key;
};
// The keys carkit reads, plus one the writer has to add in a section of its own.
const Query kQueries[] = {
    {"info", "car_folder"}, {"info", "target_car_name"}, {"info", "author"},
    {"info", "settings"},   {"fuzz section", "new key"},
};
constexpr size_t kQueryCount = sizeof kQueries / sizeof kQueries[0];
const char* const kFallback = "(missing)";

void readAll(const std::string& path, std::string (&values)[kQueryCount]) {
    for (size_t i = 0; i < kQueryCount; ++i) {
        values[i] = iniReadString(path, kQueries[i].section, kQueries[i].key, kFallback);
        fuzzCheck(values[i].size() <= kMaxValue, kTarget, "value longer than 255 characters");
    }
}

// Writes query `which` and checks that it reads back and nothing else moved.
void writeAndCompare(const std::string& path, size_t which) {
    std::string before[kQueryCount], after[kQueryCount];
    readAll(path, before);
    const std::string value = "fuzzed value " + std::to_string(which);
    fuzzCheck(iniWriteString(path, kQueries[which].section, kQueries[which].key, value), kTarget, "write failed");
    readAll(path, after);
    for (size_t i = 0; i < kQueryCount; ++i) {
        const std::string& expected = i == which ? value : before[i];
        if (after[i] != expected)
            fuzzFail(kTarget, std::string("after writing ") + kQueries[which].key + ", " + kQueries[i].key +
                                  " reads \"" + after[i] + "\" instead of \"" + expected + "\"");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = writeScratchFile("fuzz.ini", data, size);

    IniFile ini;
    ini.openPath(path);
    ini.setSection("info");
    int number = 0;
    ini.readInt("car_folder", number);
    (void)ini.floatValue("author");
    bool flag = false;
    ini.readBool("settings", flag, false);

    writeAndCompare(path, 3);  // an existing section, perhaps an existing key
    writeAndCompare(path, 4);  // a section the file may not have
    return 0;
}
