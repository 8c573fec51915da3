#include "package_gate.h"

#include "package_check.h"
#include "text.h"

bool packagePassesCheck(const std::string& modFolder, CommandOutcome& outcome) {
    const PackageCheck check = checkPackage(modFolder);
    if (!check.hasErrors()) return true;
    std::string text = "The mod package does not pass carkit-cli check:";
    for (const CheckFinding& finding : check.findings)
        if (finding.level == FindingLevel::error)
            text += "\r\nERROR: " + finding.text + ": " + printableText(finding.path);
    outcome.fail(text + "\r\nNothing was changed.");
    return false;
}
