#include "Launch/CliDispatch.hpp"
#include "Launch/OrlenMain.hpp"

#include <cstdio>
#include <iostream>

#include "ChannelKeys/PellimarPack.hpp"
#include "ChannelModel/ChannelModelVerify.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/PellimarCLI.hpp"
#include "Platform/AppActivation.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Rail/RailFocus.hpp"
#include "Support/LocalNetworkFlag.hpp"
#include "Support/SelftestFocusGuard.hpp"
#include "Support/TestPreferenceShield.hpp"

namespace orlen {

namespace {

using Args = CliDispatch::Args;
using Arg = CliDispatch::Arg;

std::optional<size_t> firstIndex(const Args& args, const std::string& flag) {
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i] == flag) return i;
    return std::nullopt;
}

// A tool whose subsystem this build does not carry yet.
std::function<std::optional<int>(const Args&, size_t, EntryServices&)> pending(const char* reason) {
    return [reason](const Args& args, size_t at, EntryServices&) -> std::optional<int> {
        return CliDispatch::notMeasured(args[at], reason);
    };
}

}  // namespace

int CliDispatch::summarize(const std::string& label, const std::vector<std::string>& failures) {
    for (auto& f : failures) std::cout << "FAIL: " << f << "\n";
    std::cout << label << (failures.empty() ? "PASS" : "FAIL") << " (" << failures.size() << " failures)\n";
    std::cout.flush();
    return failures.empty() ? 0 : 1;
}

int CliDispatch::notMeasured(const std::string& flag, const std::string& reason) {
    std::cerr << "NOT MEASURED: " << flag << ": " << reason << "\n";
    std::cerr.flush();
    return 3;
}

const std::vector<CliDispatch::Row>& CliDispatch::rows() {
    static const std::vector<Row> table = {
        {{"--selftest-focus-guard"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             return SelftestFocusGuard::selftest(services.notifications, services.windows);
         }},
        // The grab an armed guard must catch and turn into an ended run.
        {{"--selftest-focus-guard-decoy"}, Arg::none,
         [](const Args&, size_t, EntryServices&) -> std::optional<int> {
             AppActivation::activateIgnoringOthers();
             std::cerr << "focus guard decoy: activate was NOT intercepted\n";
             std::cerr.flush();
             return 1;
         }},
        {{"--permission-check"}, Arg::none, pending("the permission wizard is not part of this build")},
        {{"--permission-windowshot"}, Arg::required, pending("the permission wizard is not part of this build")},
        // The command launcher's rows: read from the preferences and the
        // catalogue alone, without the toolkit's libraries.
        {{"--pellimar-rows"}, Arg::optional,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             ChannelPresence presence(services.preferences.standardStore(),
                                      ChannelModelVerify::read(services.environment).presence);
             return PellimarCLI::printRows(presence, at + 1 < args.size() ? args[at + 1] : std::string(), std::cout);
         }},
        {{"--selftest-pellimar"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             ChannelPresence presence(services.preferences.standardStore(),
                                      ChannelModelVerify::read(services.environment).presence);
             PellimarCLI::Check check;
             check.pack = OrlenMain::bundlePath() / PellimarPack::packPath;
             check.paletteRowIDs = [&](std::string& why) { return OrlenMain::paletteRowIDs(why, services); };
             return PellimarCLI::selftest(presence, services.preferences.standardStore(), check, std::cout);
         }},
        {{"--selftest-local-network"}, Arg::none,
         [](const Args&, size_t, EntryServices&) -> std::optional<int> { return LocalNetworkFlag::selftest(); }},
        {{"--selftest-pref-shield"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             return TestPreferenceShield::selftestCLI(services.preferences);
         }},
        {{"--meta-eval"}, Arg::requiredPair,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             // The evaluation reaches the catalogue through curl and reads
             // titles through ICU: the system library carries it.
             return OrlenMain::runSystemTool({args[at], args[at + 1], args[at + 2]}, services);
         }},
        {{"--selftest-keychain"}, Arg::wholeList, pending("sign-in sync is not part of this build")},
        {{"--selftest-signins"}, Arg::none, pending("sign-in sync is not part of this build")},
        {{"--selftest-stream-logins"}, Arg::none, pending("sign-in sync is not part of this build")},
        {{"--selftest-update-experience"}, Arg::none, pending("the update experience is not part of this build")},
        {{"--selftest-menu-kit", "--shot-menu-kit"}, Arg::wholeList,
         [](const Args& args, size_t, EntryServices&) -> std::optional<int> {
             // "--shot-menu-kit" needs an output folder; without it the row does not apply.
             bool self = firstIndex(args, "--selftest-menu-kit").has_value();
             auto shot = firstIndex(args, "--shot-menu-kit");
             if (!self && !(shot && *shot + 1 < args.size())) return std::nullopt;
             // The kit's painters and palettes live in the application's
             // library; loading it starts no toolkit, display or bus.
             return OrlenMain::runMenuKitTool(args);
         }},
        {{"--permission-lint"}, Arg::wholeList, pending("the permission wizard is not part of this build")},
        {{"--snapshot-clamshell-wizard"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-clamshell-wizard", {args[at + 1]}, services);
         }},
        {{"--snapshot-settings-kit"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-settings-kit", {args[at + 1]}, services);
         }},
        {{"--snapshot-quick-player"}, Arg::requiredAndOptional,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             std::vector<std::string> rest{args[at + 1]};
             if (at + 2 < args.size()) rest.push_back(args[at + 2]);
             return OrlenMain::runOffscreenTool("--snapshot-quick-player", rest, services);
         }},
        {{"--snapshot-wizard"}, Arg::required,
         [](const Args& args, size_t at, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--snapshot-wizard", {args[at + 1]}, services);
         }},
        {{"--selftest-help"}, Arg::none, pending("the Help menu targets are not part of this build")},
        {{"--selftest-offscreen-shot"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             return OrlenMain::runOffscreenTool("--selftest-offscreen-shot", {}, services);
         }},
        {{"--selftest-updater-location"}, Arg::none,
         [](const Args&, size_t, EntryServices& services) -> std::optional<int> {
             // The location rule reads paths through ICU: the system library carries it.
             return OrlenMain::runSystemTool({"--selftest-updater-location"}, services);
         }},
        {{"--selftest-settings-search"}, Arg::none, pending("the Settings window is not part of this build")},
        {{"--selftest-window-shape"}, Arg::none, pending("the Settings window is not part of this build")},
        {{"--selftest-rail-focus"}, Arg::none,
         [](const Args&, size_t, EntryServices&) -> std::optional<int> {
             return summarize("rail-focus: ", RailFocus::selftest());
         }},
    };
    return table;
}

const std::set<std::string>& CliDispatch::cliFlags() {
    static const std::set<std::string> flags = [] {
        std::set<std::string> s;
        for (auto& row : rows())
            for (auto& f : row.flags) s.insert(f);
        return s;
    }();
    return flags;
}

bool CliDispatch::isCommandLineRun(const Args& args) {
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].rfind("--", 0) == 0) return true;
    return false;
}

std::optional<int> CliDispatch::dispatch(const Args& args, EntryServices& services, SelftestFocusGuard& guard) {
    if (!isCommandLineRun(args)) return std::nullopt;
    // A tool run never shows itself; put back when no row matches.
    const bool wasProhibited = AppActivation::prohibited();
    AppActivation::setProhibited(true);
    bool armingDone = false;
    for (auto& row : rows()) {
        // The guard's own self-test runs unarmed; every later row runs armed
        // when the build asks for it.
        if (!armingDone && row.flags.front() != "--selftest-focus-guard") {
            guard.armIfRequested(args);
            armingDone = true;
        }
        std::optional<size_t> at;
        for (auto& f : row.flags) {
            auto i = firstIndex(args, f);
            if (i && (!at || *i < *at)) at = i;
        }
        if (!at) continue;
        size_t after = args.size() - *at - 1;  // arguments that follow the flag
        if ((row.arg == Arg::required || row.arg == Arg::requiredAndOptional) && after < 1) continue;
        if (row.arg == Arg::requiredPair && after < 2) continue;
        if (auto status = row.run(args, *at, services)) return status;
    }
    AppActivation::setProhibited(wasProhibited);
    return std::nullopt;
}

}  // namespace orlen
