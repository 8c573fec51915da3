#include "package_gate.h"

#include "package_check.h"
#include "text.h"

namespace {

// A car file gone since the package was loaded is install's own copy
// failure: it names the file, the source and the target in the window's
// words and goes to the log, before anything changes.
bool leftToTheCopy(const Problem& finding, const std::string& modFolder) {
    return finding.code == ProblemCode::notFound &&
           (finding.path == modFolder + "geometry.bin" || finding.path == modFolder + "textures.bin");
}

}  // namespace

bool packagePassesCheck(const std::string& modFolder, CommandOutcome& outcome, bool loaded) {
    const PackageCheck check = checkPackage(modFolder);
    std::string text = "The mod package does not pass carkit-cli check:";
    bool refused = false;
    for (const Problem& finding : check.findings) {
        if (finding.severity != Severity::error || (loaded && leftToTheCopy(finding, modFolder))) continue;
        text += "\nERROR: " + finding.text + ": " + printableText(finding.path);
        refused = true;
    }
    if (!refused) return true;
    outcome.fail(text + "\nNothing was changed.");
    return false;
}
