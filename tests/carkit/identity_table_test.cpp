// Every name install, restore and status touch, replaced in turn by what a
// name must never be taken for: a link leading out, a second name of another
// game file, a FIFO, a device and a folder. Whatever stands there, no byte
// outside the intended target changes, no original is lost, the odd name is
// left as it was, and the outcome says the command did not do its work.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install_record.h"
#include "install_status.h"
#include "carkit_fixture.h"
#include "planted_files.h"

namespace fs = std::filesystem;

namespace carkit_test {
namespace {

enum class Odd { linkOut, hardLink, fifo, device, folder };
const char* oddName(Odd odd) {
    switch (odd) {
        case Odd::linkOut:
            return "a link to outside";
        case Odd::hardLink:
            return "a second name of another game file";
        case Odd::fifo:
            return "a FIFO";
        case Odd::device:
            return "a device";
        case Odd::folder:
            return "a folder";
    }
    return "?";
}

enum class Act { firstInstall, installAgain, restore, status };
const char* runName(Act run) {
    switch (run) {
        case Act::firstInstall:
            return "first install";
        case Act::installAgain:
            return "install over the installed mod";
        case Act::restore:
            return "restore";
        case Act::status:
            return "status";
    }
    return "?";
}

class IdentityTable : public CarkitFixture {
protected:
    CarMod mod;
    std::string outside;  // a file outside the game folder
    const std::string outsideBytes = "outside, never to be written";
    std::map<std::string, std::string> originals;  // name -> the game's own bytes

    void SetUp() override {
        CarkitFixture::SetUp();
        loadMod(mod);
        outside = root + "outside.bin";
        writeText(outside, outsideBytes);
        originals = {{carFile("geometry.bin"), readText(carFile("geometry.bin"))},
                     {carFile("textures.bin"), readText(carFile("textures.bin"))},
                     {database, readText(database)}};
    }

    // Puts the odd thing at path; false when this system does not let the
    // test make it (a device without the right to).
    bool plant(const std::string& path, Odd odd, const std::string& otherGameFile) {
        fs::create_directories(fs::path(path).parent_path());
        switch (odd) {
            case Odd::linkOut:
                planted::plantLink(outside, path);
                return true;
            case Odd::hardLink:
                fs::create_hard_link(otherGameFile, path);
                return true;
            case Odd::fifo:
                return planted::makeFifo(path);
            case Odd::device:
                return planted::makeNullDevice(path);
            case Odd::folder:
                fs::create_directory(path);
                return true;
        }
        return false;
    }

    fs::file_type typeOf(const std::string& path) { return fs::symlink_status(path).type(); }

    // Each original is in its game file, its backup or where the test put
    // it aside.
    void expectNoOriginalLost(const std::string& aside, const std::string& asideOf, const std::string& when) {
        for (const auto& [path, bytes] : originals) {
            auto holds = [&](const std::string& p) {
                return typeOf(p) == fs::file_type::regular && readText(p) == bytes;
            };
            EXPECT_TRUE(holds(path) || holds(path + ".bak") || (asideOf == path + ".bak" && holds(aside)) ||
                        (asideOf == path && holds(aside)))
                << when << ": the original of " << path << " is lost";
        }
    }
};

TEST_F(IdentityTable, EveryTouchedNameThatIsNotAPlainFileOfItsOwnIsRefusedAndLeftAsItWas) {
    const std::string recordFolder = gameDir + "carkit";
    const std::string record = recordFolder + "/ZONDA.install";
    // The name, and a game file a hard link planted there shares bytes with.
    const std::vector<std::pair<std::string, std::string>> names = {
        {carFile("geometry.bin"), database},
        {carFile("textures.bin"), database},
        {carFile("geometry.bin.bak"), database},
        {carFile("textures.bin.bak"), database},
        {database, carFile("geometry.bin")},
        {database + ".bak", database},
        {record, database},
        {recordFolder, ""},
        {recordFolder + "/lock", database},
    };
    const Odd odds[] = {Odd::linkOut, Odd::hardLink, Odd::fifo, Odd::device, Odd::folder};
    const Act runs[] = {Act::firstInstall, Act::installAgain, Act::restore, Act::status};
    bool deviceSkipped = false;

    for (const Act run : runs)
        for (const auto& [name, partner] : names)
            for (const Odd odd : odds) {
                // A folder is what the record folder must be; a hard link to
                // a folder can't be made.
                if (name == recordFolder && (odd == Odd::folder || odd == Odd::hardLink)) continue;
                const std::string when = std::string(runName(run)) + " with " + name + " as " + oddName(odd);
                fs::remove_all(gameDir);
                makeGame();
                shown.clear();
                if (run != Act::firstInstall) {
                    ASSERT_TRUE(install(mod)) << when;
                }

                // What stood at the name goes aside, so no original is lost
                // by the test's own hand.
                const std::string aside = root + "aside";
                fs::remove_all(aside);
                if (fs::exists(fs::symlink_status(name))) fs::rename(name, aside);
                // The record folder as a link out takes the record with it.
                if (name == recordFolder && odd == Odd::linkOut) {
                    fs::remove(outside);
                    fs::create_directory(outside);
                    if (fs::exists(aside)) fs::copy(aside, outside);
                }
                const auto outsideCopy = fs::is_directory(outside) ? snapshot(outside) : decltype(snapshot(outside))();
                const std::string& other = partner;
                const std::string otherBytes = other.empty() || !fs::exists(other) ? "" : readText(other);
                if (!plant(name, odd, other)) {
                    deviceSkipped = true;
                    continue;
                }
                const fs::file_type planted = typeOf(name);
                const auto gameBefore = snapshot(gameDir);

                bool ok = false;
                switch (run) {
                    case Act::firstInstall:
                    case Act::installAgain:
                        ok = install(mod);
                        break;
                    case Act::restore:
                        ok = restore(mod);
                        break;
                    case Act::status: {
                        const GameStatus status = inspectGameFolder(gameDir);
                        // A lock left behind is taken over by the next run
                        // and only noted; every other odd name needs attention.
                        ok = status.consistent;
                        if (name == recordFolder + "/lock") ok = false;
                        break;
                    }
                }
                EXPECT_FALSE(ok) << when << ": " << lastMessage();
                if (run != Act::status) {
                    EXPECT_FALSE(lastMessage().empty()) << when;
                }
                EXPECT_EQ(typeOf(name), planted) << when << ": the odd name was replaced or removed";
                if (fs::is_regular_file(outside)) {
                    EXPECT_EQ(readText(outside), outsideBytes) << when;
                } else {
                    EXPECT_TRUE(snapshot(outside) == outsideCopy) << when;
                }
                if (odd == Odd::hardLink && !other.empty()) {
                    EXPECT_EQ(readText(other), otherBytes) << when;
                }
                // A refusal changes nothing at all.
                EXPECT_TRUE(snapshot(gameDir) == gameBefore) << when;
                expectNoOriginalLost(aside, name, when);

                fs::remove_all(gameDir);
                fs::remove_all(outside);
                writeText(outside, outsideBytes);
            }
    if (deviceSkipped) std::fprintf(stderr, "note: device nodes could not be made here; those rows were skipped\n");
}

}  // namespace
}  // namespace carkit_test
