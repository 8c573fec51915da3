// carkit-cli restore: the car of a mod package, one recorded car or every
// recorded car, put back as the install records say.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "car_catalogue.h"
#include "car_mod.h"
#include "cli_common.h"
#include "file_ops.h"
#include "game_paths.h"
#include "install_plan.h"
#include "install_record.h"
#include "install_status.h"
#include "platform.h"
#include "text.h"

namespace {

// Restores the given cars from their install records alone: the package
// may be gone or changed since the install.
int restoreFromRecords(const std::string& gameFolder, const std::vector<std::string>& cars,
                       const RestoreOptions& options) {
    int result = 0;
    for (const std::string& car : cars) {
        if (const Result<InstallRecord> record = readInstallRecord(gameFolder, car); !record) {
            std::fprintf(stderr, "Uninstallation stopped, the install record of car %s can't be used:\n%s\n",
                         printableText(car).c_str(), printable(record.problem.text).c_str());
            result = 1;
            continue;
        }
        const CommandOutcome outcome = restoreRecorded(gameFolder, car, options);
        printOutcome(outcome, {Severity::success, Severity::error, Severity::note, Severity::warning}, car);
        if (!outcome.ok) result = 1;
    }
    return result;
}

}  // namespace

// Restore does only what was asked: the package's car (named with --mod, or
// the package in ./mod), one recorded car (--car), or every one (--all).
// Asked nothing and more than one car recorded, it lists them and stops.
int runRestore(const CliArgs& args) {
    const bool all = args.has("--all"), oneCar = args.has("--car"), modGiven = args.has("--mod");
    if (all && oneCar) return usageError("--all and --car exclude each other");
    if (modGiven && (all || oneCar))
        return usageError(std::string(all ? "--all" : "--car") +
                          " restores from the install records alone; leave out --mod");
    const std::string gameFolder = folderArgument(args.operands[0]);
    const std::string beside = folderArgument(modFolderOf(args));
    if (!all && !oneCar && (modGiven || isDirectory(beside.substr(0, beside.size() - 1))))
        return runWithPackage(args, Command::restore, modGiven);

    if (!isGameFolder(gameFolder)) {
        printText(stderr, noGameFolderMessage(Command::restore));
        printGameFolderHint(gameFolder);
        return 1;
    }
    std::vector<std::string> cars = recordedCars(gameFolder);
    if (oneCar) {
        const std::string car = args.value("--car");
        if (!CarCatalogue::entryForId(car)) return failure(unknownCarText(car));
        if (std::find(cars.begin(), cars.end(), car) == cars.end()) {
            std::fprintf(stderr, "%s: no install record for car %s in %s\n", kProgram, car.c_str(),
                         printableText(installRecordFolder(gameFolder)).c_str());
            return 1;
        }
        cars = {car};
    }
    if (cars.empty()) {
        std::fprintf(stderr,
                     "%s: nothing is installed by carkit in %s (no install record in %s).\n"
                     "Give the mod package with --mod DIR to restore from the backups it describes.\n",
                     kProgram, printableText(gameFolder).c_str(),
                     printableText(installRecordFolder(gameFolder)).c_str());
        return 1;
    }
    if (all && !args.has("--dry-run")) {
        // The records are listed and read again under one hold of the lock,
        // so a parallel restore of one car can't make this run say two
        // things about it.
        CommandOutcome start;
        const auto outcomes = restoreEveryRecorded(gameFolder, restoreOptions(args), &start);
        if (outcomes.empty()) {
            printOutcome(start);
            bool failed = false;
            for (const Message& m : start.messages) failed = failed || m.kind == Severity::error;
            if (!failed)
                std::fprintf(stderr, "%s: nothing is installed by carkit in %s any more.\n", kProgram,
                             printableText(gameFolder).c_str());
            return 1;
        }
        int result = 0;
        for (const auto& [car, outcome] : outcomes) {
            printOutcome(outcome, {Severity::success, Severity::error, Severity::note, Severity::warning}, car);
            if (!outcome.ok) result = 1;
        }
        return result;
    }
    if (cars.size() > 1 && !all) {
        std::fprintf(stderr, "%s: which car? ", kProgram);
        printText(stderr, recordedCarsHint(cars));
        return kExitUsage;
    }
    return restoreFromRecords(gameFolder, cars, restoreOptions(args));
}
