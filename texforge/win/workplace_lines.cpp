#include "workplace_lines.h"

#include "picture_codec.h"
#include "platform.h"
#include "text.h"

namespace {

std::string counted(size_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool isDdsName(const std::string& name) {
    return name.size() > 4 && toUpperAscii(name.substr(name.size() - 4)) == ".DDS";
}

// The files a run would take from the folder, counted the way the run lists
// them: no folders, no hidden entries.
std::string folderContents(std::string folder) {
    if (folder.back() != kPathSeparator) folder += kPathSeparator;
    std::vector<DirEntry> entries;
    listDirectory(folder, "*", entries);  // an empty folder lists nothing
    size_t textures = 0, pictures = 0;
    for (const DirEntry& entry : entries) {
        if (entry.isDirectory || entry.isHidden) continue;
        if (isDdsName(entry.name))
            ++textures;
        else if (pictureKindOfName(entry.name) != PictureKind::none)
            ++pictures;
    }
    return counted(textures, "DDS texture", "DDS textures") + ", " + counted(pictures, "picture", "pictures");
}

// The window's default folder is the program folder + "\\textures", a
// doubled separator the file system reads as one; the user reads it as a
// typo, so it is shown single. A path's leading pair (a network share) stays.
// Its control characters are shown as \xHH, as in the run's own lines.
std::string shownPath(const std::string& path) {
    std::string shown = path.substr(0, 2);
    for (size_t i = shown.size(); i < path.size(); ++i)
        if (!(path[i] == kPathSeparator && shown.back() == kPathSeparator)) shown += path[i];
    return printableText(shown);
}

}  // namespace

std::vector<std::string> workplaceLines(const CompileOptions& options) {
    std::vector<std::string> lines;
    const std::string& folder = options.textureFolder;
    const std::string shown = shownPath(folder);
    if (!pathExists(folder)) {
        lines.push_back("WARNING: Textures folder not found: " + shown);
        if (options.askWhenFolderMissing) lines.push_back("Compile will ask which folder to read.");
    } else if (!isDirectory(folder)) {
        lines.push_back("ERROR: Not a folder: " + shown);
    } else {
        lines.push_back("Textures folder: " + shown + " (" + folderContents(folder) + ")");
    }
    lines.push_back("Pack to write: " + shownPath(options.outputPath));
    return lines;
}
