/*
 * Turns a command line into at most one tool, self-test or snapshot run. A single static table
 * holds the flags, the argument rule, the callback and the help lines of every row, and the help
 * text and the flag set are both derived from it, so a new row reaches all three at once.
 * OrlenMain::main hands the arguments to dispatch, which walks the table from the top; the first
 * callback that answers a status ends the walk, and main returns that status. A callback either
 * does its work here or goes back through OrlenMain to load the system or application library. An
 * empty answer from dispatch means no row took the run, and main goes on to the window.
 */
#include "Launch/CliDispatch.hpp"
#include "Launch/OrlenMain.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "ChannelKeys/PellimarPack.hpp"
#include "ChannelModelVerify/ChannelModelVerify.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/PellimarCLI.hpp"
#include "MenuKitSelftest/MenuKitBridgeSelftest.hpp"
#include "ChannelModelSelftest/PellimarCLISelftest.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Rail/RailFocus.hpp"
#include "RailSelftest/RailFocusSelftest.hpp"
#include "SettingsSelftest/WindowShapeReporterSelftest.hpp"
#include "Support/LocalNetworkFlag.hpp"
#include "SupportSelftest/LocalNetworkFlagSelftest.hpp"
#include "SupportSelftest/SelftestFocusGuard.hpp"
#include "SupportSelftest/TestPreferenceShieldSelftest.hpp"
#include "Support/TestPreferenceShield.hpp"
#include "UpdateExperience/HelpAddresses.hpp"
#include "UpdateExperienceSelftest/HelpAddressesSelftest.hpp"

namespace orlen {

namespace {

using Args = CliDispatch::Args;
using Arg = CliDispatch::Arg;

// The search starts at 1 so that the program's own name can never count as a flag. The comparison
// is of whole arguments: for "orlen-player a --version" the answer to "--version" is 2, while
// "--version=1" would not match.
std::optional<size_t> firstIndex(const Args& args, const std::string& flag) {
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i] == flag) return i;
    return std::nullopt;
}

// The group a usage line is listed under, by its flag.
enum class Group { option, tool, selftest, snapshot };

// Sorts by the start of the synopsis, since a synopsis may carry arguments after its flag. The
// first prefix that fits wins, and whatever fits none is listed as a tool: "--shot-menu-kit
// FOLDER" is a snapshot, "--permission-lint [...]" a tool. A new self-test therefore needs a
// "--selftest-" name to be listed with the others.
Group groupOf(const std::string& synopsis) {
    if (synopsis.starts_with("--selftest-")) return Group::selftest;
    if (synopsis.starts_with("--snapshot-") || synopsis.starts_with("--shot-")) return Group::snapshot;
    if (synopsis.starts_with("-h") || synopsis.starts_with("--help") || synopsis.starts_with("--version"))
        return Group::option;
    return Group::tool;
}

}  // namespace

// The label must bring its own separator, as "help: " does: with an empty list the line reads
// "help: PASS (0 failures)" and the answer is 0; with two failures, two FAIL lines come first,
// then "help: FAIL (2 failures)", and the answer is 1.
int CliDispatch::summarize(const std::string& label, const std::vector<std::string>& failures) {
    for (auto& f : failures) std::cout << "FAIL: " << f << "\n";
    std::cout << label << (failures.empty() ? "PASS" : "FAIL") << " (" << failures.size() << " failures)\n";
    std::cout.flush();
    return failures.empty() ? 0 : 1;
}

int CliDispatch::notMeasured(const std::string& flag, const std::string& reason) {
    std::cerr << "NOT MEASURED: " << flag << ": " << reason << "\n";
    std::cerr.flush();
    // Kept apart from the 0 and 1 of summarize, so a caller can tell a check that could not run
    // from one that failed; the usage text promises this number.
    return 3;
}

// The order of the rows is behaviour, not layout: dispatch tries them from the top, so when two
// flags are given the upper row wins wherever they stand on the command line. The focus guard's
// self-test must stay first, because dispatch arms the guard as soon as it reaches a row with
// another leading flag.
const std::vector<CliDispatch::Row>& CliDispatch::rows() {
    // Built at the first call and kept until the process ends, so the references that usage,
    // cliFlags and dispatch take into it stay valid. Each entry gives flags, argument rule,
    // callback and usage lines in the order of Row's fields; notBuilt is left at false.
    static const std::vector<Row> table = {
        {{"--selftest-focus-guard"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             return SelftestFocusGuard::selftest(services.notifications, services.windows);
         },
         {{"--selftest-focus-guard", "checks that a tool run cannot take the keyboard focus"}}},
        // The grab an armed guard must catch and turn into an ended run.
        {{"--selftest-focus-guard-decoy"}, Arg::none,
         [](const Args&, size_t, EntryServices&) -> std::optional<int> {
             AppActivation::activateIgnoringOthers();
             // Reached only when the activation call came back, that is, when no armed guard ended
             // the run inside it. That counts as the failure, hence status 1.
             std::cerr << "focus guard decoy: activate was NOT intercepted\n";
             std::cerr.flush();
             return 1;
         },
         {{"--selftest-focus-guard-decoy", "tries to take the focus; an armed focus guard ends the run"}}},
        // The usage, from the table itself; it needs nothing but this library.
        {{"--help", "-h"}, Arg::none,
         [](const Args&, size_t, EntryServices&) -> std::optional<int> {
             // The callback may call usage, which reads this same table, because it runs only
             // after the table is complete. Calling usage or rows while the table is being filled
             // would re-enter the static's initialisation, which the language leaves undefined.
             std::cout << usage();
             std::cout.flush();
             return 0;
         },
         {{"-h, --help", "prints this help and exits"}}},
        // The name and version, as command-line programs print them; nothing
        // else is loaded or started.
        {{"--version"}, Arg::none,
         [](const Args&, size_t, EntryServices&) -> std::optional<int> {
             // The line already ends in a line feed, so none is added here.
             std::cout << versionLine();
             std::cout.flush();
             return 0;
         },
         {{"--version", "prints the program's name and version and exits"}}},
        {{"--permission-check"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             // The permission layer's memory and probes: the system library
             // carries them, and nothing of the toolkit is loaded.
             return OrlenMain::runSystemTool({"--permission-check"}, services);
         },
         {{"--permission-check", "prints the remotes' permission readings as one JSON line"}}},
        // The legacy identity repair's tool, routed once the catalogue is
        // configured without writing state (in the system library).
        {{"--permission-repair-legacy"}, Arg::wholeList,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             // The tool expects its flag in front, wherever the user typed it.
             std::vector<std::string> tool{args[at]};
             // Counting from 0 passes the program's name on too: "orlen-player --dry-run
             // --permission-repair-legacy" becomes "--permission-repair-legacy orlen-player
             // --dry-run". The keychain row below starts at 1 and leaves the name out.
             for (size_t i = 0; i < args.size(); ++i)
                 if (i != at) tool.push_back(args[i]);
             return OrlenMain::runSystemTool(tool, services);
         },
         {{"--permission-repair-legacy MODE",
           "prints (MODE --dry-run), carries out (--apply) or checks (--selftest) the repair of old ids' copies"}}},
        // The wizard's screens drawn off screen: the application library
        // carries the tool. Without a folder after it the row does not apply.
        {{"--permission-windowshot"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             // Reading at + 1 without a test relies on Arg::required: dispatch skips the row when
             // nothing follows the flag. The snapshot rows below lean on the same rule, so
             // changing such a row's Arg to none or optional would need a bounds check here.
             return OrlenMain::runOffscreenTool("--permission-windowshot", {args[at + 1]}, services);
         },
         {{"--permission-windowshot FOLDER", "draws the permission wizard's windows into FOLDER"}}},
        // The command launcher's rows: read from the preferences and the
        // catalogue alone, without the toolkit's libraries.
        {{"--pellimar-rows"}, Arg::optional,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             // Put together in the same way as in the "--selftest-pellimar" row, so that the
             // self-test judges the presence this listing uses. A change to the stores or the
             // clock belongs in both.
             ChannelPresence presence(services.preferences.standardStore(),
                                      ChannelModelVerify::read(services.environment).presence, {{}, Clock::system()});
             // Dispatch does not check an optional argument, so the bound is tested here; with the
             // flag standing last, the query is an empty string.
             return PellimarCLI::printRows(presence, at + 1 < args.size() ? args[at + 1] : std::string(), std::cout);
         },
         {{"--pellimar-rows [QUERY]", "prints the command launcher's rows for QUERY as JSON"}}},
        {{"--selftest-pellimar"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             ChannelPresence presence(services.preferences.standardStore(),
                                      ChannelModelVerify::read(services.environment).presence, {{}, Clock::system()});
             PellimarCLISelftest::Check check;
             // The pack is looked up under the bundle folder, which is two levels above the
             // executable's file, or the current folder when the executable's path is not known.
             check.pack = OrlenMain::bundlePath() / PellimarPack::packPath;
             // Handed over as a callback so that the application library is loaded only if the
             // self-test asks for the row ids. When the library's entry is missing, the list comes
             // back empty and `why` holds the reason, so an empty list has to be read together
             // with `why`.
             check.paletteRowIDs = [&](std::string& why) { return OrlenMain::paletteRowIDs(why, services); };
             return PellimarCLISelftest::selftest(presence, services.preferences.standardStore(), check, std::cout);
         },
         {{"--selftest-pellimar", "checks the command launcher's rows and catalogue"}}},
        {{"--selftest-local-network"}, Arg::none,
         [](const Args&, size_t, EntryServices&) -> std::optional<int> { return LocalNetworkFlagSelftest::selftest(); },
         {{"--selftest-local-network", "checks the stored local-network answer on a scratch store"}}},
        {{"--selftest-pref-shield"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             return TestPreferenceShieldSelftest::selftestCLI(services.preferences);
         },
         {{"--selftest-pref-shield", "checks that a test instance never writes the user's preferences"}}},
        {{"--meta-eval"}, Arg::requiredPair,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             // The evaluation reaches the catalogue through curl and reads
             // titles through ICU: the system library carries it.
             return OrlenMain::runSystemTool({args[at], args[at + 1], args[at + 2]}, services);
         },
         {{"--meta-eval SET REPORT", "scores title matching on the labelled SET and writes REPORT"}}},
        {{"--selftest-keychain"}, Arg::wholeList,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             // The keyring is libsecret's: the system library carries it. Its
             // sub-options ride along wherever they stand.
             std::vector<std::string> rest{args[at]};
             // From 1, so the program's name is dropped, and the flag's own place is passed over
             // because it already stands in front: "orlen-player --sync-probe mint
             // --selftest-keychain" becomes "--selftest-keychain --sync-probe mint". The other
             // arguments keep their order, which a sub-option followed by its value depends on.
             for (size_t i = 1; i < args.size(); ++i)
                 if (i != at) rest.push_back(args[i]);
             return OrlenMain::runSystemTool(std::move(rest), services);
         },
         {{"--selftest-keychain [--passphrase-migrate] [--sync-probe mint|read|clear]",
           "checks where the sign-in code is kept on the keyring"}}},
        {{"--selftest-signins"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             // The archive check reads SQLite: the system library carries it.
             return OrlenMain::runSystemTool({"--selftest-signins"}, services);
         },
         {{"--selftest-signins", "checks the sign-in formats, the website-data archive and its restore"}}},
        {{"--selftest-stream-logins"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             // The keyring is libsecret's: the system library carries it.
             return OrlenMain::runSystemTool({"--selftest-stream-logins"}, services);
         },
         {{"--selftest-stream-logins", "checks the streaming services' logins on the keyring"}}},
        {{"--selftest-update-experience"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             // The application object without a window, adopted as at launch.
             return OrlenMain::runOffscreenTool("--selftest-update-experience", {}, services);
         },
         {{"--selftest-update-experience", "checks the update card's hold rules and the Software Update submenu"}}},
        {{"--selftest-menu-kit", "--shot-menu-kit"}, Arg::wholeList,
         [](const Args& args, size_t, EntryServices&) -> std::optional<int> {
             // "--shot-menu-kit" needs an output folder; without it the row does not apply.
             // The contrast self-test (which wins) reads only the palettes:
             // nothing graphical is loaded.
             if (firstIndex(args, "--selftest-menu-kit")) return MenuKitBridgeSelftest::selftestCLI(std::cout);
             // The position dispatch found is no use here: it is the earlier of the row's two
             // flags, which need not be this one. So the row looks up each flag by itself.
             auto shot = firstIndex(args, "--shot-menu-kit");
             // With "orlen-player --shot-menu-kit" the flag is at 1 and 1 + 1 is not below the
             // size 2, so the row declines and dispatch goes on to the rows after it. The call
             // below can decline as well: a negative status from the library comes back as an
             // empty answer.
             if (!(shot && *shot + 1 < args.size())) return std::nullopt;
             // The kit's painters live in the application's library; loading
             // it starts no toolkit, display or bus.
             return OrlenMain::runMenuKitTool(args);
         },
         {{"--selftest-menu-kit", "checks the menu kit's colour contrast in both themes"},
          {"--shot-menu-kit FOLDER", "draws the menu kit's pictures into FOLDER"}}},
        {{"--permission-lint"}, Arg::wholeList,
         [](const Args& args, size_t, EntryServices& services) -> std::optional<int> {
             // The self-tests measure text with the toolkit's fonts: the
             // application library carries the tool, handed every argument.
             return OrlenMain::runOffscreenTool("--permission-lint", args, services);
         },
         {{"--permission-lint [--selftest|--checklist-demo|--drag-demo [PANE] [--seconds N] [--out DIR]]",
           "checks the permission wizard's texts, runs its six self-tests, or runs one of its demos"}}},
        {{"--snapshot-clamshell-wizard"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             // runOffscreenTool puts the flag in front of this list, so the library's entry
             // receives the flag and the folder, without the program's name.
             return OrlenMain::runOffscreenTool("--snapshot-clamshell-wizard", {args[at + 1]}, services);
         },
         {{"--snapshot-clamshell-wizard FOLDER", "draws the Clamshell Mode window into FOLDER"}}},
        {{"--snapshot-music"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-music", {args[at + 1]}, services);
         },
         {{"--snapshot-music DIR", "draws the music home, an album page and the transport into DIR"}}},
        {{"--snapshot-settings-kit"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             // Flags are compared whole, so this row does not catch "--snapshot-settings" further
             // down, although that name is the beginning of this one.
             return OrlenMain::runOffscreenTool("--snapshot-settings-kit", {args[at + 1]}, services);
         },
         {{"--snapshot-settings-kit FOLDER", "draws the settings kit's sample pane into FOLDER"}}},
        {{"--snapshot-episodes"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-episodes", {args[at + 1]}, services);
         },
         {{"--snapshot-episodes FOLDER",
           "draws the episode checklist of fixture show 1 and an open links menu, light and dark, into FOLDER"}}},
        {{"--snapshot-upnext"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-upnext", {args[at + 1]}, services);
         },
         {{"--snapshot-upnext FOLDER",
           "draws the home screen's Up Next row on the fixture shows and offer, light and dark, into FOLDER"}}},
        {{"--snapshot-coming-soon-detail"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-coming-soon-detail", {args[at + 1]}, services);
         },
         {{"--snapshot-coming-soon-detail FOLDER",
           "draws the Coming Soon detail sheet's film, show and day pages of the fixtures, light and dark, into FOLDER"}}},
        {{"--snapshot-watching"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-watching", {args[at + 1]}, services);
         },
         {{"--snapshot-watching FOLDER",
           "draws the Settings window's Watching pane on the fixture shows, light and dark, into FOLDER"}}},
        {{"--snapshot-account-signed-in"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-account-signed-in", {args[at + 1]}, services);
         },
         {{"--snapshot-account-signed-in FOLDER",
           "draws the account row signed in and the signed-in notice into FOLDER"}}},
        {{"--snapshot-signin-cards"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-signin-cards", {args[at + 1]}, services);
         },
         {{"--snapshot-signin-cards FOLDER",
           "draws the sign-in sync's lock choice, code cards and replace card, light and dark, into FOLDER"}}},
        {{"--snapshot-stream-logins"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-stream-logins", {args[at + 1]}, services);
         },
         {{"--snapshot-stream-logins FOLDER",
           "draws the stream-login rows and their entry sheet, light and dark, into FOLDER"}}},
        {{"--snapshot-dropbox-signin"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-dropbox-signin", {args[at + 1]}, services);
         },
         {{"--snapshot-dropbox-signin FOLDER",
           "draws the Dropbox sign-in window on the configured authorize page into FOLDER"}}},
        {{"--snapshot-feedback-composer"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-feedback-composer", {args[at + 1]}, services);
         },
         {{"--snapshot-feedback-composer FOLDER",
           "draws the Send Feedback composer's form and thank-you screen, light and dark, into FOLDER"}}},
        {{"--snapshot-feedback-banner"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-feedback-banner", {args[at + 1]}, services);
         },
         {{"--snapshot-feedback-banner FOLDER",
           "draws the screenshot banner over a window, light and dark, into FOLDER"}}},
        {{"--snapshot-signin-chooser"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-signin-chooser", {args[at + 1]}, services);
         },
         {{"--snapshot-signin-chooser FOLDER",
           "draws the account kit's sign-in method chooser, plain and after a failed sign-in, light and dark, into "
           "FOLDER"}}},
        {{"--snapshot-update-surfaces"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-update-surfaces", {args[at + 1]}, services);
         },
         {{"--snapshot-update-surfaces FOLDER",
           "draws the update card (plain, critical, with notes), the just-updated toast, the Software Update menu "
           "and the switch panel, light and dark, into FOLDER"}}},
        {{"--snapshot-quick-player"}, Arg::requiredAndOptional,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             // Dispatch has made sure of FOLDER only. FRAME is added when something follows it, so
             // the library gets one or two arguments after the flag and can tell by their number
             // whether a frame was given.
             std::vector<std::string> rest{args[at + 1]};
             if (at + 2 < args.size()) rest.push_back(args[at + 2]);
             return OrlenMain::runOffscreenTool("--snapshot-quick-player", rest, services);
         },
         {{"--snapshot-quick-player FOLDER [FRAME]", "draws the Quick Player's controls (over FRAME) into FOLDER"}}},
        {{"--snapshot-wizard"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-wizard", {args[at + 1]}, services);
         },
         {{"--snapshot-wizard FOLDER", "draws the Apple TV remote's wizard into FOLDER"}}},
        {{"--selftest-help"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             // The targets' rules read the settings alone: nothing graphical is loaded.
             const qx::HelpAddresses help(services.preferences.standardStore(), qx::HelpAddresses::buildWebsite(),
                                          qx::HelpAddresses::buildSupportEmail());
             // The self-test answers a list of failures rather than a status; summarize prints
             // them and turns the list into 0 or 1.
             return summarize("help: ", qx::HelpAddressesSelftest::selftest(help));
         },
         {{"--selftest-help", "checks the Help menu's targets"}}},
        {{"--selftest-offscreen-shot"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             // The empty list leaves the flag as the one argument the library's entry receives.
             return OrlenMain::runOffscreenTool("--selftest-offscreen-shot", {}, services);
         },
         {{"--selftest-offscreen-shot", "checks the off-screen pictures and prints their timings"}}},
        {{"--selftest-updater-location"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             // The location rule reads paths through ICU: the system library carries it.
             return OrlenMain::runSystemTool({"--selftest-updater-location"}, services);
         },
         {{"--selftest-updater-location", "checks which install folders the updater keeps up to date"}}},
        {{"--selftest-settings-search"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             // The search lower-cases through ICU: the system library carries it.
             return OrlenMain::runSystemTool({"--selftest-settings-search"}, services);
         },
         {{"--selftest-settings-search", "checks the Settings window's search"}}},
        {{"--selftest-window-shape"}, Arg::none,
         [](const Args&, size_t, EntryServices&) -> std::optional<int> {
             // The numbers' rule alone, without the widget that writes them: nothing graphical is loaded.
             return summarize("window-shape: ", WindowShapeReporterSelftest::selftest());
         },
         {{"--selftest-window-shape", "checks the window-shape report's numbers"}}},
        {{"--snapshot-settings"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-settings", {args[at + 1]}, services);
         },
         {{"--snapshot-settings FOLDER", "draws the Settings window, plain and searched, into FOLDER"}}},
        {{"--selftest-rail-focus"}, Arg::none,
         [](const Args&, size_t, EntryServices&) -> std::optional<int> {
             return summarize("rail-focus: ", RailFocusSelftest::selftest());
         },
         {{"--selftest-rail-focus", "checks the rail's focus rules"}}},
    };
    return table;
}

#ifndef ORLEN_VERSION
#error "the build states the program's version (src/OrlenApp/Launch/CMakeLists.txt)"
#endif

// The literals are joined at compile time, so ORLEN_VERSION has to be defined as a quoted string;
// a bare number would not compile.
std::string CliDispatch::versionLine() { return "orlen-player (Orlen Player) " ORLEN_VERSION "\n"; }

// Goes over the table once to measure the description column, then once for each group to write
// the lines. Within a group the lines keep the table's order, so moving a row for the sake of
// dispatch also moves it in the help.
std::string CliDispatch::usage() {
    std::string out =
        "Usage: orlen-player [FILE | LINK]...\n"
        "       orlen-player OPTION [ARGUMENT]...\n"
        "\n"
        "Starts Orlen Player. A FILE opens in the Quick Player; an orlen: LINK (orlen://home,\n"
        "orlen://library, orlen://channel/ID) is followed. When a copy is already running, it\n"
        "takes the files and links and this one ends.\n"
        "A tool, self-test or snapshot runs without a window and ends with its own status;\n"
        "3 means this build cannot measure it.\n";
    // The descriptions stand in one column after the synopses that fit in
    // `usageSynopsisWidth`; a longer synopsis is followed by two spaces, so
    // one long call does not push every line past the terminal's width.
    std::size_t width = 0;
    // Only synopses that fit are measured. Of the present rows the widest is
    // "--snapshot-coming-soon-detail FOLDER" with exactly 36 characters, so the column is as wide
    // as the limit allows.
    for (const auto& row : rows())
        for (const auto& line : row.usage)
            if (line.synopsis.size() <= usageSynopsisWidth) width = std::max(width, line.synopsis.size());
    // The sections appear in this order. Each value of Group needs an entry here, or the lines
    // sorted into it would be printed nowhere.
    const std::pair<Group, const char*> groups[] = {
        {Group::option, "Options"}, {Group::tool, "Tools"}, {Group::selftest, "Self-tests"}, {Group::snapshot, "Snapshots"}};
    for (const auto& [group, title] : groups) {
        out += "\n";
        out += title;
        out += ":\n";
        for (const auto& row : rows())
            for (const auto& line : row.usage) {
                // The test is for each line and not for each row, so one row may show up in two
                // sections: the menu kit's row has one line under Self-tests and one under
                // Snapshots.
                if (groupOf(line.synopsis) != group) continue;
                // With a width of 36, "--version" (9 characters) gets 36 - 9 + 2 = 29 spaces and
                // its description starts after 40 characters. "--snapshot-quick-player FOLDER
                // [FRAME]" has 38 and gets just 2. The comparison must come before the
                // subtraction: the sizes are unsigned, and 36 - 38 would wrap to a huge count.
                const std::size_t pad = line.synopsis.size() < width ? width - line.synopsis.size() + 2 : 2;
                out += "  " + line.synopsis + std::string(pad, ' ') + line.what;
                out += row.notBuilt ? " (not in this build)\n" : "\n";
            }
    }
    return out;
}

// main passes this set to the launch gate's test before any dispatch, and isCommandLineRun
// consults it for flags without two dashes. Taking it from the rows keeps it in step with what
// dispatch can match.
const std::set<std::string>& CliDispatch::cliFlags() {
    static const std::set<std::string> flags = [] {
        std::set<std::string> s;
        for (auto& row : rows())
            for (auto& f : row.flags) s.insert(f);
        return s;
    }();
    return flags;
}

// Searching backwards from position 0 makes rfind a test for the prefix alone. An unknown
// "--something" counts as well, although no row will match it; "-h" counts only because the table
// lists it, and a file name or an orlen: link does not count.
bool CliDispatch::isCommandLineRun(const Args& args) {
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].rfind("--", 0) == 0 || cliFlags().contains(args[i])) return true;
    return false;
}

// The table's order decides and not the user's: "orlen-player --version --help" prints the help,
// because that row stands higher. A row is passed over when its flag is absent, when its required
// arguments are missing or when its callback declines. The guard belongs to the caller because it
// has to go on watching after this function has returned.
std::optional<int> CliDispatch::dispatch(const Args& args, EntryServices& services, SelftestFocusGuard& guard) {
    // Leaves before anything is changed, so a plain launch keeps its activation state and the
    // guard stays unarmed.
    if (!isCommandLineRun(args)) return std::nullopt;
    // A tool run never shows itself; put back when no row matches.
    const bool wasProhibited = AppActivation::prohibited();
    AppActivation::setProhibited(true);
    bool armingDone = false;
    for (auto& row : rows()) {
        // The guard's own self-test runs unarmed; every later row runs armed
        // when the build asks for it.
        if (!armingDone && row.flags.front() != "--selftest-focus-guard") {
            // Done on reaching the first row that is not the guard's own self-test, whether or not
            // that row matches, and before its callback can run. Once is enough, which armingDone
            // sees to. When the self-test's row has already answered, this line is never reached.
            guard.armIfRequested(args);
            armingDone = true;
        }
        std::optional<size_t> at;
        for (auto& f : row.flags) {
            auto i = firstIndex(args, f);
            // Keeps the earliest place of any of the row's spellings: in "orlen-player -h --help"
            // the first flag of the row is found at 2, then "-h" at 1, and 1 is kept. The
            // callback's arguments are counted from there.
            if (i && (!at || *i < *at)) at = i;
        }
        if (!at) continue;
        // The position is always below the size, so this cannot wrap. For "orlen-player
        // --meta-eval SET REPORT" it is 4 - 1 - 1 = 2, just enough for a required pair.
        size_t after = args.size() - *at - 1;  // arguments that follow the flag
        // Too few arguments is not an error: the row is skipped, and if no other row takes the
        // run, main opens the window. The kinds optional and wholeList are not tested here, so
        // their callbacks must check the bounds themselves.
        if ((row.arg == Arg::required || row.arg == Arg::requiredAndOptional) && after < 1) continue;
        if (row.arg == Arg::requiredPair && after < 2) continue;
        // The condition asks whether there is a status, not whether it is nonzero, so a tool that
        // succeeds with 0 ends the walk too. The prohibition stays in force on this path, as the
        // process is about to end.
        if (auto status = row.run(args, *at, services)) return status;
    }
    // Reached when every row was passed over or declined. The run now becomes a windowed launch,
    // which has to be able to come to the front again if it could before.
    AppActivation::setProhibited(wasProhibited);
    return std::nullopt;
}

}  // namespace orlen
