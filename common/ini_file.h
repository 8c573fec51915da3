// An INI file beside the program, read and written through the platform's
// profile service. One section at a time.
#pragma once

#include <string>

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
