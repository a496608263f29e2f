#include "Launch/OrlenMain.hpp"

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Launch/AccountRailLaunch.hpp"
#include "Launch/CliDispatch.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/Log.hpp"
#include "Platform/Process.hpp"
#include "Platform/RunningInstance.hpp"
#include "Platform/SharedLibrary.hpp"
#include "Support/TestPreferenceShield.hpp"
#include "Updater/QXUpdate.hpp"

namespace orlen {
namespace fs = std::filesystem;

fs::path OrlenMain::bundlePath() {
    auto exe = Process::executablePath();
    if (!exe) return fs::current_path();
    return fs::path(*exe).parent_path().parent_path();
}

int OrlenMain::main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    bool ephemeral = OrlenEnvPolicy::isEphemeralInstance(Environment::current());

    if (!qx::QXUpdate::launchGateSkipped(args, CliDispatch::cliFlags())) {
        auto check = qx::QXUpdate::launchCheck(qx::QXUpdate::mainBundlePath(), 30.0, !ephemeral,
                                               Environment::home().string(), kBundleIdentifier);
        qx::QXUpdate::gateCheck = check;
        if (check.decision == qx::QXUpdate::Decision::relaunch) {
            qx::QXUpdate::pendingRelaunch = check;
            qx::QXUpdate::runRelaunchOnly();
        }
    }

    TestPreferenceShield::installIfTestInstance(Environment::current());
    // Secrets go to the user's keyring; a test instance keeps them in memory.
    Keychain::install(Keychain::standardFor(ephemeral));

    // Tool runs end here, before any GTK object or D-Bus name exists.
    if (auto status = CliDispatch::dispatch(args)) return *status;

    launchAccountRail();
    // Files and links for a copy already running go to it straight away: the
    // graphical library is loaded only by the copy that will show them.
    if (handOverToRunningCopy(args, Environment::current())) return 0;
    return runApplication(std::move(args));
}

bool OrlenMain::handOverToRunningCopy(const std::vector<std::string>& args, const EnvMap& environment) {
    // As the application reads its arguments: "--" ones are the tool
    // dispatch's, the rest are files and links.
    std::vector<std::string> uris;
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].rfind("--", 0) != 0) uris.push_back(RunningInstance::uriOf(args[i]));
    if (uris.empty()) return false;
    auto id = RunningInstance::applicationID(OrlenEnvPolicy::isEphemeralInstance(environment),
                                             lookup(environment, "ORLEN_SUPPORT_DIR"), Process::id());
    return RunningInstance::open(id, uris, environment);
}

fs::path OrlenMain::applicationLibrary() { return bundlePath() / "lib/orlen-player/liborlen-app.so"; }

namespace {

// Loads the application's library and calls its entry `name` with `args`;
// 70 with a line on standard error when either cannot be found.
int callApplicationLibrary(const char* name, std::vector<std::string> args) {
    const fs::path library = OrlenMain::applicationLibrary();
    std::string why;
    auto loaded = SharedLibrary::open(library, &why);
    if (!loaded) {
        Log::line("Orlen: the application library could not be loaded: " + why);
        return 70;
    }
    // Kept for the life of the process: the application's objects live in it.
    loaded->keepForProcess();
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(loaded->symbol(name));
    if (!entry) {
        Log::line("Orlen: " + library.string() + " has no " + name);
        return 70;
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return entry(static_cast<int>(args.size()), argv.data());
}

}  // namespace

std::optional<int> OrlenMain::runMenuKitTool(const std::vector<std::string>& args) {
    const int status = callApplicationLibrary(menuKitEntry, args);
    if (status < 0) return std::nullopt;
    return status;
}

int OrlenMain::runOffscreenTool(const std::string& flag, const std::vector<std::string>& args) {
    std::vector<std::string> withFlag{flag};
    withFlag.insert(withFlag.end(), args.begin(), args.end());
    return callApplicationLibrary(offscreenEntry, std::move(withFlag));
}

std::vector<std::string> OrlenMain::paletteRowIDs(std::string& why) {
    auto loaded = SharedLibrary::open(applicationLibrary(), &why);
    if (!loaded) return {};
    loaded->keepForProcess();
    using Each = void (*)(const char*, void*);
    using Entry = int (*)(Each, void*);
    auto entry = reinterpret_cast<Entry>(loaded->symbol(paletteEntry));
    if (!entry) {
        why = applicationLibrary().string() + " has no " + paletteEntry;
        return {};
    }
    std::vector<std::string> ids;
    entry([](const char* id, void* into) { static_cast<std::vector<std::string>*>(into)->emplace_back(id); }, &ids);
    return ids;
}

int OrlenMain::runApplication(std::vector<std::string> args) {
    return callApplicationLibrary(applicationEntry, std::move(args));
}

}  // namespace orlen
