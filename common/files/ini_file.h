// An INI file beside the program, read and written by the program itself on
// every platform (never through Windows' profile service, which would
// carry the values in the system's code page). Its text is UTF-8 (an older
// file in Windows-1252 is converted when read: iniLines); a value written
// is written in UTF-8. One section at a time.
#pragma once

#include <string>

// The value of key in section, or fallback when the file, section or key is
// missing. Names match without regard to case; blanks around the value are
// dropped; the value is cut at 255 bytes, before a character (the Windows
// profile service's rules).
std::string iniReadString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& fallback);
bool iniWriteString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value);

struct IniFile {
    std::string path;
    std::string section;

    // path = programFolder() + name (name in backslash form, made native).
    void open(const std::string& name);
    // Takes a full path as it is; the command-line tools read other folders.
    void openPath(const std::string& fullPath) { path = fullPath; }
    void setSection(const std::string& name) { section = name; }

    std::string readString(const std::string& key, const std::string& fallback) const;
    std::string readText(const std::string& key) const { return readString(key, ""); }
    bool readInt(const std::string& key, int& out) const;
    int intValue(const std::string& key) const;
    bool readFloat(const std::string& key, float& out) const;
    float floatValue(const std::string& key) const;
    bool readBool(const std::string& key, bool& out, bool fallback) const;
    bool isOne(const std::string& key) const;

    bool writeString(const std::string& key, const std::string& value) const;
    bool writeInt(const std::string& key, int number, int radix) const;
    bool writeBool(const std::string& key, bool flag) const;
};
