// The one decision of install, restore and status, without a disk: tables of
// classified cases (the facts a command gathers) and what each plan and the
// status make of them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "install_plan.h"
#include "install_status.h"

namespace {

// The record in installedA and the settings from settingsWith both use this offset, so they speak
// of the same place in the database.
constexpr uint32_t kZonda = 0x7DF50;
// The digests differ from each other in both numbers, so no two are equal by accident. The first
// number of kDbBackup is the same 0x86000 that installedA gives as the database size.
const FileDigest kOriginal{100, 1}, kModA{12, 2}, kModB{13, 3}, kUpdate{101, 4}, kDbBackup{0x86000, 5};

ObservedFile file(FileDigest digest) {
    ObservedFile s;
    s.kind = NameKind::regularFile;
    s.readable = true;
    s.digest = digest;
    return s;
}
ObservedFile none() { return ObservedFile(); }
// Only the kind is set; readable and digest keep their defaults, so the kind alone has to lead to
// a refusal.
ObservedFile link() {
    ObservedFile s;
    s.kind = NameKind::link;
    return s;
}

CarSettings settingsWith(uint8_t fill, int32_t marker = 0) {
    CarSettings s{};
    CarSettingsBytes bytes{};
    bytes.fill(fill);
    // This assignment replaces the whole struct, so the offset and marker must be set after it or
    // the fill pattern would overwrite them.
    s = carSettingsFromBytes(bytes);
    s.record_offset = kZonda;
    s.extra_marker = marker;
    return s;
}

// One fill value stands for one source of the car's bytes: 0x11 is the original, 0xAA mod A, 0xBB
// mod B, 0x22 the game's bytes before a first install. 0x33 and 0x44 match nothing the record
// knows.
CarSettingsBytes bytesOf(uint8_t fill) {
    CarSettingsBytes b{};
    b.fill(fill);
    return b;
}

ModInfo modInfo(const std::string& name) { return ModInfo{"ZONDA", name, "Kim", "mycar"}; }

// A game with mod A installed (record complete), every file as installed.
GameFacts installedA() {
    // The facts are returned by value and agree with each other throughout, so a test can change
    // one thing in its own copy and know that this change caused the result.
    GameFacts f;
    f.game_folder = "/g/";
    f.record_read = RecordRead::found;
    InstallRecord& r = f.record;
    r.complete = true;
    r.mod_name = "A";
    r.author = "Kim";
    r.car_folder = "ZONDA";
    r.record_offset = kZonda;
    r.extra_ranges = true;
    r.database_backup = kDbBackup;
    // These two must match backup_bytes and now in the database facts below; together they say
    // that mod A is written and the original is still known.
    r.original_bytes = bytesOf(0x11);
    r.installed_bytes = bytesOf(0xAA);
    // The order is: the game had such a file, its original digest, the installed digest, a
    // previous mod was there, its digest.
    r.geometry = {true, kOriginal, kModA, false, {}};
    r.textures = {true, kOriginal, kModA, false, {}};
    f.car_folder = "/g/cars/ZONDA/";
    const char* names[2] = {"geometry.bin", "textures.bin"};
    for (int i = 0; i < 2; ++i) {
        f.files[i].name = names[i];
        f.files[i].game = f.car_folder + names[i];
        f.files[i].backup = f.files[i].game + ".bak";
        f.files[i].mod = std::string("/p/mod/") + names[i];
        f.files[i].current = file(kModA);
        f.files[i].saved = file(kOriginal);
        // The package offers B's files while the game holds A's, so a plan that mixes up the two
        // digests shows up in the tests.
        f.files[i].mod_digest = kModB;
    }
    DatabaseFacts& db = f.database;
    db.path = "/g/global/GlobalMemoryFile.bin";
    db.backup_path = db.path + ".bak";
    db.exists = true;
    db.size = db.backup_size = 0x86000;
    db.writable = true;
    db.backup = file(kDbBackup);
    db.bytes_read = db.backup_bytes_read = true;
    db.now = bytesOf(0xAA);
    db.backup_bytes = bytesOf(0x11);
    return f;
}

// ---- classification ------------------------------------------------------------

TEST(InstallPlan, ClassifiesEachCarFileAgainstItsRecord) {
    // Original, installed and previous are three different digests here, so each state can be told
    // from the others by the digest alone.
    const RecordedFile entry{true, kOriginal, kModB, true, kModA};
    // The game had no such file before the mod, so a missing file counts as original here and not
    // as missing.
    const RecordedFile addedByMod{false, {}, kModA, false, {}};
    const RecordedFile reskin{true, kOriginal, kOriginal, false, {}};
    // It is a regular file whose readable flag is not set, so its digest can't be used and the
    // expected state is damaged, not changed.
    ObservedFile unreadable;
    unreadable.kind = NameKind::regularFile;
    struct Case {
        const char* what;
        ObservedFile seen;
        RecordedFile entry;
        // Null leaves the package out of the comparison. Only the row that expects FileState::mods
        // passes a digest.
        const FileDigest* mod;
        FileState expected;
    };
    // This digest appears nowhere in the entry, so only the mod pointer can identify it; kUpdate,
    // equally unknown but passed without a pointer, must come out as changed.
    const FileDigest other{7, 7};
    const Case cases[] = {
        {"the mod being installed", file(kModB), entry, nullptr, FileState::installed},
        {"the mod installed before", file(kModA), entry, nullptr, FileState::previous},
        {"the game's own", file(kOriginal), entry, nullptr, FileState::original},
        {"a game update", file(kUpdate), entry, nullptr, FileState::changed},
        {"the package's file", file(other), entry, &other, FileState::mods},
        {"gone", none(), entry, nullptr, FileState::missing},
        {"no file, as before the install", none(), addedByMod, nullptr, FileState::original},
        {"unreadable", unreadable, entry, nullptr, FileState::damaged},
        // A reskin's file equals the stock one: it is installed, not "restored".
        {"reskin", file(kOriginal), reskin, nullptr, FileState::installed},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyCarFile(c.seen, c.entry, c.mod), c.expected) << c.what;

    // A backup is measured against the original only. kModA is the entry's previous digest, and as
    // a backup it still differs.
    EXPECT_EQ(classifyBackup(file(kOriginal), entry), BackupState::matches);
    EXPECT_EQ(classifyBackup(file(kModA), entry), BackupState::differs);
    EXPECT_EQ(classifyBackup(none(), entry), BackupState::absent);
    EXPECT_EQ(classifyBackup(link(), entry), BackupState::notRegular);
}

// ---- one table: install, restore and status from the same facts -----------------

struct Expect {
    // These are install.ok, restore.ok and status.consistent, in the order the rows list them.
    // Both plans may go ahead on an inconsistent car, as after a command that was cut short.
    bool install, restore, consistent;
    // The first refusal expected (none when both go ahead) and the file it names.
    ProblemCode code = ProblemCode::none;
    std::string path;
};

// Each row changes a fresh installedA, and both plans and the status are then made from those same
// facts. The two database rows show the line drawn: 64 bytes of 0xAA followed by 0x11 mix
// installed and original bytes and may go on, while 0x33 throughout is neither and stops both
// commands.
TEST(InstallPlan, OneTableForInstallRestoreAndStatus) {
    struct Case {
        const char* what;
        std::function<void(GameFacts&)> change;
        Expect expect;
    };
    const std::string g = "/g/cars/ZONDA/geometry.bin";
    const Case cases[] = {
        {"installed, all in place", [](GameFacts&) {}, {true, true, true, ProblemCode::none, ""}},
        {"reskin: the mod's geometry is the stock one",
         [](GameFacts& f) {
             // The record has to change along with the file. With kModA still recorded, a file
             // equal to kOriginal would look like one that restore had already put back, as in a
             // later row, and the car would not be consistent.
             f.record.geometry.installed = kOriginal;
             f.files[0].current = file(kOriginal);
         },
         {true, true, true, ProblemCode::none, ""}},
        {"geometry deleted: its backup matches, restore puts it back",
         [](GameFacts& f) { f.files[0].current = none(); },
         {true, true, false, ProblemCode::none, ""}},
        {"restore cut short: geometry already back",
         [](GameFacts& f) {
             // With the original back in place the missing backup is no obstacle. When the mod is
             // still in place, the same missing backup stops restore.
             f.files[0].current = file(kOriginal);
             f.files[0].saved = none();
         },
         {true, true, false, ProblemCode::none, ""}},
        {"geometry changed by a game update",
         [](GameFacts& f) { f.files[0].current = file(kUpdate); },
         {false, false, false, ProblemCode::refused, g}},
        {"geometry backup damaged",
         [](GameFacts& f) { f.files[0].saved = file(kModA); },
         {false, false, false, ProblemCode::refused, g + ".bak"}},
        {"geometry backup is a link",
         [](GameFacts& f) { f.files[0].saved = link(); },
         {false, false, false, ProblemCode::notAFile, g + ".bak"}},
        {"geometry backup gone, mod in place",
         [](GameFacts& f) { f.files[0].saved = none(); },
         {true, false, false, ProblemCode::notFound, g + ".bak"}},
        {"install of B over A cut short: the record says B, the game holds A",
         [](GameFacts& f) {
             // The files still hold kModA and the database 0xAA, which now match only the previous
             // fields. Without those fields the game's state would look like a foreign change and
             // be refused.
             f.record.complete = false;
             f.record.previous_mod = "A";
             // The list holds pointers so that the loop edits the record itself and not copies of
             // its entries.
             for (RecordedFile* e : {&f.record.geometry, &f.record.textures}) {
                 e->had_previous = true;
                 e->previous = kModA;
                 e->installed = kModB;
             }
             f.record.has_previous_bytes = true;
             f.record.previous_bytes = bytesOf(0xAA);
             f.record.installed_bytes = bytesOf(0xBB);
         },
         {true, true, false, ProblemCode::none, ""}},
        {"database written by a game update while installed",
         [](GameFacts& f) { f.database.now = bytesOf(0x33); },
         {false, false, false, ProblemCode::refused, "/g/global/GlobalMemoryFile.bin"}},
        {"database cut between its ranges",
         [](GameFacts& f) { std::fill(f.database.now.begin() + 64, f.database.now.end(), 0x11); },
         {true, true, false, ProblemCode::none, ""}},
        {"database backup deleted while installed: the record holds the original",
         [](GameFacts& f) { f.database.backup = none(); },
         {true, true, true, ProblemCode::none, ""}},
        {"database backup is a link",
         [](GameFacts& f) { f.database.backup = link(); },
         {false, false, false, ProblemCode::notAFile, "/g/global/GlobalMemoryFile.bin.bak"}},
        {"database read-only",
         [](GameFacts& f) { f.database.writable = false; },
         {false, false, false, ProblemCode::cannotOpen, "/g/global/GlobalMemoryFile.bin"}},
    };
    const CarSettings modB = settingsWith(0xBB);
    for (const Case& c : cases) {
        GameFacts facts = installedA();
        c.change(facts);
        const InstallPlan install = planInstall(facts, modInfo("B"), modB, "now");
        // The record is found in every row, so restore needs no settings from the package and gets
        // null.
        const RestorePlan restore = planRestore(facts, nullptr);
        CarStatus status;
        status.record = facts.record;
        describeCar(facts, status);
        EXPECT_EQ(install.ok, c.expect.install) << c.what << ": " << install.refusal.problem.text;
        EXPECT_EQ(restore.ok, c.expect.restore) << c.what << ": " << restore.refusal.problem.text;
        // What status promises about restoring must be what restore would really do with the same
        // facts.
        EXPECT_EQ(status.restorable, restore.ok) << c.what;
        EXPECT_EQ(status.consistent, c.expect.consistent) << c.what;
        // Status marks what it means: an inconsistent car has a marked line.
        bool marked = !status.restorable;
        // The comparison below works both ways: a consistent car must be restorable and have no
        // marked line at all.
        for (const StatusLine& line : status.lines) marked = marked || !line.ok;
        EXPECT_EQ(marked, !status.consistent) << c.what;
        // Install's refusal comes first. Restore's is looked at when install goes ahead, as in the
        // row where the geometry backup is gone; if both go ahead, its code must be none and its
        // path empty.
        const Problem& said = !install.ok ? install.refusal.problem : restore.refusal.problem;
        EXPECT_EQ(said.code, c.expect.code) << c.what << ": " << said.text;
        EXPECT_EQ(said.path, c.expect.path) << c.what << ": " << said.text;
        // No message ever advises moving a backup away.
        for (const Problem& p : {install.refusal.problem, restore.refusal.problem})
            EXPECT_EQ(p.text.find("move the backup"), std::string::npos) << c.what;
    }
}

TEST(InstallPlan, InstallOverAnotherModNamesEveryStateAndKeepsTheOriginal) {
    const GameFacts facts = installedA();
    const InstallPlan plan = planInstall(facts, modInfo("B"), settingsWith(0xBB), "now");
    ASSERT_TRUE(plan.ok) << plan.refusal.problem.text;
    EXPECT_EQ(plan.replaces, "A by Kim");
    // The files in place are mod A's by now, so a backup made at this point would store the mod as
    // if it were the original.
    EXPECT_FALSE(plan.make_backup[0] || plan.make_backup[1] || plan.make_database_backup);
    const InstallRecord& r = plan.record;
    EXPECT_FALSE(r.complete);
    // The original is carried over from the old record, while the file now in place, kModA,
    // becomes the previous one.
    EXPECT_EQ(r.geometry.original, kOriginal);
    EXPECT_TRUE(r.geometry.had_previous);
    EXPECT_EQ(r.geometry.previous, kModA);
    EXPECT_EQ(r.geometry.installed, kModB);
    EXPECT_TRUE(r.has_previous_bytes);
    EXPECT_EQ(r.previous_bytes, bytesOf(0xAA));
    EXPECT_EQ(r.original_bytes, bytesOf(0x11));
    EXPECT_EQ(r.previous_mod, "A");
}

// ---- the database's history ---------------------------------------------------

GameFacts firstInstall() {
    // It starts from the installed game and takes the install back: no record, original car files,
    // no backups of them. The database backup stays and still holds 0x11, so it disagrees with the
    // 0x22 set below.
    GameFacts f = installedA();
    f.record_read = RecordRead::missing;
    f.record = InstallRecord();
    for (CarFileFacts& file : f.files) {
        // The loop variable hides the helper of the same name, so the call needs the leading
        // colons.
        file.current = ::file(kOriginal);
        file.saved = none();
    }
    f.database.now = bytesOf(0x22);  // the game's bytes today
    return f;
}

TEST(InstallPlan, StaleDatabaseBackupAfterAGameUpdateNeverSuppliesTheOriginal) {
    GameFacts f = firstInstall();
    f.database.backup_bytes = bytesOf(0x11);  // from before the update
    f.database.backup_same_outside = false;
    const InstallPlan install = planInstall(f, modInfo("A"), settingsWith(0xAA), "now");
    ASSERT_TRUE(install.ok) << install.refusal.problem.text;
    // Of the two candidates, 0x22 in the database and 0x11 in the backup, the bytes the game holds
    // now are recorded.
    EXPECT_EQ(install.record.original_bytes, bytesOf(0x22));
    EXPECT_FALSE(install.make_database_backup);  // an existing backup is never overwritten

    // Without a record, restore refuses to write the old bytes.
    const CarSettings settings = settingsWith(0xAA);
    // With good backups for both car files, the path check below can pin the refusal on the
    // database backup.
    for (CarFileFacts& file : f.files) file.saved = ::file(kOriginal);
    const RestorePlan restore = planRestore(f, &settings);
    EXPECT_FALSE(restore.ok);
    EXPECT_EQ(restore.refusal.problem.code, ProblemCode::refused);
    EXPECT_EQ(restore.refusal.problem.path, f.database.backup_path);
    // The same backup with an unchanged game is used as before.
    f.database.backup_same_outside = true;
    // Only the one flag has changed since the refusal, so it alone decides whether the backup's
    // 0x11 may be written over 0x22.
    const RestorePlan fallback = planRestore(f, &settings);
    ASSERT_TRUE(fallback.ok) << fallback.refusal.problem.text;
    EXPECT_EQ(fallback.bytes, bytesOf(0x11));
}

TEST(InstallPlan, EvenASameLookingBackupDoesNotSupplyTheOriginalOfANewCycle) {
    GameFacts f = firstInstall();  // backup holds 0x11, the game 0x22: the update changed only the car's record
    const InstallPlan install = planInstall(f, modInfo("A"), settingsWith(0xAA), "now");
    ASSERT_TRUE(install.ok);
    EXPECT_EQ(install.record.original_bytes, bytesOf(0x22));
}

TEST(InstallPlan, UpdateWhileInstalledStopsInstallAndRestore) {
    GameFacts f = installedA();
    // 0x44 is neither the recorded original 0x11 nor the installed 0xAA. Installing the same mod
    // again is no way around that.
    f.database.now = bytesOf(0x44);
    EXPECT_FALSE(planInstall(f, modInfo("A"), settingsWith(0xAA), "now").ok);
    EXPECT_FALSE(planRestore(f, nullptr).ok);
}

TEST(InstallPlan, DatabaseBackupDeletedWhileInstalledNeverMakesTheModsBytesTheOriginal) {
    GameFacts f = installedA();
    f.database.backup = none();
    const InstallPlan install = planInstall(f, modInfo("A"), settingsWith(0xAA), "now");
    ASSERT_TRUE(install.ok) << install.refusal.problem.text;
    // The database holds the mod's 0xAA at this point, so a new backup would preserve the wrong
    // bytes. The original 0x11 is taken from the record instead, for install and restore alike.
    EXPECT_FALSE(install.make_database_backup);
    EXPECT_FALSE(install.record.has_database_backup);
    EXPECT_EQ(install.record.original_bytes, bytesOf(0x11));
    const RestorePlan restore = planRestore(f, nullptr);
    ASSERT_TRUE(restore.ok) << restore.refusal.problem.text;
    EXPECT_EQ(restore.bytes, bytesOf(0x11));
}

TEST(InstallPlan, LinkBackupsAreRefusedBeforeAnyChange) {
    // 0 and 1 pick a car file's backup, 2 the database's.
    for (int which = 0; which < 3; ++which) {
        GameFacts f = firstInstall();
        // All car file backups are made good first, so the one link planted next is what both
        // plans have to refuse.
        for (CarFileFacts& file : f.files) file.saved = ::file(kOriginal);
        if (which < 2)
            f.files[which].saved = link();
        else
            f.database.backup = link();
        const InstallPlan install = planInstall(f, modInfo("A"), settingsWith(0xAA), "now");
        EXPECT_FALSE(install.ok) << which;
        EXPECT_EQ(install.refusal.problem.code, ProblemCode::notAFile) << which;
        const CarSettings settings = settingsWith(0xAA);
        // There is no record in these facts, so restore is given the settings and has to rely on
        // the backups, which is where a link would do harm.
        const RestorePlan restore = planRestore(f, &settings);
        EXPECT_FALSE(restore.ok) << which;
        EXPECT_EQ(restore.refusal.problem.code, ProblemCode::notAFile) << which;
    }
}

}  // namespace
