/*
 * Turns the copy lint on two built-in specs and an empty list, to show that it stays quiet on good
 * copy and speaks up on bad. The lint comes in as a function, so the same cases can judge another
 * implementation.
 */
#include "PermissionKitSelftest/QXPermissionSpecLintSelftest.hpp"

#include <ostream>
#include <set>

#include "PermissionKit/QXPermissionProbes.hpp"

namespace qx {

QXPermissionSpec QXPermissionSpecLintSelftest::selftestControl() {
    QXPermissionSpec control;
    control.id = "control.screen";
    control.title = "Screen Recording";
    control.benefit = "So it can see the window you are pointing at.";
    control.bullets = {"Read the frontmost window", "Capture a region you select", "Skip anything you have not opened"};
    control.boundary = "Only captures when you actively use these features, never in the background.";
    control.settingsURL = std::string(QXPermissionProbes::Pane::screenRecording);
    return control;
}

// Each weak field is there for a rule named in selftest's list, so improving this copy would make
// the self-test fail.
QXPermissionSpec QXPermissionSpecLintSelftest::selftestDecoy() {
    QXPermissionSpec decoy;
    decoy.id = "decoy.screen";
    decoy.title = "Screen Recording";
    decoy.benefit = "So it can see your screen.";
    decoy.bullets = {"It works better"};
    decoy.boundary = "We take your privacy seriously.";
    decoy.settingsURL = "https://support.example.com/screen";
    decoy.isOptional = true;
    decoy.dialogImageName = "qx-permission-wizard-decoy-not-a-real-resource";
    return decoy;
}

bool QXPermissionSpecLintSelftest::selftest(std::ostream& out, std::ostream& err, const Check& check) {
    // Answering false for every image name makes the decoy's dialog image count as missing,
    // whatever resources are installed.
    const ImageTest none = [](const std::string&, bool) { return false; };
    bool passed = true;

    const QXPermissionSpec control = selftestControl();
    const auto controlFindings = check({control}, none);
    if (!controlFindings.empty()) {
        std::string joined;
        for (const auto& f : controlFindings) joined += (joined.empty() ? "" : ", ") + f.description();
        err << "SELFTEST FAIL: control produced findings: [" << joined << "]\n";
        passed = false;
    }

    const QXPermissionSpec decoy = selftestDecoy();
    // Findings are gathered by rule name, so two findings under one rule count once, and findings
    // from rules outside the list below are ignored.
    std::set<std::string> caught;
    for (const auto& f : check({decoy}, none)) caught.insert(f.rule);
    for (const char* rule : {"three-bullets", "privacy-boundary", "deep-link", "cost-of-skipping", "dialog-image"}) {
        if (caught.contains(rule)) continue;
        err << "SELFTEST FAIL: decoy was not caught by rule '" << rule << "'\n";
        passed = false;
    }

    if (!check({}, none).empty()) {
        err << "SELFTEST FAIL: an empty permission record produced findings\n";
        passed = false;
    }
    // The counts in this line are fixed text and must be changed along with the rule list.
    out << (passed ? "permission-lint selftest OK (1 control clean, decoy caught by 5 rules)"
                   : "permission-lint selftest FAILED")
        << "\n";
    return passed;
}

}  // namespace qx
