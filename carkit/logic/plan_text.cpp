/*
 * Turns an install or restore plan into lines of text saying what would be done to which file.
 * Both functions take the decisions from the plan and the paths from the game's facts, and they
 * only build strings. The two car files are matched by index across the facts and the plan, so
 * both must keep the same order.
 */
#include "plan_text.h"

#include <cstdio>

#include "install_record.h"

namespace {

std::string rangeText(const RecordRange& range) {
    char text[64];
    // A length of 64 at offset 4096 reads "64 bytes at 0x1000". Even the largest 64-bit values
    // need under 50 characters, so the buffer is never cut short.
    std::snprintf(text, sizeof text, "%zu bytes at 0x%llX", range.length,
                  static_cast<unsigned long long>(range.database_offset));
    return text;
}

void addRanges(std::vector<std::string>& lines, const char* verb, const RecordPatch& patch, const std::string& path) {
    for (size_t i = 0; i < patch.count; ++i)
        lines.push_back(std::string(verb) + " " + rangeText(patch.ranges[i]) + " of the database " + path);
}

}  // namespace

std::vector<std::string> describeInstallPlan(const std::string& carId, const GameFacts& facts,
                                             const InstallPlan& plan) {
    std::vector<std::string> lines;
    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        // A file with neither a backup to make nor one already saved gets no line.
        if (plan.make_backup[i])
            lines.push_back("back up " + file.game + " to " + file.backup);
        else if (file.saved.exists())
            lines.push_back("keep the backup " + file.backup + " (a backup is never overwritten)");
    }
    const DatabaseFacts& db = facts.database;
    if (plan.make_database_backup)
        lines.push_back("back up the database " + db.path + " to " + db.backup_path);
    else
        lines.push_back("keep the database backup " + db.backup_path);
    lines.push_back("write the install record " + installRecordPath(facts.game_folder, carId));
    for (const CarFileFacts& file : facts.files) lines.push_back("copy " + file.mod + " over " + file.game);
    addRanges(lines, "write the mod's", plan.patch, db.path);
    // An empty replaces means no earlier mod is named, so the line is left out.
    if (!plan.replaces.empty()) lines.push_back("replace the mod " + plan.replaces + " installed before");
    return lines;
}

std::vector<std::string> describeRestorePlan(const std::string& carId, const GameFacts& facts,
                                             const RestorePlan& plan) {
    std::vector<std::string> lines;
    for (int i = 0; i < 2; ++i) {
        const CarFileFacts& file = facts.files[i];
        // Each step gives its own line, even none, so the reader sees what becomes of both files.
        switch (plan.steps[i]) {
            case RestoreStep::moveBack:
                lines.push_back("move the backup " + file.backup + " back to " + file.game);
                break;
            case RestoreStep::dropBackup:
                lines.push_back("remove the backup " + file.backup + " (" + file.name + " is the original already)");
                break;
            case RestoreStep::removeInstalled:
                lines.push_back("remove " + file.game + " (the game had no " + file.name + ")");
                break;
            case RestoreStep::none:
                lines.push_back("leave " + file.game + " as it is (the original)");
                break;
        }
    }
    addRanges(lines, "put back the original", plan.patch, facts.database.path);
    // Without a recorded install there is no record to remove, so none is promised.
    if (plan.recorded) lines.push_back("remove the install record " + installRecordPath(facts.game_folder, carId));
    return lines;
}
