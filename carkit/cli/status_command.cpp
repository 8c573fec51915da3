// carkit-cli status: what the install records say, whether every file and
// backup still matches its record, and whether restore would succeed: as
// text for people or as one JSON document for scripts.
#include <cstdio>
#include <string>

#include "car_catalogue.h"
#include "cli_common.h"
#include "file_ops.h"
#include "game_paths.h"
#include "install_record.h"
#include "install_status.h"
#include "json_writer.h"
#include "platform.h"
#include "text.h"

namespace {

// The status as one compact JSON document.
std::string statusJson(const GameStatus& status) {
    // Keys come out in the order of these calls, and each begin call needs its matching end call
    // on every path through the loops.
    JsonWriter json;
    json.compact = true;
    json.beginObject();
    json.key("game_folder");
    json.string(status.game_folder);
    json.key("game_found");
    json.boolean(status.game_found);
    json.key("consistent");
    json.boolean(status.consistent);
    json.key("cars");
    json.beginArray();
    for (const CarStatus& car : status.cars) {
        json.beginObject();
        json.key("car");
        json.string(car.car_folder);
        json.key("record_usable");
        json.boolean(car.record_usable);
        // A record that can't be used has no fields worth reporting, so its object ends after
        // record_error. A script has to look at record_usable before it reads mod, files or
        // restorable.
        if (!car.record_usable) {
            json.key("record_error");
            json.string(car.record_error);
            json.endObject();
            // The object is closed just above because this skips the endObject at the end of the
            // loop body.
            continue;
        }
        json.key("mod");
        json.string(car.record.mod_name);
        json.key("author");
        json.string(car.record.author);
        json.key("installed");
        json.string(car.record.time);
        json.key("complete");
        json.boolean(car.record.complete);
        json.key("consistent");
        json.boolean(car.consistent);
        json.key("restorable");
        json.boolean(car.restorable);
        json.key("files");
        json.beginArray();
        for (const StatusLine& line : car.lines) {
            json.beginObject();
            json.key("name");
            json.string(line.subject);
            json.key("state");
            json.string(line.state);
            json.key("ok");
            json.boolean(line.ok);
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("notes");
    json.beginArray();
    // The notes belong to the whole folder, not to one car, so they stand beside the cars array.
    for (const std::string& note : status.notes) json.string(note);
    json.endArray();
    json.endObject();
    return json.text();
}

// Restore's whole message on one line: its lines joined by spaces. Only a
// message longer than limit is shortened: after its last whole sentence
// that fits, or else at the last word that fits, and "..." says so.
constexpr size_t kReasonLength = 400;
// Folds the white space first and measures afterwards, so a text that is long only through line
// breaks and indents may still come back whole. limit has to be greater than 4, because limit - 4
// is unsigned and would wrap.
std::string oneLine(const std::string& text, size_t limit) {
    std::string line;
    for (const char c : text) {
        const bool space = c == '\n' || c == ' ' || c == '\t';
        // Drops leading white space and folds each run into one blank: "a", line break, two
        // blanks, "b" becomes "a b".
        if (space && (line.empty() || line.back() == ' ')) continue;
        line += space ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.size() <= limit) return line;
    // The search starts at the last index inside the limit, so with 400 the full stop is at index
    // 399 or before.
    const size_t sentence = line.rfind(". ", limit - 1);
    // A sentence end in the first half would throw away too much, so with 400 a full stop at index
    // 150 is passed over for the word cut, while one at 250 keeps 251 characters.
    if (sentence != std::string::npos && sentence > limit / 2) return line.substr(0, sentence + 1) + " ...";
    // The 4 characters kept free are for " ...": with 400 the cut is at index 396 or before, so
    // the result stays within 400. A text with no blank up to there is cut at 396 itself.
    const size_t word = line.rfind(' ', limit - 4);
    return line.substr(0, word == std::string::npos ? limit - 4 : word) + " ...";
}

// Returns 0 when status.consistent is set and 1 otherwise. The JSON form comes before the folder
// checks, so a script gets its document, with game_found false, even when there is no game folder;
// the text form explains that case on stderr and prints no report.
int printStatus(const GameStatus& status, bool json) {
    if (json) {
        std::printf("%s\n", statusJson(status).c_str());
        return status.consistent ? 0 : 1;
    }
    // Takes off the last character, the separator that ends a folder path here, for the checks and
    // messages about the folder itself.
    const std::string bare = status.game_folder.substr(0, status.game_folder.size() - 1);
    // The three checks go from the most specific cause to the most general: a name that can't be
    // used, a folder that isn't there, then a folder without the game. In another order, a bad
    // name would be reported as a missing folder.
    if (const std::string problem = pathNameProblem(bare); !status.game_found && !problem.empty()) {
        std::fprintf(stderr, "%s: folder can't be used: %s: %s\n", kProgram, printableText(bare).c_str(),
                     printableText(problem).c_str());
        return 1;
    }
    if (!status.game_found && !isDirectory(bare)) {
        std::fprintf(stderr, "%s: folder not found: %s\n", kProgram, printableText(bare).c_str());
        return 1;
    }
    if (!status.game_found) {
        std::fprintf(stderr, "%s: no VKR:Umbral game folder: %s not found\n", kProgram,
                     printableText(gameExecutablePath(status.game_folder)).c_str());
        return 1;
    }
    // For texts that may run over several lines, such as the restore problem, which oneLine then
    // folds.
    auto text = [](const std::string& t) { return printable(withoutCarriageReturns(t)); };
    // A value from a record or a record's file name: one line, whatever it holds.
    auto value = [](const std::string& t) { return printableText(t); };
    // The folder's name is one line, whatever it holds.
    std::printf("Game folder: %s\n", value(status.game_folder).c_str());
    // No return here: the notes and the closing verdict are still printed for a folder without
    // records.
    if (status.cars.empty())
        std::printf("No mod installed by carkit (no install record in %s).\n",
                    value(installRecordFolder(status.game_folder)).c_str());
    // Remembers whether a line got the "<--" mark, so that the last sentence doesn't send the
    // reader looking for a mark that isn't there.
    bool marked = false;
    for (const CarStatus& car : status.cars) {
        if (!car.record_usable) {
            std::printf("\nCar %s: install record can't be used: %s  <--\n", value(car.car_folder).c_str(),
                        value(car.record_error).c_str());
            marked = true;
            continue;
        }
        std::printf("\nCar %s (%s): mod %s by %s, installed %s%s\n", value(car.car_folder).c_str(),
                    consoleText(CarCatalogue::nameForId(car.car_folder)).c_str(), value(car.record.mod_name).c_str(),
                    value(car.record.author).c_str(), value(car.record.time).c_str(),
                    car.record.complete ? "" : " (the install did not finish)");
        for (const StatusLine& line : car.lines) {
            // The colon is added before padding so that it stays next to the name and the states
            // line up. A name longer than 25 bytes pushes its state to the right.
            std::printf("  %-26s %s%s\n", (text(line.subject) + ":").c_str(), text(line.state).c_str(),
                        line.ok ? "" : "  <--");
            marked = marked || !line.ok;
        }
        if (car.restorable) {
            std::printf("  %-26s %s\n", "restore:", "possible");
        } else {
            std::printf("  %-26s not possible: %s  <--\n",
                        "restore:", oneLine(text(car.restore_problem), kReasonLength).c_str());
            marked = true;
        }
    }
    for (const std::string& note : status.notes) std::printf("Note: %s\n", text(note).c_str());
    // The verdict and the return value both follow status.consistent; marked just picks between
    // the two wordings for an inconsistent folder.
    if (status.consistent)
        std::printf("Everything matches the install records.\n");
    else
        std::printf("%s\n", marked ? "Something needs attention (marked <--)." : "Something needs attention.");
    return status.consistent ? 0 : 1;
}

}  // namespace

// Needs the folder as the first operand. A missing or wrong folder isn't refused here: it comes
// back in the status, and printStatus words it.
int runStatus(const CliArgs& args) {
    return printStatus(inspectGameFolder(folderArgument(args.operands[0])), args.has("--json"));
}
