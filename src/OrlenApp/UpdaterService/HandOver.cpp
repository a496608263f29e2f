/*
 * Builds the names, paths, argument lists and wording used when an update passes to the swap
 * helper. The functions work on their arguments alone and touch no files; only the wording also
 * depends on the local time zone.
 */
#include "UpdaterService/HandOver.hpp"

#include <filesystem>

#include "Updater/QXUpdate.hpp"

namespace qx {

// "My App-2" becomes "myapp-2."; the dot is added only when something is left, so a key with no
// usable character stays empty.
std::string HandOver::folderKey(const std::string& appKey) {
    std::string key;
    for (char c : appKey) {
        char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '-') key += lower;
    }
    return key.empty() ? key : key + ".";
}

// The ".old" ending is refused because the launch-time restore takes such a folder for the copy
// set aside by a swap.
bool HandOver::isInstallName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.front() != '.' && !name.ends_with(".old");
}

// With dest "/opt/app-1" and a staged folder named "app-2" the result is "/opt/app-2"; a staged
// name that is unfit keeps dest.
std::string HandOver::finalPath(const std::string& dest, const std::string& staged) {
    const std::filesystem::path d(dest);
    const std::string name = std::filesystem::path(staged).filename().string();
    if (name == d.filename().string() || !isInstallName(name)) return dest;
    return (d.parent_path() / name).string();
}

std::vector<std::string> HandOver::installArguments(const Install& in) {
    std::vector<std::string> a{"install",     "--pid",       std::to_string(in.pid), "--wait", kWait,
                               "--staged",    in.staged,     "--dest",               in.dest,  "--final",
                               in.finalPath,  "--app-id",    in.appID,               "--staged-id",
                               in.stagedID,   "--team",      in.team,                "--relaunch",
                               in.relaunch,   "--log",       in.log,                 "--cleanup"};
    // Appended last, as an option with its value, so an unknown start text leaves out both words.
    if (in.pidStart) a.insert(a.end(), {"--pid-start", *in.pidStart});
    return a;
}

std::vector<std::string> HandOver::restoreArguments(const Restore& in) {
    std::vector<std::string> a{"restore", "--old", in.old,  "--dest", in.dest,  "--id",      in.id,
                               "--team",  in.team, "--pid", std::to_string(in.pid), "--wait", "0",
                               "--log",   in.log,  "--cleanup"};
    // A pid of 0 means there is no process to wait for, so a start text is dropped even when set.
    if (in.pid != 0 && in.pidStart) a.insert(a.end(), {"--pid-start", *in.pidStart});
    return a;
}

std::string HandOver::publishedPart(std::optional<double> published, std::time_t now) {
    if (!published) return "";
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t at = static_cast<std::time_t>(*published);
    std::tm when{}, today{};
    ::localtime_r(&at, &when);
    ::localtime_r(&now, &today);
    std::string text = QXUpdate::timeStamp(when.tm_hour, when.tm_min);
    // The day of the year repeats every year, so the year is compared too.
    if (when.tm_year != today.tm_year || when.tm_yday != today.tm_yday)
        text = std::string(months[when.tm_mon]) + " " + std::to_string(when.tm_mday) + ", " + text;
    return ", published " + text;
}

}  // namespace qx
