// The relaunch of a stale copy: a relauncher in its own session waits for this
// process to end, then opens the current copy with what this launch was asked
// to open. The message travels over a socket on the relauncher's descriptor 3
// as NUL-terminated items: the mode ("front" or "background"), then each
// document path or link. End of file is this process ending.
#include <cerrno>
#include <cstdlib>

#include "Core/Ascii.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Process.hpp"
#include "Platform/ProcessStart.hpp"
#include "Platform/SocketPair.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwap/Opener.hpp"
#include "Updater/Relauncher.hpp"

namespace qx {

namespace {

// The relauncher. Arguments: limit, log, pid, gap, n, n opener words, flag,
// target. A watchdog ends the wait after `limit` seconds without opening.
const char* const kRelauncherScript = R"SH(limit=$1 log=$2 pid=$3 gap=$4 n=$5
shift 5
tool=("${@:1:$n}")
shift "$n"
flag=$1 target=$2
mode=background
docs=()
trap 'printf "%s relauncher: the copy (pid %s) did not end within %s s; not opening\n" "$(date "+%Y-%m-%d %H:%M:%S")" "$pid" "$limit" >>"$log"; exit 0' USR1
(
  exec 3<&-
  sleep "$limit" & s=$!
  trap 'sleep "$gap"; kill "$s" 2>/dev/null; exit 0' TERM
  wait "$s" && kill -USR1 "$$"
  exit 0
) &
watchdog=$!
first=1
while IFS= read -r -d '' -u 3 item; do
  if [ "$first" = 1 ]; then mode=$item; first=0; else docs+=("$item"); fi
done
trap '' USR1
kill -TERM "$watchdog" 2>/dev/null
wait "$watchdog" 2>/dev/null
exec 3<&-
how=()
[ "$mode" = front ] || how=(-g --env QX_BACKGROUND_LAUNCH=1)
exec "${tool[@]}" "${how[@]}" --env QXU_RELAUNCHED=1 "$flag" "$target" "${docs[@]}"
)SH";

// The current environment without the relaunch marker, with the desktop's
// activation token of this launch put back (the opener drops it for a
// background open), so a copy opened in front may take the focus.
std::vector<std::string> relaunchEnvironment() {
    std::vector<std::string> out;
    std::set<std::string> names;
    for (const std::string& kv : orlen::Environment::entries()) {
        std::string name = kv.substr(0, kv.find('='));
        if (name == "QXU_RELAUNCHED") continue;
        names.insert(name);
        out.push_back(kv);
    }
    const auto& launch = QXUpdate::launchEnvironment();
    for (auto* token : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
        if (auto it = launch.find(token); it != launch.end() && !names.count(token))
            out.push_back(it->first + "=" + it->second);
    return out;
}

// Starts `argv` in a new session with standard input, output and error on the
// null device and no other descriptor but `fd3` (as 3, when given), in the
// relaunch environment. Answers the pid, or -1.
int spawnInNewSession(const std::vector<std::string>& argv, int fd3) {
    return orlen::ProcessStart::inNewSession(argv, relaunchEnvironment(), fd3);
}

const char* flagOf(const QXUpdate::RelaunchTarget& t) {
    return t.kind == QXUpdate::RelaunchTarget::Kind::bundleID ? "-b" : "-a";
}

std::vector<std::string> carried(const std::optional<QXUpdate::LaunchEventInfo>& event, bool* link) {
    std::vector<std::string> items;
    if (event && event->eventID == "odoc") items = event->documents;
    *link = event && event->url && !event->url->empty();
    if (*link) items.push_back(*event->url);
    return items;
}

}  // namespace

const char* QXUpdate::relauncherScript() { return kRelauncherScript; }
const char* QXUpdate::openScript() { return Opener::script(); }

const std::set<std::string>& QXUpdate::personSenders() {
    // A launch the desktop made at a person's request carries an activation
    // token (Wayland) or a startup-notification id (X11).
    static const std::set<std::string> senders = {"xdg-activation", "startup-notification"};
    return senders;
}

std::map<std::string, std::string> QXUpdate::platformDataFromEnvironment(
    const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> out;
    auto copy = [&](const char* var, const char* key) {
        if (auto it = env.find(var); it != env.end() && !it->second.empty()) out[key] = it->second;
    };
    copy("XDG_ACTIVATION_TOKEN", "activation-token");
    copy("DESKTOP_STARTUP_ID", "desktop-startup-id");
    copy("DESKTOP_AUTOSTART_ID", "autostart-id");
    copy("DBUS_STARTER_BUS_TYPE", "dbus-starter");
    return out;
}

const std::map<std::string, std::string>& QXUpdate::launchEnvironment() {
    static const std::map<std::string, std::string> env = orlen::Environment::atLaunch();
    return env;
}

std::optional<QXUpdate::LaunchEventInfo> QXUpdate::launchEventInfo(const std::optional<LaunchRequest>& request) {
    if (!request) return std::nullopt;
    LaunchEventInfo info;
    auto has = [&](const char* key) {
        auto it = request->platform.find(key);
        return it != request->platform.end() && !it->second.empty();
    };
    if (has("activation-token")) info.senderBundleID = "xdg-activation";
    else if (has("desktop-startup-id")) info.senderBundleID = "startup-notification";
    if (has("dbus-starter")) info.launchedAs = "service item";
    else if (has("autostart-id")) info.launchedAs = "login item";

    if (request->kind == "activate") info.eventID = "oapp";
    else if (request->kind == "reopen") info.eventID = "rapp";
    else if (request->kind != "open") info.eventID = request->kind;
    else {
        for (auto& item : request->items) {
            if (!item.empty() && item.front() == '/') info.documents.push_back(item);
            else if (!info.url && item.size() > 6 && orlen::Ascii::startsWithIgnoringCase(item, "orlen:")) info.url = item;
        }
        info.eventID = !info.documents.empty() || !info.url ? "odoc" : "GURL";
    }
    return info;
}

bool QXUpdate::relaunchInFront(const std::optional<LaunchEventInfo>& event,
                               const std::map<std::string, std::string>& env) {
    if (auto it = env.find("QX_BACKGROUND_LAUNCH"); it != env.end() && it->second == "1") return false;
    if (!event || event->eventID.empty() || event->launchedAs || !event->senderBundleID) return false;
    return personSenders().count(*event->senderBundleID) > 0;
}


Relauncher::Relauncher(orlen::EnvMap environment) : Relauncher(std::move(environment), Programs{}) {}

bool Relauncher::start(const QXUpdate::RelaunchTarget& target) {
    // The relauncher's end is placed above the low descriptors before it
    // becomes descriptor 3 of the relauncher.
    auto pair = orlen::SocketPair::make(10);
    if (!pair) return false;
    const auto& open = programs_.openPrefix;
    std::vector<std::string> argv = {programs_.shell, "-c", kRelauncherScript, "qxu-relaunch",
                                     QXUpdate::kRelaunchLimit, QXUpdate::logPath(),
                                     std::to_string(orlen::Process::id()), "0", std::to_string(1 + open.size()),
                                     programs_.openTool};
    argv.insert(argv.end(), open.begin(), open.end());
    argv.push_back(flagOf(target));
    argv.push_back(target.value);
    if (spawnInNewSession(argv, pair->theirs.get()) < 0) return false;
    socket_ = std::move(pair->ours);
    target_ = target;
    return true;
}

bool Relauncher::perform(const QXUpdate::LaunchCheck& check, const std::optional<QXUpdate::LaunchEventInfo>& event) {
    using RelaunchTarget = QXUpdate::RelaunchTarget;
    if (!socket_) return false;
    bool front = QXUpdate::relaunchInFront(event, environment_);
    bool link = false;
    auto items = carried(event, &link);
    size_t documents = items.size() - (link ? 1 : 0);
    std::string message = std::string(front ? "front" : "background") + '\0';
    for (auto& item : items) message += item + '\0';
    const std::string total = std::to_string(message.size());

    using Sent = orlen::SocketPair::Sent;
    auto partial = [&](const Sent& s) {
        return std::to_string(s.bytes) + " of " + total + " bytes delivered (errno " + std::to_string(s.error) + ")";
    };
    Sent sent = orlen::SocketPair::sendAll(socket_.get(), message);
    std::string result = sent.bytes == message.size() ? "delivered whole" : partial(sent);
    bool took = sent.bytes > 0 || sent.error != EPIPE;
    std::optional<RelaunchTarget> target = check.target ? check.target : target_;
    if (sent.bytes < message.size() && sent.error == EPIPE && target) {
        socket_.reset();
        if (start(*target)) {
            Sent again = orlen::SocketPair::sendAll(socket_.get(), message);
            result = again.bytes == message.size()
                         ? "the first relauncher was gone, so a fresh one was started and took it whole"
                         : "the first relauncher was gone; a fresh one took " + std::to_string(again.bytes) + " of " +
                               total + " bytes (errno " + std::to_string(again.error) + ")";
            took = again.bytes > 0 || again.error != EPIPE;
        } else {
            result = "the relauncher was gone and a fresh one could not start, so this copy opens the app itself";
            took = false;
        }
    }

    std::string targetText = "the bundle at its path";
    if (target && target->kind == RelaunchTarget::Kind::bundleID) targetText = "bundle id " + target->value;
    else if (target && target->value != QXUpdate::mainBundlePath()) targetText = "the bundle now at " + target->value;
    std::string eventID = event && !event->eventID.empty() ? event->eventID : "none";
    std::string sender = event && event->senderBundleID ? *event->senderBundleID : "unknown";
    QXUpdate::traceSync("relaunching " + targetText + " " + (front ? "in front" : "in the background") +
                        " once this copy has ended (launch event " + eventID + ", sender " + sender + ", " +
                        std::to_string(documents) + " document" + (documents == 1 ? "" : "s") +
                        (link ? " and a link" : "") + " carried over; the message was " + result + ")");
    return took;
}

void Relauncher::openDirectly(const QXUpdate::LaunchCheck& check,
                              const std::optional<QXUpdate::LaunchEventInfo>& event) {
    QXUpdate::RelaunchTarget target = check.target ? *check.target
                                      : target_    ? *target_
                                                   : QXUpdate::RelaunchTarget::path(QXUpdate::mainBundlePath());
    bool front = QXUpdate::relaunchInFront(event, environment_);
    bool link = false;
    auto items = carried(event, &link);
    std::vector<std::string> argv = {programs_.openTool};
    argv.insert(argv.end(), programs_.openPrefix.begin(), programs_.openPrefix.end());
    if (!front) argv.insert(argv.end(), {"-g", "--env", "QX_BACKGROUND_LAUNCH=1"});
    argv.insert(argv.end(), {"-n", "--env", "QXU_RELAUNCHED=1", flagOf(target), target.value});
    argv.insert(argv.end(), items.begin(), items.end());
    std::string how = "open could not start";
    int pid = spawnInNewSession(argv, -1);
    if (pid > 0) how = "open exited " + std::to_string(orlen::ProcessStart::waitForExit(pid));
    QXUpdate::traceSync("no relauncher could take the relaunch, so this copy opens " + target.value + " itself " +
                        (front ? "in front" : "in the background") + " (" + how + ")");
}

void Relauncher::relaunchAndExit(const QXUpdate::LaunchCheck& check,
                                 const std::optional<QXUpdate::LaunchEventInfo>& event) {
    if (!perform(check, event)) openDirectly(check, event);
    std::exit(0);
}

}  // namespace qx
