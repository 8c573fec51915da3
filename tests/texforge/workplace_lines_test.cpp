// The lines texforge's window shows before any click: the folder Compile
// will read, counted as the run counts it, and the pack it will write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform.h"
#include "temp_folder.h"
#include "text.h"
#include "workplace_lines.h"

namespace {

TEST(WorkplaceLines, NameTheFolderWhatItHoldsAndThePack) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // "name/" makes a folder
        const char* contents;
    };
    const Case cases[] = {
        {"empty folder", {}, "0 DDS textures, 0 pictures"},
        {"one of each", {"BODY.dds", "glass.png"}, "1 DDS texture, 1 picture"},
        {"every picture kind, extensions in any case",
         {"a.DDS", "b.Dds", "c.PNG", "d.tga", "e.bmp", "f.jpg", "g.JPEG"},
         "2 DDS textures, 5 pictures"},
        {"what a run leaves out is not counted",
         {"old.dds/", ".hidden.dds", "readme.txt", "notes.dds.txt", "dds"},
         "0 DDS textures, 0 pictures"},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const std::string folder = temp.makeFolder("textures");
        for (const std::string& name : c.files) {
            if (name.back() == '/')
                temp.makeFolder("textures/" + name);
            else
                temp.write("textures/" + name, "x");
        }
        CompileOptions options;
        options.textureFolder = folder;
        options.outputPath = temp / "textures.bin";
        const std::vector<std::string> expected = {"Textures folder: " + folder + " (" + c.contents + ")",
                                                   "Pack to write: " + temp / "textures.bin"};
        EXPECT_EQ(workplaceLines(options), expected) << c.what;
    }
}

// The window's folder is the program folder + separator + "textures": the
// doubled separator is shown single, the folder is still read.
TEST(WorkplaceLines, ShowADoubledSeparatorSingle) {
    TempFolder temp;
    temp.write("textures/a.dds", "x");
    CompileOptions options;
    options.textureFolder = temp.path + kPathSeparator + "textures";
    options.outputPath = temp / "textures.bin";
    EXPECT_EQ(workplaceLines(options).front(),
              "Textures folder: " + temp / "textures" + " (1 DDS texture, 0 pictures)");
}

// Said at start, not only after Compile: the window asks for a folder then;
// a file in the folder's place stops the run, as the run itself says.
TEST(WorkplaceLines, MissingFolderOrAFileInItsPlace) {
    TempFolder temp;
    CompileOptions options;
    options.outputPath = temp / "textures.bin";
    options.textureFolder = temp / "textures";
    options.askWhenFolderMissing = true;
    EXPECT_EQ(workplaceLines(options),
              (std::vector<std::string>{"WARNING: Textures folder not found: " + temp / "textures",
                                        "Compile will ask which folder to read.",
                                        "Pack to write: " + temp / "textures.bin"}));
    options.askWhenFolderMissing = false;
    EXPECT_EQ(workplaceLines(options),
              (std::vector<std::string>{"WARNING: Textures folder not found: " + temp / "textures",
                                        "Pack to write: " + temp / "textures.bin"}));
    temp.write("textures", "not a folder");
    EXPECT_EQ(workplaceLines(options), (std::vector<std::string>{"ERROR: Not a folder: " + temp / "textures",
                                                                 "Pack to write: " + temp / "textures.bin"}));
}

}  // namespace
