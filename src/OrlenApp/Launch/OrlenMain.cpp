#include "Launch/OrlenMain.hpp"

#include "Launch/CliDispatch.hpp"
#include "Platform/CodePages.hpp"
#include "Platform/EntryServices.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HeapMemory.hpp"
#include "Platform/Log.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Platform/Process.hpp"
#include "Platform/SharedLibrary.hpp"
#include "Platform/WindowTracker.hpp"
#include "Support/OwnFolders.hpp"
#include "Support/TestPreferenceShield.hpp"
#include "SupportVerify/SupportVerify.hpp"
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
    const EnvMap environment = Environment::current();
    // Before any thread starts: the process's threads mostly wait, so a few
    // arenas serve them (unless the user's environment sets the allocator's own).
    const auto tunables = lookup(environment, "GLIBC_TUNABLES");
    if (!lookup(environment, "MALLOC_ARENA_MAX") && !(tunables && tunables->find("arena_max") != std::string::npos))
        HeapMemory::limitArenas(HeapMemory::programArenas);
    // The base library's code mapped page by page while the run lasts, as the
    // libraries' it loads (callLibrary).
    const auto base = SharedLibrary::fileHolding(reinterpret_cast<const void*>(&OrlenMain::libraryFolder));
    const CodePages paged = base ? CodePages(*base) : CodePages();
    // The program's own folders are private before any part of it writes there.
    OwnFolders::claim(OwnFolders::list(OwnFolders::Homes::ofUser(), SupportVerify::read(environment).supportOverride));
    // The run's notices, the tracker of its windows, its preference stores and
    // its environment, made once here for every library the run loads.
    NotificationCenter notifications;
    WindowTracker windows(notifications);
    PreferenceStores preferences(PreferenceStores::userFolder(), Defaults::Mode::File, notifications);
    EntryServices services{notifications, windows, preferences, environment};
    // A launch the gate may hold goes to the system library whole: the gate,
    // the keyring, the tool dispatch, then the window.
    if (!qx::QXUpdate::launchGateSkipped(args, CliDispatch::cliFlags()))
        return callSystemLibrary(systemLaunchEntry, std::move(args), services);

    // Tool runs skip the gate and end here, before any GTK object or D-Bus
    // name exists; the rows that need the system library load it themselves.
    TestPreferenceShield::installIfTestInstance(environment, preferences);
    // Armed by the dispatch for a tool run; it watches until the process ends.
    SelftestFocusGuard focusGuard(notifications, windows);
    if (auto status = CliDispatch::dispatch(args, services, focusGuard)) return *status;
    // No row took the run: it is a windowed launch after all.
    return callSystemLibrary(systemWindowEntry, std::move(args), services);
}

fs::path OrlenMain::libraryFolder() {
    // The base library holds this function; the others were built beside it
    // (each names the one below it as $ORIGIN), wherever the loader found it.
    if (auto base = SharedLibrary::fileHolding(reinterpret_cast<const void*>(&OrlenMain::libraryFolder)))
        return base->parent_path();
    return bundlePath() / "lib/orlen-player";
}

fs::path OrlenMain::applicationLibrary() { return libraryFolder() / "liborlen-app.so"; }

fs::path OrlenMain::systemLibrary() { return libraryFolder() / "liborlen-system.so"; }

namespace {

// Loads `library` and calls its entry `name` with `args` (and the run's
// services, for the entries that take them); 70 with a line on standard error
// when either cannot be found.
int callLibrary(const fs::path& library, const char* name, std::vector<std::string> args,
                EntryServices* services = nullptr) {
    std::string why;
    // Its functions, and those of the toolkit libraries it brings, bound at
    // their first call: resolving the toolkit's and the bindings' tens of
    // thousands of calls as the library loads is a tenth of the load.
    auto loaded = SharedLibrary::open(library, &why, SharedLibrary::Binding::lazy);
    if (!loaded) {
        Log::line("Orlen: " + library.filename().string() + " could not be loaded: " + why);
        return 70;
    }
    // Kept for the life of the process: the application's objects live in it.
    loaded->keepForProcess();
    // Its code, and that of every library mapped by now that no earlier
    // registration holds (the system libraries it brought), mapped page by
    // page while its entry runs: the run enters a small part of each,
    // scattered over the whole.
    const CodePages paged = CodePages::ofEveryFile();
    void* symbol = loaded->symbol(name);
    if (!symbol) {
        Log::line("Orlen: " + library.string() + " has no " + name);
        return 70;
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(args.size());
    if (services) return reinterpret_cast<int (*)(int, char**, EntryServices*)>(symbol)(argc, argv.data(), services);
    return reinterpret_cast<int (*)(int, char**)>(symbol)(argc, argv.data());
}

int callApplicationLibrary(const char* name, std::vector<std::string> args, EntryServices* services = nullptr) {
    return callLibrary(OrlenMain::applicationLibrary(), name, std::move(args), services);
}

}  // namespace

int OrlenMain::callSystemLibrary(const char* name, std::vector<std::string> args, EntryServices& services) {
    return callLibrary(systemLibrary(), name, std::move(args), &services);
}

int OrlenMain::runSystemTool(std::vector<std::string> args, EntryServices& services) {
    return callSystemLibrary(systemToolEntry, std::move(args), services);
}

std::optional<int> OrlenMain::runMenuKitTool(const std::vector<std::string>& args) {
    const int status = callApplicationLibrary(menuKitEntry, args);
    if (status < 0) return std::nullopt;
    return status;
}

int OrlenMain::runOffscreenTool(const std::string& flag, const std::vector<std::string>& args,
                                EntryServices& services) {
    std::vector<std::string> withFlag{flag};
    withFlag.insert(withFlag.end(), args.begin(), args.end());
    return callApplicationLibrary(offscreenEntry, std::move(withFlag), &services);
}

std::optional<std::vector<std::string>> OrlenMain::applicationLines(const char* name, std::string& why,
                                                                    EntryServices& services) {
    auto loaded = SharedLibrary::open(applicationLibrary(), &why, SharedLibrary::Binding::lazy);
    if (!loaded) return std::nullopt;
    loaded->keepForProcess();
    using Each = void (*)(const char*, void*);
    using Entry = int (*)(Each, void*, EntryServices*);
    auto entry = reinterpret_cast<Entry>(loaded->symbol(name));
    if (!entry) {
        why = applicationLibrary().string() + " has no " + name;
        return std::nullopt;
    }
    std::vector<std::string> lines;
    entry([](const char* line, void* into) { static_cast<std::vector<std::string>*>(into)->emplace_back(line); },
          &lines, &services);
    return lines;
}

std::vector<std::string> OrlenMain::paletteRowIDs(std::string& why, EntryServices& services) {
    return applicationLines(paletteEntry, why, services).value_or(std::vector<std::string>{});
}

int OrlenMain::runApplication(std::vector<std::string> args, EntryServices& services) {
    return callApplicationLibrary(applicationEntry, std::move(args), &services);
}

}  // namespace orlen
