// The permission record: the wording rule over its copy, the copy with
// another reading, the pane title, the dialog pictures, the product's
// display name and the brand resolved for one appearance.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXWizardBrand.hpp"
#include "PermissionKit/QXWizardProduct.hpp"
#include "support/TestEnv.hpp"

namespace fs = std::filesystem;
using qx::QXPermission;
using Pane = qx::QXPermissionProbes::Pane;

namespace {

// Shares no whole word with "Accessibility", so a place the wording rule missed still shows the
// old word and fails the comparison.
constexpr std::string_view kNewName = "Device Control and Data Access";

// Puts the word in a different setting in nearly every text: before 's, at the end of a bullet,
// before a full stop, inside a longer word. Only pane and paneName decide whether the rule
// applies, so the tests vary those two and leave the copy alone. The probe flag is captured by
// value because the closure is called after this function has returned.
QXPermission record(std::string_view pane, std::string_view paneName, bool probe = false) {
    return QXPermission("p", "Accessibility", "Accessibility's switch lets it work.",
                        {"Turn on Accessibility", "Accessibilityfoo stays", "No word here"},
                        "Never more than Accessibility.", std::string(pane), [probe] { return probe; }, {}, {}, true,
                        "Without Accessibility nothing moves.", {"Accessibility"}, "Tick Accessibility.", true,
                        "Accessibility", {}, false, true, paneName);
}

// The rule needs two things at once: the record is for the accessibility pane, and the pane goes
// by a name other than "Accessibility". The first half meets both; the loop further down breaks
// one at a time.
TEST(QXPermission, TheWordingRuleTouchesOnlyTheAccessibilityPaneUnderAnotherName) {
    const QXPermission renamed = record(Pane::accessibility, kNewName);
    EXPECT_EQ(renamed.title(), kNewName);
    EXPECT_EQ(renamed.benefit(), std::string(kNewName) + "'s switch lets it work.") << "the word before 's";
    // Only whole words are replaced. A letter right after the word, as in "Accessibilityfoo",
    // blocks the change, while the apostrophe in the benefit and the full stop in the boundary end
    // the word and allow it.
    EXPECT_EQ(renamed.bullets(), (std::vector<std::string>{"Turn on " + std::string(kNewName),
                                                          "Accessibilityfoo stays", "No word here"}));
    EXPECT_EQ(renamed.boundary(), "Never more than " + std::string(kNewName) + ".");
    EXPECT_EQ(renamed.costOfSkipping(), "Without " + std::string(kNewName) + " nothing moves.");
    EXPECT_EQ(renamed.rowNote(), "Tick " + std::string(kNewName) + ".");
    EXPECT_EQ(renamed.rowsToTick(), std::vector<std::string>{"Accessibility"}) << "stored as given";
    // resolveDialogImage turns a picture name into a file name such as grant.png, so a reworded
    // name would point at a different file.
    EXPECT_EQ(renamed.dialogImageName(), "Accessibility");

    // The first record has the new name but another pane, the second has the right pane but its
    // usual name. Either one alone must leave the text as it was passed in.
    for (const QXPermission& same : {record(Pane::inputMonitoring, kNewName), record(Pane::accessibility, "Accessibility")}) {
        EXPECT_EQ(same.title(), "Accessibility");
        EXPECT_EQ(same.benefit(), "Accessibility's switch lets it work.");
        EXPECT_EQ(same.bullets()[0], "Turn on Accessibility");
    }
    EXPECT_EQ(QXPermission::paneWord("Accessibility", Pane::accessibility, "Accessibility"), "Accessibility")
        << "the name here changes no text";
}

TEST(QXPermission, ReplacingTheProbeKeepsEverythingElse) {
    const QXPermission renamed = record(Pane::accessibility, kNewName, false);
    // The new probe answers true where the original answers false, so the two readings below show
    // both that the copy took the new one and that the source kept its own.
    const QXPermission copy = renamed.replacingProbe([] { return true; });
    // The first pair of parentheses fetches the stored callable, the second runs it.
    EXPECT_TRUE(copy.probe()());
    EXPECT_FALSE(renamed.probe()());
    // The source is a reworded record on purpose: replacingProbe gets no pane name, so the copy
    // has to carry the reworded text over by itself.
    EXPECT_EQ(copy.title(), renamed.title());
    EXPECT_EQ(copy.benefit(), renamed.benefit());
    EXPECT_EQ(copy.bullets(), renamed.bullets());
    EXPECT_EQ(copy.costOfSkipping(), renamed.costOfSkipping());
    EXPECT_EQ(copy.rowNote(), renamed.rowNote());
    EXPECT_EQ(copy.settingsURL(), renamed.settingsURL());
    EXPECT_EQ(copy.isOptional(), renamed.isOptional());
    EXPECT_EQ(copy.rowsAreAllRequired(), renamed.rowsAreAllRequired());
    EXPECT_EQ(copy.restartsOnStaleGrant(), renamed.restartsOnStaleGrant());
}

TEST(QXPermission, PaneTitleAndPaneFor) {
    const QXPermission onAccessibility = record(Pane::accessibility, "Accessibility");
    // The flags are listen access denied and Accessibility on. Both true moves the card to Input
    // Monitoring, and the title follows the pane the user has to open, not the record's own pane.
    EXPECT_EQ(onAccessibility.paneTitle(true, true, kNewName), "Input Monitoring");
    EXPECT_EQ(onAccessibility.paneTitle(false, true, kNewName), kNewName) << "listen access merely undetermined";
    EXPECT_EQ(onAccessibility.paneTitle(), "Accessibility") << "no denied answer on this system";
    // record() gives every record the title "Accessibility", and the wording rule skips this pane.
    // Getting that word back therefore shows that other panes answer with their title and ignore
    // both the flags and the name passed in.
    EXPECT_EQ(record(Pane::inputMonitoring, kNewName).paneTitle(true, true, kNewName), "Accessibility") << "its title";

    using Probes = qx::QXPermissionProbes;
    // The move needs both flags and the accessibility pane; dropping any one of the three
    // conditions returns the pane unchanged.
    EXPECT_EQ(Probes::paneFor(Pane::accessibility, true, true), Pane::inputMonitoring);
    EXPECT_EQ(Probes::paneFor(Pane::accessibility, true, false), Pane::accessibility);
    EXPECT_EQ(Probes::paneFor(Pane::accessibility, false, true), Pane::accessibility);
    EXPECT_EQ(Probes::paneFor(Pane::screenRecording, true, true), Pane::screenRecording);
    EXPECT_FALSE(Probes::listenEventDenied());
}

TEST(QXPermission, DialogPicturesPreferTheAppearancesOwn) {
    // The steps build on one another: an empty folder, then the plain picture, then one for each
    // appearance. The plain picture must be checked before the others exist, since they win from
    // then on.
    const fs::path images = orlen::test::freshFolder("images");
    // The stream is a temporary, so the file is closed when the statement ends and the next lookup
    // finds it. The content is no real picture, as the lookup goes by the file's presence.
    auto make = [&](const std::string& name) { std::ofstream(images / (name + ".png")) << "png"; };
    EXPECT_EQ(QXPermission::resolveDialogImage("grant", true, images), std::nullopt);
    make("grant");
    EXPECT_EQ(QXPermission::resolveDialogImage("grant", true, images), images / "grant.png");
    EXPECT_EQ(QXPermission::resolveDialogImage("grant", false, images), images / "grant.png");
    make("grant-dark");
    make("grant-light");
    EXPECT_EQ(QXPermission::resolveDialogImage("grant", true, images), images / "grant-dark.png");
    EXPECT_EQ(QXPermission::resolveDialogImage("grant", false, images), images / "grant-light.png");
    // A folder bearing the right name must not be returned, so existence alone is not enough.
    fs::create_directories(images / "folder.png");
    EXPECT_EQ(QXPermission::resolveDialogImage("folder", true, images), std::nullopt) << "not a file";
}

TEST(QXWizardProduct, DisplayNameFromTheDesktopEntryElseTheName) {
    // The slug gives the entry's file name, applications/orlen-player.desktop under a data folder;
    // the name is the fallback.
    const qx::QXWizardProduct product{"Orlen Player", "orlen-player", {}, {}, {}, {}};
    const fs::path first = orlen::test::freshFolder("share-a"), second = orlen::test::freshFolder("share-b");
    EXPECT_EQ(product.bundleDisplayName({first, second}), "Orlen Player") << "no entry";
    fs::create_directories(second / "applications");
    // Placed in the second folder so the search has to pass the first. A Name in another group and
    // a Name[de] both come before the wanted line, so a reader that takes the first Name it meets
    // would fail.
    std::ofstream(second / "applications" / "orlen-player.desktop")
        << "[Desktop Action New]\nName=Not this\n[Desktop Entry]\nType=Application\nName[de]=Orlen Spieler\nName=Orlen TV\n";
    EXPECT_EQ(product.bundleDisplayName({first, second}), "Orlen TV");
    fs::create_directories(first / "applications");
    // An entry found in the first folder ends the search even without a Name: the answer falls
    // back to the product's name and not to "Orlen TV" from the second folder.
    std::ofstream(first / "applications" / "orlen-player.desktop") << "[Desktop Entry]\nType=Application\n";
    EXPECT_EQ(product.bundleDisplayName({first, second}), "Orlen Player") << "the first entry has no name";

    const auto placeholder = qx::QXWizardProduct::placeholder();
    EXPECT_EQ(placeholder.name, "App");
    EXPECT_EQ(placeholder.slug, "app");
    EXPECT_TRUE(placeholder.legacyBundleIdentifiers.empty());
    EXPECT_TRUE(placeholder.ownedBundleFolders.empty());
}

TEST(QXResolvedBrand, FillsTheOptionalColoursFromTheMutedInk) {
    // Makes colours that can be traced: the first number tells which argument a colour came from,
    // the second is 1 for dark and 0 for light.
    auto fixed = [](double v) { return [v](bool dark) { return qx::QXWizardColor{v, dark ? 1.0 : 0.0, 0, 1}; }; };
    int marks = 0;
    // Leaves out the optional colours so the fallbacks show. The counter is captured by reference
    // to reveal when the mark is really made.
    const qx::QXWizardBrand bare(fixed(0.1), fixed(0.2), fixed(0.3), {}, fixed(0.4), {}, [&marks](bool dark) {
        ++marks;
        return qx::QXView(std::string(dark ? "dark mark" : "light mark"));
    });
    EXPECT_EQ(marks, 0) << "no mark is made before a screen asks";
    const qx::QXResolvedBrand dark(bare, true);
    const qx::QXWizardColor muted{0.3, 1, 0, 1};
    EXPECT_EQ(dark.inkMuted, muted);
    EXPECT_EQ(dark.accentText, dark.accent) << "an absent accent text answers with the accent";
    EXPECT_EQ(dark.card, muted.withOpacity(0.06));
    EXPECT_EQ(dark.tag, muted.withOpacity(0.14));
    EXPECT_EQ(dark.quiet, muted.withOpacity(0.5));
    EXPECT_EQ(dark.tagInk, muted);
    // These three have no fallback and stay empty, unlike card, tag and quiet, which are derived
    // from the muted ink.
    EXPECT_EQ(dark.ground, std::nullopt);
    EXPECT_EQ(dark.cardLine, std::nullopt);
    EXPECT_EQ(dark.groundTop, std::nullopt);
    EXPECT_EQ(std::any_cast<std::string>(dark.mark), "dark mark");

    // Every colour has its own first number, so two swapped arguments would show up in the checks
    // below.
    const qx::QXWizardBrand full(fixed(0.1), fixed(0.2), fixed(0.3), fixed(0.5), fixed(0.4), fixed(0.6), {},
                                 fixed(0.7), fixed(0.8), fixed(0.9), fixed(0.05), fixed(0.15));
    const qx::QXResolvedBrand light(full, false);
    EXPECT_EQ(light.ground, (qx::QXWizardColor{0.5, 0, 0, 1}));
    EXPECT_EQ(light.accentText, (qx::QXWizardColor{0.6, 0, 0, 1}));
    EXPECT_EQ(light.card, (qx::QXWizardColor{0.7, 0, 0, 1}));
    EXPECT_EQ(light.tag, (qx::QXWizardColor{0.8, 0, 0, 1}));
    EXPECT_EQ(light.tagInk, (qx::QXWizardColor{0.9, 0, 0, 1}));
    // quiet has no argument of its own. With a tag ink given it is that ink at full strength, 0.9
    // here; without one it was the muted ink at half opacity above.
    EXPECT_EQ(light.quiet, (qx::QXWizardColor{0.9, 0, 0, 1}));
    EXPECT_EQ(light.cardLine, (qx::QXWizardColor{0.05, 0, 0, 1}));
    EXPECT_EQ(light.groundTop, (qx::QXWizardColor{0.15, 0, 0, 1}));
    EXPECT_FALSE(light.mark.has_value());
}

}  // namespace
