// The install record is a claim checked against its checksum and the disk,
// it is written before the first backup, and a backup no record explains is
// never taken for the original.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "install_plan.h"
#include "install_record.h"
#include "install_status.h"
#include "carkit_fixture.h"

namespace fs = std::filesystem;

namespace carkit_test {
namespace {

using Messages = std::vector<std::string>;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The record as an older carkit wrote it: format 2, no checksum line.
std::string withoutChecksum(const std::string& text) {
    const size_t at = text.find("checksum=");
    std::string older = at == std::string::npos ? text : text.substr(0, at);
    const size_t format = older.find("format=3\n");
    if (format != std::string::npos) older.replace(format, 9, "format=2\n");
    return older;
}

class RecordClaims : public CarkitFixture {
protected:
    CarMod mod;
    std::string record;
    std::map<std::string, std::string> freshGame;
    void SetUp() override {
        CarkitFixture::SetUp();
        // The package's settings use the two extra ranges: extra_ranges=yes.
        loadMod(mod);
        record = installRecordPath(gameDir, "ZONDA");
        freshGame = snapshot(gameDir);
    }
    void TearDown() override {
        failIoStep(0);
        CarkitFixture::TearDown();
    }
};

TEST_F(RecordClaims, ARecordThatLiesOrIsDamagedIsRefusedNamingTheLineAndChangesNothing) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> edit;
        const char* named;  // the line the refusal names
    };
    const std::vector<Case> cases = {
        {"an edit under the checksum", [](const std::string& t) { return replaced(t, "mod=", "mod=X"); },
         "checksum="},
        {"extra_ranges=no, checksum dropped",
         [](const std::string& t) { return withoutChecksum(replaced(t, "extra_ranges=yes", "extra_ranges=no")); },
         "extra_ranges=no"},
        {"a line after the checksum", [](const std::string& t) { return t + "mod=other\n"; }, "after the checksum"},
        // Dropping the line makes no edit acceptable in a current record.
        {"an edit with the checksum line dropped",
         [](const std::string& t) { return replaced(t.substr(0, t.find("checksum=")), "mod=", "mod=X"); },
         "no checksum line"},
        {"geometry.original=none beside its backup, checksum dropped",
         [](const std::string& t) {
             const size_t at = t.find("geometry.original=");
             const size_t end = t.find('\n', at);
             return withoutChecksum(t.substr(0, at) + "geometry.original=none" + t.substr(end));
         },
         "geometry.original=none"},
    };
    for (const Case& c : cases) {
        fs::remove_all(gameDir);
        makeGame();
        ASSERT_TRUE(install(mod)) << c.what;
        writeText(record, c.edit(readText(record)));
        const auto before = snapshot(gameDir);
        for (const bool viaInstall : {false, true}) {
            shown.clear();
            EXPECT_FALSE(viaInstall ? install(mod) : restoreRecorded("ZONDA")) << c.what;
            EXPECT_NE(lastMessage().find(c.named), std::string::npos) << c.what << ": " << lastMessage();
            EXPECT_TRUE(snapshot(gameDir) == before) << c.what;
        }
        EXPECT_FALSE(inspectGameFolder(gameDir).consistent) << c.what;
    }
}

TEST_F(RecordClaims, ARecordWrittenBeforeTheChecksumLineIsStillRestored) {
    ASSERT_TRUE(install(mod));
    const std::string text = readText(record);
    ASSERT_NE(text.find("checksum="), std::string::npos);
    writeText(record, withoutChecksum(text));
    EXPECT_TRUE(inspectGameFolder(gameDir).consistent);
    EXPECT_TRUE(restoreRecorded("ZONDA")) << lastMessage();
    // Restore keeps the database backup; everything else is as before.
    auto after = snapshot(gameDir);
    after.erase("global/GlobalMemoryFile.bin.bak");
    EXPECT_TRUE(after == freshGame);
}

TEST_F(RecordClaims, ARecordPathThatIsAFolderMakesStatusFail) {
    fs::create_directories(record);
    EXPECT_FALSE(inspectGameFolder(gameDir).consistent);
}

TEST_F(RecordClaims, AnUnexplainedBackupThatDiffersFromTheGameFileStopsInstall) {
    // A first install that failed long ago left a backup; the game has been
    // updated since.
    writeText(carFile("geometry.bin.bak"), "geometry from before the update");
    const auto before = snapshot(gameDir);
    EXPECT_FALSE(install(mod));
    const std::string message = lastMessage();
    EXPECT_NE(message.find(carFile("geometry.bin.bak")), std::string::npos) << message;
    EXPECT_NE(message.find(carFile("geometry.bin") + "\r\n"), std::string::npos) << message;
    EXPECT_NE(message.find("Nothing was changed."), std::string::npos) << message;
    EXPECT_TRUE(snapshot(gameDir) == before);
    const GameStatus status = inspectGameFolder(gameDir);
    EXPECT_FALSE(status.consistent);
    bool marked = false;
    for (const std::string& note : status.notes)
        marked = marked || note.find("differs from the game file") != std::string::npos;
    EXPECT_TRUE(marked);

    // The same bytes as the game's file: that backup is the original.
    writeText(carFile("geometry.bin.bak"), readText(carFile("geometry.bin")));
    EXPECT_TRUE(install(mod)) << lastMessage();
}

// Fail every file step of a first install in turn: when it stopped before a
// game file changed, nothing it made is left; otherwise its record says
// what happened and restore undoes it.
TEST_F(RecordClaims, AFirstInstallThatFailsMidwayLeavesNothingOrARecordThatExplainsEverything) {
    const std::string geometry = readText(carFile("geometry.bin"));
    const std::string textures = readText(carFile("textures.bin"));
    const std::vector<uint8_t> data = readBytes(database);
    for (long step = 1; step < 500; ++step) {
        const std::string when = "first install failing at step " + std::to_string(step);
        fs::remove_all(gameDir);
        makeGame();
        failIoStep(step);
        const bool done = install(mod);
        failIoStep(0);
        if (done) break;
        const bool untouched = readText(carFile("geometry.bin")) == geometry &&
                               readText(carFile("textures.bin")) == textures && readBytes(database) == data;
        if (untouched && !fs::exists(record)) {
            EXPECT_TRUE(snapshot(gameDir) == freshGame) << when << ": leftovers of a failed install";
            continue;
        }
        ASSERT_TRUE(fs::exists(record)) << when << ": a game file changed without a record";
        const GameStatus status = inspectGameFolder(gameDir);
        ASSERT_EQ(status.cars.size(), 1u) << when;
        ASSERT_FALSE(status.cars[0].lines.empty()) << when;
        EXPECT_EQ(status.cars[0].lines[0].subject, "install") << when;
        EXPECT_TRUE(status.cars[0].restorable) << when << ": " << status.cars[0].restore_problem;
        EXPECT_TRUE(restoreRecorded("ZONDA")) << when << ": " << lastMessage();
        EXPECT_EQ(readText(carFile("geometry.bin")), geometry) << when;
        EXPECT_EQ(readText(carFile("textures.bin")), textures) << when;
        EXPECT_EQ(readBytes(database), data) << when;
        EXPECT_FALSE(fs::exists(carFile("geometry.bin.bak"))) << when;
        EXPECT_FALSE(fs::exists(carFile("textures.bin.bak"))) << when;
        EXPECT_FALSE(fs::exists(record)) << when;
    }
}

TEST(RecordState, ADatabaseHoldingExactlyThePreviousModsBytesIsNamedSo) {
    InstallRecord record;
    record.record_offset = kZondaRecord;
    record.has_previous_bytes = true;
    for (size_t i = 0; i < record.original_bytes.size(); ++i) {
        record.original_bytes[i] = 1;
        record.previous_bytes[i] = 2;
        record.installed_bytes[i] = 3;
    }
    const RecordPatch ranges = recordPatchAt(kZondaRecord, true);
    EXPECT_EQ(classifyDatabaseRecord(record.previous_bytes, true, record, ranges, nullptr), RecordState::previous);
    CarSettingsBytes mixed = record.previous_bytes;
    // The first range already written, the others not yet.
    const RecordRange& first = ranges.ranges[0];
    for (size_t i = first.settings_offset; i < first.settings_offset + first.length; ++i) mixed[i] = 3;
    EXPECT_EQ(classifyDatabaseRecord(mixed, true, record, ranges, nullptr), RecordState::partly);
}

}  // namespace
}  // namespace carkit_test
