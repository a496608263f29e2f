#include "SystemEntry/SystemEntry.hpp"
#include "PermissionKit/QXLegacyIdentityRepair.hpp"
#include "SystemEntry/PermissionCheck.hpp"

#include <iostream>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "ChannelKeys/SettingsSearch.hpp"
#include "ChannelKeysSelftest/SettingsSearchSelftest.hpp"
#include "Launch/AccountRailLaunch.hpp"
#include "Launch/CliDispatch.hpp"
#include "Launch/OrlenMain.hpp"
#include "MarivoneAccount/MarivoneAccountGate.hpp"
#include "MarivoneAccount/MarivonePro.hpp"
#include "MediaMetadata/MetadataClients.hpp"
#include "MediaMetadata/MetaEvaluation.hpp"
#include "MediaMetadata/OnDeviceTitleProposer.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/KeychainItems.hpp"
#include "Platform/Log.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/Process.hpp"
#include "Platform/InstanceHold.hpp"
#include "Platform/RunningInstance.hpp"
#include "Platform/Timeline.hpp"
#include "SignInData/SignInCodeStore.hpp"
#include "SignInDataSelftest/SignInCodeStoreSelftest.hpp"
#include "SignInDataSelftest/SignInFormats.hpp"
#include "SignInDataSelftest/StreamLoginsSelftest.hpp"
#include "SignInData/SiteArchive.hpp"
#include "SignInData/StreamLogins.hpp"
#include "Platform/SchemeHandlers.hpp"
#include "Support/TestPreferenceShield.hpp"
#include "Updater/LaunchGate.hpp"
#include "QXUSwap/Seal.hpp"
#include "Updater/QXUpdate.hpp"
#include "UpdaterSelftest/InstallLockSelftest.hpp"
#include "QXUSwap/Seal.hpp"

namespace orlen {

namespace {

// Secrets go to the user's keyring; a test instance keeps them in memory.
// The secrets' store of the run: the user's keyring, or memory for a test instance.
void makeKeychain(EntryServices& services) {
    services.keychain = Keychain::standardFor(OrlenEnvPolicy::isEphemeralInstance(services.environment));
}

// The keyring items of the run: the user's keyring, or memory for a test instance.
std::unique_ptr<KeychainItems> keychainItemsFor(const EnvMap& environment) {
    if (OrlenEnvPolicy::isEphemeralInstance(environment)) return std::make_unique<MemoryKeychainItems>();
    return std::make_unique<SecretKeychainItems>();
}

// The account kit of a windowed run: the run's one account gate, which starts
// shut, and the kit over it. A test instance keeps the account's items in
// memory, as it does every secret.
struct AccountKit {
    marivone::MarivoneAccountGate gate;
    std::unique_ptr<KeychainItems> items;
    HttpClient http;
    DesktopSchemeHandlers schemes;
    marivone::MarivonePro pro;

    AccountKit(EntryServices& services, const AccountRail& rail)
        : items(keychainItemsFor(services.environment)),
          pro(marivone::MarivonePro::Parts{gate, *items, services.preferences.standardStore(), http, Clock::system(),
                                           services.notifications, schemes, builtInHub(rail),
                                           ORLEN_KEYRING_ACCESS_GROUP,
                                           qx::Seal::teamOfKeys(ORLEN_ENTRY_PUBLISHER_KEYS).value_or(""),
                                           ORLEN_KEYRING_TOKEN_PREFIX, Timeline::system(), nullptr,
                                           appName(services.environment)}) {}

    // The name our desktop entry gives the program, for the loopback
    // sign-in's pages; empty (the kit's "the app") without an entry.
    static std::string appName(const EnvMap& environment) {
        const auto prefix = AppIdentity::ofThisProcess({}, environment, {}).installPrefix;
        return AppIdentity::desktopEntryName(AppIdentity::dataFolders(environment, prefix)).value_or("");
    }

    // A development service's origin, else the address the build names
    // (empty in a source build).
    static std::string builtInHub(const AccountRail& rail) {
        if (rail.kind() == AccountRail::Kind::localService) return rail.origin();
        return ORLEN_ACCOUNT_HUB_BUILT_IN;
    }
};

// The account rail, the hand-over to a running copy, the account gate, then
// the application.
int showWindow(std::vector<std::string> args, EntryServices& services) {
    AccountRail rail = launchAccountRail(services.environment);
    // Files and links for a copy already running go to it straight away: the
    // graphical library is loaded only by the copy that will show them.
    if (SystemEntry::handOverToRunningCopy(args, services.environment)) return 0;
    AccountKit account(services, rail);
    if (rail.opensGate()) account.gate.openForTheRunningApp(account.pro.launchCheck());
    account.pro.configure("orlen-player", "orlen");
    EntryServices withAccount = services;
    withAccount.account = &account.pro;
    return OrlenMain::runApplication(std::move(args), withAccount);
}

// The title-matching evaluation: the set's report written to the report path.
int metaEvaluation(const std::string& setPath, const std::string& reportPath, EntryServices& services) {
    MetadataClients clients(services.preferences.standardStore(), services.keychain, services.environment,
                            Clock::system());
    auto tmdb = clients.installedTMDB();
    std::shared_ptr<TitleProposer> proposer;
    if (OnDeviceTitleProposer::available()) proposer = std::make_shared<OnDeviceTitleProposer>();
    auto result = MetaEvaluation::run(setPath, tmdb.get(), proposer);
    AtomicFile::Options options;
    options.createFolders = false;
    if (auto failure = AtomicFile::replace(reportPath, result.report, options)) {
        std::cerr << "NOT MEASURED: could not write the report: " << failure->text() << "\n";
        std::cerr.flush();
        return 3;
    }
    return result.code;
}

std::vector<std::string> argumentsOf(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace

int SystemEntry::launch(std::vector<std::string> args, EntryServices& services) {
    bool ephemeral = OrlenEnvPolicy::isEphemeralInstance(services.environment);
    // The gate and the relauncher a stale copy starts live as long as the launch.
    qx::LaunchGate gate(services.environment);
    if (!qx::QXUpdate::launchGateSkipped(args, CliDispatch::cliFlags())) {
        auto check = gate.check(qx::QXUpdate::mainBundlePath(), 30.0, !ephemeral, Environment::home().string(),
                                kBundleIdentifier);
        if (check.decision == qx::QXUpdate::Decision::relaunch) gate.runRelaunchOnly();
    }
    // As the gate leaves it: without its relaunch mark, which nothing
    // started from here may inherit.
    EnvMap environment = services.environment;
    environment.erase(qx::LaunchGate::relaunchMark);
    EntryServices afterGate{services.notifications, services.windows, services.preferences, environment,
                            services.keychain};
    TestPreferenceShield::installIfTestInstance(environment, services.preferences);
    makeKeychain(afterGate);
    // Armed by the dispatch for a tool run; it watches until the process ends.
    SelftestFocusGuard focusGuard(services.notifications, services.windows);
    if (auto status = CliDispatch::dispatch(args, afterGate, focusGuard)) return *status;
    return showWindow(std::move(args), afterGate);
}

int SystemEntry::window(std::vector<std::string> args, EntryServices& services) {
    makeKeychain(services);
    return showWindow(std::move(args), services);
}

int SystemEntry::tool(const std::vector<std::string>& args, EntryServices& services) {
    // A fresh copy answers before anything reaches the keyring or a bus.
    if (args.size() == 1 && args[0] == "--permission-check") return PermissionCheck::run(services);
    if (!args.empty() && args[0] == qx::QXLegacyIdentityRepair::cliFlag) return PermissionCheck::repairLegacy(args, services);
    makeKeychain(services);
    if (args.size() == 3 && args[0] == "--meta-eval") return metaEvaluation(args[1], args[2], services);
    if (args.size() == 1 && args[0] == "--selftest-signins")
        return SignInFormats::selftestCLI(std::cout, SignInFormats::SealPrimitives::ofSignInSeal(),
                                          SiteArchive::stagingRootOf(services.environment));
    if (!args.empty() && args[0] == "--selftest-keychain") {
        auto items = keychainItemsFor(services.environment);
        return SignInCodeStoreSelftest::selftestCLI(*items, args, std::cout);
    }
    if (args.size() == 1 && args[0] == "--selftest-stream-logins") {
        auto items = keychainItemsFor(services.environment);
        const std::string group = StreamLogins::accessGroup(qx::Seal::teamOfKeys(ORLEN_ENTRY_PUBLISHER_KEYS).value_or(""));
        return StreamLoginsSelftest::selftestCLI(*items, group, std::cout);
    }
    if (args.size() == 1 && args[0] == "--selftest-updater-location")
        return CliDispatch::summarize("updater-location: ", qx::InstallLockSelftest::locationSelftest());
    if (args.size() == 1 && args[0] == "--selftest-settings-search")
        return CliDispatch::summarize("settings-search: ", SettingsSearchSelftest::searchSelftest());
    std::cerr << "Orlen: the system library has no tool " << (args.empty() ? std::string("(none)") : args[0]) << "\n";
    std::cerr.flush();
    return 70;
}

bool SystemEntry::handOverToRunningCopy(const std::vector<std::string>& args, const EnvMap& environment) {
    // As the application reads its arguments: "--" ones are the tool
    // dispatch's, the rest are files and links.
    std::vector<std::string> uris;
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].rfind("--", 0) != 0) uris.push_back(RunningInstance::uriOf(args[i]));
    if (uris.empty()) return false;
    auto id = RunningInstance::applicationID(OrlenEnvPolicy::isEphemeralInstance(environment),
                                             lookup(environment, "ORLEN_SUPPORT_DIR"), Process::id());
    // A copy that has begun to quit takes nothing: this launch waits for its
    // end and starts as the only copy.
    InstanceHold instance(InstanceHold::runtimeFolder(), id);
    if (instance.otherIsEnding()) return false;
    if (!RunningInstance::open(id, uris, environment)) return false;
    // Its quit may have begun since the look above: then the files were
    // handed to a copy that will not show them, and this launch shows them
    // itself once that copy has ended.
    if (instance.otherServes()) return true;
    Log::line("ORLEN_LAUNCH: the copy the files were handed to has begun to quit; opening them here");
    return false;
}

}  // namespace orlen

// The entries the process entry looks up by name (OrlenMain::system*Entry).
extern "C" __attribute__((visibility("default"))) int orlen_system_launch(int argc, char** argv,
                                                                         orlen::EntryServices* services) {
    return orlen::SystemEntry::launch(orlen::argumentsOf(argc, argv), *services);
}

extern "C" __attribute__((visibility("default"))) int orlen_system_window(int argc, char** argv,
                                                                         orlen::EntryServices* services) {
    return orlen::SystemEntry::window(orlen::argumentsOf(argc, argv), *services);
}

extern "C" __attribute__((visibility("default"))) int orlen_system_tool(int argc, char** argv,
                                                                       orlen::EntryServices* services) {
    return orlen::SystemEntry::tool(orlen::argumentsOf(argc, argv), *services);
}
