/*
 * Works out which copy of the program is running, when it started, what machine it is on and which
 * name its desktop entry shows. ofThisProcess gathers the live facts and fills the record through
 * launchedPath, installPrefixOf and processLaunchTime, which take their inputs as arguments. The
 * virtual-machine test has a pure rule and an overload that feeds it this machine's files.
 * dataFolders yields an ordered list that desktopEntryName walks, passing the first entry file it
 * opens to nameInEntry. Facts that cannot be read come back empty or as none rather than as
 * errors.
 */
#include "Platform/AppIdentity.hpp"

#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

#include "Platform/Process.hpp"
#include "Platform/ProcStatus.hpp"
#include "Platform/RunningApps.hpp"
#include "Platform/Sysinfo.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

// The first line of a small system file, trailing blanks removed; empty when unreadable.
std::string firstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    return line;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool executableFile(const std::string& path) {
    std::error_code ec;
    // The error_code form keeps a missing or unreadable path from throwing; a folder fails the
    // first test though it may carry the execute bit.
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string AppIdentity::versionAndBuild() const {
    return (version.empty() ? "?" : version) + " (" + (build.empty() ? "?" : build) + ")";
}

std::optional<std::string> AppIdentity::launchedPath(const std::string& argv0, const std::string& pathVariable,
                                                     const std::string& cwd,
                                                     const std::function<bool(const std::string&)>& isExecutable) {
    if (argv0.empty()) return std::nullopt;
    // A slash means PATH plays no part: with cwd /opt/x, ./bin/p gives /opt/x/bin/p. The file is
    // not checked for existence.
    if (argv0.find('/') != std::string::npos) {
        fs::path p(argv0);
        if (p.is_relative()) {
            if (cwd.empty()) return std::nullopt;
            p = fs::path(cwd) / p;
        }
        return p.lexically_normal().string();
    }
    std::stringstream list(pathVariable);
    for (std::string dir; std::getline(list, dir, ':');) {
        // An empty entry is the current folder, as the shell reads it.
        fs::path folder = dir.empty() ? fs::path(cwd) : fs::path(dir);
        if (folder.is_relative()) {
            // Without a known current folder a relative entry is skipped, and later absolute ones
            // can still match.
            if (cwd.empty()) continue;
            folder = fs::path(cwd) / folder;
        }
        const std::string candidate = (folder / argv0).lexically_normal().string();
        if (isExecutable(candidate)) return candidate;
    }
    return std::nullopt;
}

fs::path AppIdentity::installPrefixOf(const fs::path& program) {
    const fs::path folder = program.parent_path();
    if (folder.filename() != "bin") return {};
    const fs::path prefix = folder.parent_path();
    std::error_code ec;
    // For /usr/bin/p the prefix is /usr, accepted when /usr/share/orlen-player is a folder. A bin
    // folder alone proves nothing.
    if (prefix.empty() || !fs::is_directory(prefix / dataFolder, ec)) return {};
    return prefix;
}

std::optional<double> AppIdentity::uptime(const fs::path& procUptime) {
    const std::string line = firstLine(procUptime);
    double seconds = 0;
    const auto end = line.data() + line.size();
    auto [ptr, ec] = std::from_chars(line.data(), end, seconds);
    // from_chars ignores the locale and stops at the blank, so "350.25 1200.00" gives 350.25.
    if (ec != std::errc() || ptr == line.data() || seconds < 0) return std::nullopt;
    return seconds;
}

std::optional<double> AppIdentity::processLaunchTime(int pid, const fs::path& proc) {
    const auto boot = RunningApps::bootTime(proc);
    auto record = ProcStatus::statRecord(pid, nullptr, proc);
    auto ticks = Sysinfo::clockTicksPerSecond();
    if (!boot || !record || !ticks) return std::nullopt;
    const auto start = RunningApps::startTicks(*record);
    if (!start) return std::nullopt;
    // Start ticks count from boot: boot 1700000000 and 12345 ticks at 100 per second give
    // 1700000123.45.
    return static_cast<double>(*boot) + static_cast<double>(*start) / static_cast<double>(*ticks);
}

std::string AppIdentity::hardwareModel() {
    std::string model = Sysinfo::productName();
    while (!model.empty() && (model.back() == ' ' || model.back() == '\t' || model.back() == '\r')) model.pop_back();
    return model;
}

bool AppIdentity::isVirtualMachine(std::string_view cpuinfo, std::string_view vendor, std::string_view product) {
    std::size_t at = 0;
    while (at < cpuinfo.size()) {
        std::size_t end = cpuinfo.find('\n', at);
        if (end == std::string_view::npos) end = cpuinfo.size();
        const std::string_view line = cpuinfo.substr(at, end - at);
        // Advanced before the continues below, or a line without flags would be read forever. A
        // last line without a newline puts it past the end, which ends the loop.
        at = end + 1;
        if (!startsWith(line, "flags")) continue;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::istringstream words{std::string(line.substr(colon + 1))};
        for (std::string word; words >> word;)
            if (word == "hypervisor") return true;
    }
    static constexpr std::array<std::string_view, 9> vendors = {
        "QEMU", "VMware, Inc.", "innotek GmbH", "Xen", "Parallels Software International Inc.",
        "Bochs", "BHYVE", "Google", "Red Hat"};
    // Vendors must match whole, products by their beginning, so "Standard PC (" covers the model
    // text that follows the bracket.
    for (std::string_view v : vendors)
        if (vendor == v) return true;
    static constexpr std::array<std::string_view, 9> products = {
        "KVM", "VirtualBox", "VMware", "Standard PC (", "HVM domU", "Parallels Virtual Platform",
        "BHYVE", "Google Compute Engine", "OpenStack"};
    for (std::string_view p : products)
        if (startsWith(product, p)) return true;
    // This vendor also sells physical machines, so its name counts only together with the product.
    return vendor == "Microsoft Corporation" && product == "Virtual Machine";
}

bool AppIdentity::isVirtualMachine() {
    std::ifstream in("/proc/cpuinfo");
    // Stays empty when there is no flags line; the firmware's names then decide.
    std::string flags;
    // The first processor's flags tell.
    for (std::string line; std::getline(in, line);)
        if (startsWith(line, "flags")) {
            flags = line;
            break;
        }
    return isVirtualMachine(flags, firstLine("/sys/class/dmi/id/sys_vendor"), hardwareModel());
}

AppIdentity AppIdentity::ofThisProcess(std::vector<std::string> arguments, const EnvMap& environment, Build build) {
    AppIdentity identity;
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    const auto exe = Process::executablePath();
    // Must come before arguments is moved into identity below; ec here still tells whether the
    // current folder was read, and the canonical call then reuses it.
    auto launched = arguments.empty() ? std::nullopt
                                      : launchedPath(arguments.front(), lookup(environment, "PATH").value_or(""),
                                                     ec ? std::string() : cwd.string(), executableFile);
    identity.bundlePath = launched ? *launched : exe.value_or("");
    const fs::path resolved = fs::canonical("/proc/self/exe", ec);
    if (!ec) identity.resolvedPath = resolved.string();
    identity.installPrefix = identity.resolvedPath ? installPrefixOf(*identity.resolvedPath) : fs::path();
    // The resolved file is tried first, so a link elsewhere that leads into an install prefix
    // finds it. The launched path serves when the real file lies outside one.
    if (identity.installPrefix.empty()) identity.installPrefix = installPrefixOf(identity.bundlePath);
    identity.ownTeamID = std::move(build.teamID);
    identity.version = std::move(build.version);
    identity.build = std::move(build.build);
    identity.arguments = std::move(arguments);
    identity.home = lookup(environment, "HOME").value_or("");
    if (identity.home.empty()) identity.home = Environment::accountHome().value_or(fs::path()).string();
    identity.launchTime = processLaunchTime(Process::id());
    return identity;
}

std::vector<fs::path> AppIdentity::dataFolders(const EnvMap& environment, const fs::path& installPrefix) {
    std::vector<fs::path> folders;
    if (!installPrefix.empty()) folders.push_back(installPrefix / "share");
    auto home = lookup(environment, "XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is treated as unset and gives way to HOME.
    if (home && !home->empty() && fs::path(*home).is_absolute()) {
        folders.emplace_back(*home);
    } else if (auto h = lookup(environment, "HOME"); h && !h->empty()) {
        folders.push_back(fs::path(*h) / ".local" / "share");
    }
    std::string dirs = lookup(environment, "XDG_DATA_DIRS").value_or("");
    // The defaults stand in for an unset or empty variable; one that lists just relative folders
    // adds nothing.
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::stringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');)
        if (!dir.empty() && fs::path(dir).is_absolute()) folders.emplace_back(dir);
    return folders;
}

std::optional<std::string> AppIdentity::nameInEntry(const std::string& text) {
    std::stringstream lines(text);
    bool inEntry = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            // Every group header resets this, so a Name in a desktop action's group is not taken.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        // Compared whole: "Name[de]" is a different key, so translations are passed over. "Name =
        // Player" gives Player.
        if (key != "Name") continue;
        std::string value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ') value.erase(value.begin());
        // An empty first Name ends the search; a later one is not tried.
        if (value.empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<std::string> AppIdentity::desktopEntryName(const std::vector<fs::path>& dataFolders,
                                                         const std::string& entry) {
    for (const fs::path& folder : dataFolders) {
        std::ifstream in(folder / "applications" / entry, std::ios::binary);
        // A folder without the entry is passed over, but the first file that opens decides, even
        // when it holds no name.
        if (!in) continue;
        std::string text(std::istreambuf_iterator<char>(in), {});
        // A name beyond the first 65536 bytes is not found.
        if (text.size() > 65536) text.resize(65536);
        return nameInEntry(text);
    }
    return std::nullopt;
}

}  // namespace orlen
