// Two computers in sync, end to end: two ordinary copies of the built player,
// each a user's own copy in a throwaway home with a session bus, an unlocked
// keyring and an X display of its own (Xvfb with openbox), both pointed
// ("marivone.account.hub") at the tests' own account service on loopback.
// The run happens inside a user, mount and network namespace of the test's
// own (unshare -rmn, loopback only), so nothing the copies ask for leaves the
// machine.
//
// A and B are signed in to one account. A's history (a followed show with an
// episode seen) goes to the account in a write the service answers 409 once;
// B's launch pull brings it, B's own history goes back, and A's next
// activation pull brings that. Then "Sign in to Marivone…" on A, through the
// desktop's browser and the loopback listener, is followed by a pull.
//
// Then a channel's sign-in on a site of the test's own, sent from A and
// pulled by a copy that starts signed out, and a seen mark ticked on that
// copy by a screen reader's user, back to A.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MarivoneAccount/MarivonePro.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "support/FakeAccountService.hpp"
#include "support/PrivateDisplay.hpp"
#include "support/SweepSites.hpp"
#include "support/TestEnv.hpp"
#include "../UpNext/ScheduleFakes.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::optional<std::string>>;

constexpr const char* insideMarker = "ORLEN_TEST_TWO_COPIES_INSIDE";
constexpr const char* displayA = "ORLEN_TEST_TWO_COPIES_DISPLAY_A";
constexpr const char* displayB = "ORLEN_TEST_TWO_COPIES_DISPLAY_B";
constexpr const char* email = "ana@example.com";
constexpr const char* syncToken = "sync-ana";
constexpr const char* document = "orlen-player";
// A push waits 30 s after a change and an activation pulls at most once a
// minute: the waits for the account's copy and for A's pull are that long
// and then some.
constexpr double startCeiling = 90, pushCeiling = 120, pullCeiling = 150;

bool pollUntil(const std::function<bool()>& done, double seconds) { return MainQueue::runUntil(done, seconds); }

std::string slurp(const fs::path& p) { return AtomicFile::read(p).value_or(""); }

// "Dark S1E2, Ozark": the shows a copy's "shows.json" lists, with the
// furthest episode seen.
std::string describeShows(const fs::path& file) {
    auto shows = nlohmann::json::parse(slurp(file), nullptr, false);
    if (!shows.is_array()) return "<none>";
    std::string out;
    for (const auto& s : shows) {
        if (!out.empty()) out += ", ";
        out += s.value("name", "?");
        if (s.contains("lastSeenSeason") && s["lastSeenSeason"].is_number() && s.contains("lastSeenEpisode") &&
            s["lastSeenEpisode"].is_number())
            out += " S" + std::to_string(s["lastSeenSeason"].get<long>()) + "E" +
                   std::to_string(s["lastSeenEpisode"].get<long>());
    }
    return out;
}

nlohmann::json followed(long id, const std::string& name, std::optional<std::pair<long, long>> seen) {
    nlohmann::json show = {{"tmdbID", id},           {"name", name},      {"channelID", "netflix"},
                           {"addedHow", "search"},   {"addedAt", 800'000'000.0}};
    if (seen) {
        show["lastSeenSeason"] = seen->first;
        show["lastSeenEpisode"] = seen->second;
    }
    return show;
}

// Runs inside the copy's own session bus: starts its keyring unlocked (and
// waits, at most a minute, for it to be on the bus), with "accessible" the
// accessibility bus a screen reader reads too, stores the sign-in it was
// given (one "account value" a line in <folder>/signed-in), leaves the bus's
// address in <folder>/bus and becomes the player.
constexpr const char* copyScript = R"sh(#!/bin/sh
folder="$1"; player="$2"; reader="$3"
eval "$(printf orlen-test | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || exit 70
export GNOME_KEYRING_CONTROL
# A name taken on the bus: each daemon takes its own a moment after it starts.
owned() {
  tries=0
  until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true; do
    tries=$((tries + 1)); [ "$tries" -le 600 ] || return 1
    sleep 0.1
  done
}
owned org.freedesktop.secrets || exit 72
if [ "$reader" = accessible ]; then
  /usr/libexec/at-spi-bus-launcher >"$folder/a11y.log" 2>&1 &
  owned org.a11y.Bus || exit 73
  export GTK_A11Y=atspi
fi
if [ -f "$folder/signed-in" ]; then
  while read -r account value; do
    printf %s "$value" | secret-tool store --label="Orlen Player: $account" xdg:schema com.marivone.orlen.Secret \
      service com.marivone.orlen.account account "$account" || exit 71
  done < "$folder/signed-in"
fi
printf %s "$DBUS_SESSION_BUS_ADDRESS" > "$folder/bus.part" && mv "$folder/bus.part" "$folder/bus"
exec "$player"
)sh";

// A browser that follows the sign-in page's redirect to the player's
// listener on 127.0.0.1 and notes where it went.
constexpr const char* browserScript = R"py(#!/usr/bin/python3
import http.client, sys, urllib.parse
def get(address):
    url = urllib.parse.urlsplit(address)
    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=60)
    conn.request('GET', url.path + '?' + url.query)
    return conn.getresponse()
first = get(sys.argv[1])
location = first.getheader('Location')
page = get(location)
with open(sys.argv[2], 'a') as log:
    log.write('%d %s\n%d\n' % (first.status, location, page.status))
)py";

// A user with a screen reader answers the cards over the main window
// ("OK", and "Account holds them" to the lock choice), then ticks one episode
// as seen: Settings, the pane `pane`, the show's "Episodes" list, then the
// check box `episode`. Reads the copy's accessibility bus with the
// accessibility test's walker.
constexpr const char* tickScript = R"py(#!/usr/bin/python3
import subprocess, sys, time
from gi.repository import Gio, GLib
walker_dir, pane, episode = sys.argv[1:4]
sys.path.insert(0, walker_dir)
import pyatspi
import walker
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
pid = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID", GLib.Variant("(s)", ("com.marivone.orlen",)), None,
                    Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
app = walker.find_app(pid)
main = walker.window_named(app, "Orlen")
def waited(done, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if done():
            return True
        time.sleep(0.2)
    return done()
def cards():
    nodes = []
    walker.walk(main, nodes)
    return [n for n in nodes if walker.role(n) == pyatspi.ROLE_DIALOG]
# The lock choice comes once the sign-in's card is answered, and is the last.
lock_answered = False
deadline = time.monotonic() + 120
while not (lock_answered and not cards()):
    if time.monotonic() > deadline:
        raise SystemExit("FAILED: cards still open: " + ", ".join(repr(walker.named(c)) for c in cards()))
    if not waited(lambda: cards(), 1):
        continue
    card = cards()[-1]
    title = walker.named(card)
    buttons = []
    walker.walk(card, buttons)
    answers = [b for b in buttons if walker.role(b) == pyatspi.ROLE_PUSH_BUTTON and "click" in walker.actions(b)
               and walker.named(b) in ("OK", "Account holds them")]
    if not answers:
        raise SystemExit(f"FAILED: the card {title!r} has no answer this user gives")
    print(f"answered {title!r} with {walker.named(answers[0])!r}", flush=True)
    lock_answered = lock_answered or walker.named(answers[0]) == "Account holds them"
    walker.press(answers[0], "click")
    waited(lambda: title not in [walker.named(c) for c in cards()])
walker.app_action(pid, "settings")
settings = walker.window_named(app, "Settings")
sections = walker.find(settings, "Settings sections", pyatspi.ROLE_LIST)
names = [c.name for c in sections]
if pane not in names:
    raise SystemExit(f"FAILED: no pane {pane!r} in {names}")
sections.querySelection().selectChild(names.index(pane))
# The keys go to the window that has the focus.
subprocess.run(["xdotool", "search", "--name", "^Settings$", "windowactivate", "--sync"], check=False,
               capture_output=True, timeout=60)
walker.press(walker.find(settings, "Episodes", pyatspi.ROLE_PUSH_BUTTON, action="click"), "click")
tick = walker.find(app, episode, pyatspi.ROLE_CHECK_BOX)
if pyatspi.STATE_CHECKED in walker.states(tick):
    raise SystemExit(f"FAILED: {episode!r} was ticked already")
# A check box offers the reader no action: the user tabs to it and presses
# space, as a keyboard user does.
for _ in range(40):
    if waited(lambda: pyatspi.STATE_FOCUSED in walker.states(tick), 1):
        break
    subprocess.run(["xdotool", "key", "Tab"], check=True, timeout=30)
else:
    raise SystemExit(f"FAILED: Tab never reached {episode!r}")
subprocess.run(["xdotool", "key", "space"], check=True, timeout=30)
if not waited(lambda: pyatspi.STATE_CHECKED in walker.states(tick)):
    raise SystemExit(f"FAILED: {episode!r} did not take the tick")
)py";

// One computer: a user's own copy of the player in a home of its own.
class Copy {
public:
    // Signed in when it starts (its session on the keyring), or signed out.
    enum class Session { signedIn, signedOut };
    struct Setup {
        Session session = Session::signedIn;
        // With the accessibility bus a screen reader reads.
        bool accessible = false;
        // More settings of its preferences file.
        nlohmann::json preferences = nlohmann::json::object();
        // The TMDB key, kept beside the program's data.
        std::optional<std::string> tmdbKey = std::nullopt;
    };

    Copy(const std::string& name, std::string display, const test::FakeAccountService& service,
         const std::vector<nlohmann::json>& shows)
        : Copy(name, std::move(display), service, shows, Setup{}) {}
    Copy(const std::string& name, std::string display, const test::FakeAccountService& service,
         const std::vector<nlohmann::json>& shows, Setup setup)
        : folder_(test::freshFolder("two-copies-" + name)), display_(std::move(display)),
          accessible_(setup.accessible) {
        env_ = test::instanceEnv(folder_);
        // A user's own copy: the account gate opens and the session goes to its keyring.
        env_["ORLEN_VERIFY_TESTRUN"] = std::nullopt;
        env_["ORLEN_SUPPORT_DIR"] = std::nullopt;
        env_["DISPLAY"] = display_;
        env_["GDK_BACKEND"] = "x11";
        env_["WAYLAND_DISPLAY"] = std::nullopt;
        env_["XDG_DATA_DIRS"] = "/usr/share";
        env_["XDG_RUNTIME_DIR"] = (folder_ / "run").string();
        fs::create_directories(folder_ / "run");
        fs::permissions(folder_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        support_ = fs::path(*env_["XDG_DATA_HOME"]) / "Orlen";
        fs::create_directories(support_);
        AtomicFile::write(support_ / "shows.json", nlohmann::json(shows).dump());
        if (setup.tmdbKey) AtomicFile::write(support_ / "tmdb-key.txt", *setup.tmdbKey);
        nlohmann::json preferences = setup.preferences;
        preferences["marivone.account.hub"] = service.origin();
        test::writeInstancePreferences(folder_, preferences.dump());
        const double now = Clock::system()->wall();
        if (setup.session == Session::signedIn)
            AtomicFile::write(folder_ / "signed-in", std::string("token ") + service.tokenFor(email, now + 3600, now) +
                                                     "\nemail " + email + "\nsync " + syncToken + "\n");
        AtomicFile::write(folder_ / "run-copy", copyScript);
        fs::permissions(folder_ / "run-copy", fs::perms::owner_all);
        // The desktop's web browser.
        const fs::path data = *env_["XDG_DATA_HOME"], config = *env_["XDG_CONFIG_HOME"];
        fs::create_directories(data / "applications");
        AtomicFile::write(folder_ / "browser", browserScript);
        fs::permissions(folder_ / "browser", fs::perms::owner_all);
        AtomicFile::write(data / "applications/headless-browser.desktop",
                          "[Desktop Entry]\nType=Application\nName=Headless Browser\nExec=" +
                              (folder_ / "browser").string() + " %u " + browserLog().string() +
                              "\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
        AtomicFile::write(config / "mimeapps.list", "[Default Applications]\n"
                                                    "x-scheme-handler/http=headless-browser.desktop\n"
                                                    "x-scheme-handler/https=headless-browser.desktop\n");
    }
    ~Copy() { stop(); }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    // Starts the copy (again, after stop(), on the same home) and waits until
    // it owns its name on its bus.
    bool start() {
        fs::remove(folder_ / "bus");
        reaped_ = false;
        std::vector<std::string> argv = test::privateSessionBus();
        argv.push_back((folder_ / "run-copy").string());
        argv.push_back(folder_.string());
        argv.push_back(test::playerBinary().string());
        argv.push_back(accessible_ ? "accessible" : "");
        pid_ = test::startInGroup(argv, env_, errFile());
        if (pid_ <= 0) return false;
        return pollUntil([&] { return ended() || (fs::exists(folder_ / "bus") && activate("list-actions")); },
                         startCeiling) &&
               !ended();
    }
    // Calls the application's action `name` (with a string `parameter` when
    // given) on the copy's bus ("list-actions" only asks for the list).
    bool activate(const std::string& name, const std::optional<std::string>& parameter = std::nullopt) const {
        std::vector<std::string> call = {"/usr/bin/gdbus", "call", "--session", "--dest", "com.marivone.orlen",
                                         "--object-path", "/com/marivone/orlen"};
        if (name == "list-actions") {
            call.insert(call.end(), {"--method", "org.gtk.Actions.List"});
        } else {
            // Our own names: no quote to escape.
            const std::string parameters = parameter ? "[<'" + *parameter + "'>]" : "[]";
            call.insert(call.end(), {"--method", "org.gtk.Actions.Activate", name, parameters, "{}"});
        }
        return inSession(call, 10).status == 0;
    }
    // Runs `argv` in the copy's session (its bus and display).
    test::ProcessResult inSession(const std::vector<std::string>& argv, double seconds) const {
        Env env = env_;
        env["DBUS_SESSION_BUS_ADDRESS"] = slurp(folder_ / "bus");
        return test::run(argv, env, seconds);
    }
    // Takes the copy's windows out of the front (minimized), and brings them
    // back, as a user leaving the program and coming back to it does.
    void leave() {
        away_.clear();
        const auto found = xdotool({"search", "--onlyvisible", "--name", "."});
        std::size_t at = 0;
        while (at < found.out.size()) {
            auto end = found.out.find('\n', at);
            if (end == std::string::npos) end = found.out.size();
            if (end > at) away_.push_back(found.out.substr(at, end - at));
            at = end + 1;
        }
        for (const auto& window : away_) xdotool({"windowminimize", window});
    }
    void comeBack() {
        for (const auto& window : away_) xdotool({"windowactivate", window});
        away_.clear();
    }
    std::string shows() const { return describeShows(support_ / "shows.json"); }
    // The copy's own files, with their sizes (what a failure goes with).
    std::string files() const {
        std::string out;
        std::error_code ec;
        for (const auto& f : fs::recursive_directory_iterator(support_, ec))
            if (f.is_regular_file(ec))
                out += "file: " + fs::relative(f.path(), support_).string() + " " +
                       std::to_string(f.file_size(ec)) + "\n";
        return out + "shows.json: " + slurp(support_ / "shows.json") + "\n";
    }
    // The episodes this copy's schedule cache lists for the show `id`.
    std::size_t episodesKnown(long id) const {
        auto shows = nlohmann::json::parse(slurp(support_ / "shows.json"), nullptr, false);
        if (!shows.is_array()) return 0;
        for (const auto& s : shows)
            if (s.value("tmdbID", 0L) == id && s.contains("allEpisodes") && s["allEpisodes"].is_array())
                return s["allEpisodes"].size();
        return 0;
    }
    // The copy's log, and how it ended when it has (a copy that ends by a
    // signal writes nothing of it in its own log).
    std::string logs() const { return "player " + folder_.filename().string() + ending() + ":\n" + errors(); }
    std::string errors() const { return slurp(errFile()); }
    // A text setting of the copy's preferences file, empty when unset.
    std::string preference(const std::string& key) const {
        auto stored = nlohmann::json::parse(
            slurp(fs::path(*env_.at("XDG_CONFIG_HOME")) / "com.marivone.orlen/com.marivone.orlen.json"), nullptr,
            false);
        return stored.is_object() && stored.contains(key) && stored[key].is_string() ? stored[key].get<std::string>()
                                                                                     : "";
    }
    fs::path browserLog() const { return folder_ / "browser.log"; }
    bool running() { return !ended(); }
    void stop() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        pollUntil([&] { return ended(); }, 20);
        kill(-pid_, SIGKILL);
        if (!reaped_) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    test::ProcessResult xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "/usr/bin/xdotool");
        return test::run(args, {{"DISPLAY", display_}}, 10);
    }
    fs::path errFile() const { return folder_ / "player.err"; }
    bool ended() {
        if (pid_ <= 0 || reaped_) return true;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        return reaped_;
    }
    // The session's runner ends with 128 + the signal that ended the player.
    std::string ending() const {
        if (!reaped_) return "";
        if (WIFSIGNALED(status_)) return " (its session ended by signal " + std::to_string(WTERMSIG(status_)) + ")";
        const int code = WEXITSTATUS(status_);
        if (code > 128) return " (ended by signal " + std::to_string(code - 128) + ")";
        return " (ended with status " + std::to_string(code) + ")";
    }

    fs::path folder_, support_;
    std::string display_;
    bool accessible_ = false;
    Env env_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::vector<std::string> away_;  // the windows leave() minimized
};

// The service's requests of the document (no household reads), as
// "GET"/"PUT" with when they arrived.
std::vector<test::FakeRequest> documentRequests(const test::FakeAccountService& service) {
    std::vector<test::FakeRequest> out;
    for (auto& r : service.requests())
        if (r.path == std::string("/api/appsync/") + document) out.push_back(r);
    return out;
}

std::string described(const test::FakeAccountService& service) {
    std::string out;
    for (auto& r : service.requests()) out += r.method + " " + r.target + "\n";
    return out;
}

// What an activation pull brings: the copy is left and brought back (an
// activation pulls at most once a minute) until `arrived` holds.
template <class Copy> bool pulledByComingBack(Copy& copy, const std::function<bool()>& arrived, double seconds) {
    double lastStep = -1e9;
    bool away = false;
    return MainQueue::runUntil(
               [&] {
                   if (arrived() || !copy.running()) return true;
                   const double now = Clock::system()->monotonic();
                   if (now - lastStep >= 1.5) {
                       away ? copy.comeBack() : copy.leave();
                       away = !away;
                       lastStep = now;
                   }
                   return false;
               },
               seconds) &&
           arrived();
}

// Runs this test again inside a namespace of its own with loopback up, on two
// displays started out here; true when it ran there (its outcome checked
// here), false in the inner run. With `names`, a veth pair with an address
// of its own beside loopback, both ends in the namespace: the web engine's
// resolver asks only for the address families some interface other than
// loopback has, so with loopback alone no name resolves.
bool ranInOwnNamespace(const std::string& test, double seconds, bool names = false) {
    if (std::getenv(insideMarker)) return false;
    std::string unshare;
    for (const char* at : {"/usr/bin/unshare", "/bin/unshare"})
        if (fs::exists(at)) unshare = at;
    if (unshare.empty() || access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/openbox", X_OK) != 0 ||
        access("/usr/bin/gnome-keyring-daemon", X_OK) != 0 || access("/usr/bin/secret-tool", X_OK) != 0 ||
        access("/usr/bin/xdotool", X_OK) != 0) {
        [] { GTEST_SKIP() << "needs unshare, Xvfb, openbox, gnome-keyring, secret-tool and xdotool"; }();
        return true;
    }
    test::PrivateDisplay a, b;
    if (!a.start("1280x800x24") || !b.start("1280x800x24")) {
        [] { GTEST_SKIP() << "no displays of the test's own"; }();
        return true;
    }
    const std::string setup = std::string("PATH=\"$PATH:/usr/sbin:/sbin\"; ip link set lo up ") +
                              (names ? "&& ip link add eth0 type veth peer name eth1 && ip addr add 10.77.1.2/24 dev "
                                       "eth0 && ip link set eth0 up && ip link set eth1 up "
                                     : "") +
                              "|| exit 77; exec \"$0\" \"$@\"";
    const auto self = fs::read_symlink("/proc/self/exe");
    auto r = test::run({unshare, "-rmn", "/bin/sh", "-c", setup, self.string(), "--gtest_filter=" + test},
                       {{insideMarker, "1"},
                        {displayA, a.name()},
                        {displayB, b.name()},
                        {"GTEST_OUTPUT", std::nullopt}},
                       seconds);
    if (r.status == 77 || (r.status != 0 && r.err.find("unshare:") != std::string::npos)) {
        [&] { GTEST_SKIP() << "no namespace of the test's own here: " << r.err; }();
        return true;
    }
    EXPECT_FALSE(r.timedOut) << "the inner run took longer than " << seconds << " s";
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out << r.err;
    // The inner run's figures, in this run's output.
    for (std::size_t at = r.out.find("the pull after"); at != std::string::npos; at = r.out.find("the pull after", at + 1))
        std::printf("%s\n", r.out.substr(at, r.out.find('\n', at) - at).c_str());
    return true;
}

TEST(TwoCopiesSync, HistoryGoesBothWaysAndASignInIsFollowedByItsPull) {
    if (ranInOwnNamespace("TwoCopiesSync.HistoryGoesBothWaysAndASignInIsFollowedByItsPull", 230)) return;
    test::FakeAccountService service;
    service.addAccount(email, syncToken);
    service.serveDocument(document);
    // A's first write meets a stale version.
    service.giveConflicts(email, document, 1);

    Copy a("a", std::getenv(displayA), service, {followed(1, "Dark", std::pair{1L, 2L})});
    Copy b("b", std::getenv(displayB), service, {followed(7, "Ozark", std::nullopt)});

    // A: its history goes to the account, the write answered 409 read again
    // and written once more.
    ASSERT_TRUE(a.start()) << a.logs();
    ASSERT_TRUE(pollUntil([&] { return service.document(email, document).version >= 1 || !a.running(); },
                          pushCeiling))
        << described(service) << a.logs();
    {
        const auto stored = service.document(email, document);
        EXPECT_EQ(stored.writes, 2) << "one write refused, one stored\n" << described(service);
        std::vector<std::string> steps;
        for (const auto& r : documentRequests(service)) steps.push_back(r.method);
        // The launch pull, the refused write, the read again, the write.
        ASSERT_GE(steps.size(), 4u) << described(service);
        const std::vector<std::string> tail(steps.end() - 3, steps.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"PUT", "GET", "PUT"})) << described(service);
    }

    // B: its launch pull brings A's history beside its own, and its own goes
    // to the account.
    ASSERT_TRUE(b.start()) << b.logs();
    EXPECT_TRUE(pollUntil([&] { return b.shows() == "Ozark, Dark S1E2" || b.shows() == "Dark S1E2, Ozark"; },
                          startCeiling))
        << b.shows() << "\n" << b.logs();
    ASSERT_TRUE(pollUntil([&] { return service.document(email, document).version >= 2 || !b.running(); },
                          pushCeiling))
        << described(service) << b.logs();

    // A's next activation pull brings B's history. An activation pulls at
    // most once a minute: A is left and brought back until one does.
    ASSERT_EQ(a.shows(), "Dark S1E2") << "A has nothing new before it pulls";
    EXPECT_TRUE(pulledByComingBack(a, [&] { return a.shows().find("Ozark") != std::string::npos; }, pullCeiling))
        << a.shows() << "\n" << described(service) << a.logs();
    EXPECT_EQ(a.shows(), "Dark S1E2, Ozark");

    // "Sign in to Marivone..." on A: the browser comes back to the listener,
    // the code is exchanged, and the ledger's pull follows at once: the bound
    // is loose (a loaded machine), well short of the 30 s a push waits and
    // the minute between activation pulls, the other roads to a read.
    service.serveSignIn(email, Clock::system()->wall());
    ASSERT_TRUE(a.activate("sign-in")) << a.logs();
    auto exchange = [&]() -> std::optional<double> {
        for (const auto& r : service.requests())
            if (r.path == "/native/token") return r.at;
        return std::nullopt;
    };
    auto pullAfter = [&](double at) -> std::optional<double> {
        for (const auto& r : documentRequests(service))
            if (r.method == "GET" && r.at >= at) return r.at;
        return std::nullopt;
    };
    ASSERT_TRUE(pollUntil([&] { return exchange() && pullAfter(*exchange()); }, startCeiling))
        << described(service) << slurp(a.browserLog()) << a.logs();
    const double delay = *pullAfter(*exchange()) - *exchange();
    std::printf("the pull after the sign-in: %.3f s after the code's exchange\n", delay);
    EXPECT_LE(delay, 10.0) << described(service);

    EXPECT_TRUE(a.running()) << a.logs();
    EXPECT_TRUE(b.running()) << b.logs();
}

// A channel's site on loopback: www.crunchyroll.com on 127.0.0.1:443 over
// TLS (the namespace's hosts file sends the name there, and the test's
// authority is the namespace's bundle of trusted certificates, the one the
// web engine reads). Its page reads the sign-in cookie; while `signingIn`,
// a visit without it signs in, the answer setting the cookie. The page tells
// what it shows in a request of its own, "/shown?h1=<heading>".
class ChannelSite {
public:
    static constexpr const char* channel = "crunchyroll";
    static constexpr const char* host = "www.crunchyroll.com";
    static constexpr const char* cookie = "etp_rt";
    // Long enough to read as a live sign-in.
    static constexpr const char* value = "ana-session-7f3c9e1d2b4a6f80c1e3";
    static constexpr const char* signedInText = "Signed in as Ana";
    static constexpr const char* signedOutText = "Signed out";

    explicit ChannelSite(const fs::path& folder) : folder_(folder), ca_(test::TestCA::make(folder / "ca")) {
        AtomicFile::write(folder_ / "hosts",
                          std::string("127.0.0.1 localhost\n::1 localhost\n127.0.0.1 ") + host + "\n");
        AtomicFile::write(folder_ / "bundle.crt", slurp(ca_.certificate()));
        test::bindOver(folder_ / "hosts", "/etc/hosts");
        test::bindOver(folder_ / "bundle.crt", "/etc/ssl/certs/ca-certificates.crt");
        site_ = std::make_unique<test::FakeService>(ca_, "127.0.0.1", 443, std::vector<std::string>{host});
        site_->route("/shown", test::FakeReply::withStatus(204));
        site_->fallback([this](const test::FakeRequest& r, std::size_t) { return page(r); });
    }

    std::atomic<bool> signingIn{false};

    // The headings the page reported since request number `from`.
    std::vector<std::string> shown(std::size_t from = 0) const {
        std::vector<std::string> out;
        const auto all = site_->requests();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].path == "/shown") out.push_back(all[i].param("h1").value_or(""));
        return out;
    }
    std::size_t count() const { return site_->count(); }
    std::string described() const {
        std::string out;
        for (const auto& r : site_->requests())
            out += r.method + " " + r.target + " cookie: " + r.header("cookie").value_or("-") + "\n";
        return out.empty() ? "the site had no visit\n" : out;
    }

private:
    test::FakeReply page(const test::FakeRequest& r) const {
        const std::string sent = r.header("cookie").value_or("");
        bool in = sent.find(std::string(cookie) + "=" + value) != std::string::npos;
        std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", "text/html; charset=utf-8"}};
        if (!in && signingIn) {
            headers.emplace_back("Set-Cookie", std::string(cookie) + "=" + value +
                                                   "; Path=/; Max-Age=31536000; Secure; HttpOnly; SameSite=Lax");
            in = true;
        }
        const std::string heading = in ? signedInText : signedOutText;
        return {200, headers,
                "<!doctype html><html><head><meta charset=utf-8><title>Crunchyroll</title></head><body><h1>" +
                    heading +
                    "</h1><script>addEventListener('load', () => fetch('/shown?h1=' + "
                    "encodeURIComponent(document.querySelector('h1').textContent)));</script></body></html>"};
    }

    fs::path folder_;
    test::TestCA ca_;
    std::unique_ptr<test::FakeService> site_;
};

// A sign-in to a channel made on A (the site sets its cookie) goes to the
// account by A's automatic send. B starts signed out; "Sign in to
// Marivone…" brings it A's history at once, and "Pull Sign-ins from
// Marivone" (the menu's item, through the action the menu's items run) the
// channel's sign-in: B's page of the channel then shows it signed in, with
// the cookie A was given. A seen mark ticked on B through the interface
// goes up with B's next write and reaches A when it starts again.
TEST(TwoCopiesSync, AChannelSignInReachesACopySigningInLaterAndItsSeenMarkComesBack) {
    if (ranInOwnNamespace("TwoCopiesSync.AChannelSignInReachesACopySigningInLaterAndItsSeenMarkComesBack", 230, true))
        return;
    test::FakeAccountService service;
    service.addAccount(email, syncToken);
    service.serveDocument(document);
    ChannelSite site(test::freshFolder("two-copies-site"));

    Copy a("a", std::getenv(displayA), service, {followed(1, "Dark", std::pair{1L, 2L})});
    ASSERT_TRUE(a.start()) << a.logs();
    // The user opens the channel on A and signs in there.
    site.signingIn = true;
    ASSERT_TRUE(a.activate("menu", std::string("open:") + ChannelSite::channel)) << a.logs();
    ASSERT_TRUE(pollUntil([&] { return !site.shown().empty() || !a.running(); }, startCeiling))
        << site.described() << a.logs();
    site.signingIn = false;
    EXPECT_EQ(site.shown(), std::vector<std::string>{ChannelSite::signedInText}) << site.described();
    // A's sign-ins go up unasked: 30 s after the channel read as signed in
    // (or with the send a minute after launch).
    const std::string sent = "Orlen sign-ins: sent ";
    ASSERT_TRUE(pollUntil([&] { return a.errors().find(sent) != std::string::npos || !a.running(); }, pushCeiling))
        << described(service) << a.logs();
    {
        const std::string log = a.errors();
        const std::string line = log.substr(log.find(sent), log.find('\n', log.find(sent)) - log.find(sent));
        EXPECT_TRUE(line.starts_with(sent + "1 channels")) << line;
    }
    ASSERT_TRUE(service.document(email, document).exists) << described(service);
    // From here on every visit of the site is B's.
    a.stop();
    const std::size_t visitsOfA = site.count();

    // B reads the schedules from the tests' metadata services (three aired
    // episodes of Dark), and a screen reader reads it.
    upnexttest::ScheduleFakes metadata;
    {
        const double now = Clock::system()->wall();
        std::string episodes;
        for (long n = 1; n <= 3; ++n)
            episodes += (n > 1 ? "," : "") + upnexttest::ScheduleFakes::episode(1, n, now, -40 + int(n));
        metadata.tmdbShow(1, "Dark", R"(,"status":"Ended")", "tt5753856");
        metadata.tvmazeLookup(17'861);
        metadata.tvmazeShow(17'861, "Dark", "Ended", "[" + episodes + "]", "tt5753856");
    }
    Copy b("b", std::getenv(displayB), service, {},
           {.session = Copy::Session::signedOut,
            .accessible = true,
            .preferences = {{"orlen.tmdb.apiBase", metadata.tmdb.origin()},
                            {"orlen.tvmaze.base", metadata.tvmaze.origin()}},
            .tmdbKey = "test-key"});
    // B, signed out, signs in: the pull that follows brings A's history.
    ASSERT_TRUE(b.start()) << b.logs();
    service.serveSignIn(email, Clock::system()->wall());
    ASSERT_TRUE(b.activate("sign-in")) << b.logs();
    // What B asked of the schedules' services goes with a failure: the list
    // comes from both the pulled history and the schedules.
    auto metadataAsked = [&metadata] {
        std::string out;
        for (const auto* fake : {&metadata.tmdb, &metadata.tvmaze})
            for (const auto& r : fake->requests()) out += "metadata: " + r.method + " " + r.target + "\n";
        return out.empty() ? std::string("metadata: nothing was asked\n") : out;
    };
    EXPECT_TRUE(pollUntil([&] { return b.shows() == "Dark S1E2" || !b.running(); }, startCeiling))
        << "shows: \"" << b.shows() << "\"\n"
        << described(service) << "account document: version " << service.document(email, document).version
        << ", writes " << service.document(email, document).writes << ", "
        << service.document(email, document).meta.dump() << "\n"
        << metadataAsked() << b.files() << slurp(b.browserLog()) << b.logs();

    // "Pull Sign-ins from Marivone": the channel's sign-in lands in B's store.
    ASSERT_TRUE(b.activate("menu", std::string("pullSignIns"))) << b.logs();
    ASSERT_TRUE(pollUntil([&] { return !b.preference("orlen.signins.lastPull").empty() || !b.running(); },
                          startCeiling))
        << described(service) << b.logs();
    EXPECT_TRUE(b.preference("orlen.signins.lastPull").ends_with("|1")) << "one channel copied\n" << b.logs();
    ASSERT_TRUE(b.activate("menu", std::string("open:") + ChannelSite::channel)) << b.logs();
    ASSERT_TRUE(pollUntil([&] { return !site.shown(visitsOfA).empty() || !b.running(); }, startCeiling))
        << site.described() << b.logs();
    EXPECT_EQ(site.shown(visitsOfA), std::vector<std::string>{ChannelSite::signedInText})
        << site.described() << b.logs();
    // A runs again (its page's later visits are its own, after the count
    // above); its launch pull finds what it wrote.
    ASSERT_TRUE(a.start()) << a.logs();
    ASSERT_TRUE(pollUntil([&] { return a.shows() == "Dark S1E2" || !a.running(); }, startCeiling))
        << a.shows() << "\n" << a.logs();

    // A seen mark made on B: once B's schedule lists Dark's episodes, the
    // user answers the cards still open (the copy's, the sign-in's, then the
    // lock choice that follows it; the program holds its timers while one is
    // up, the push's among them) and ticks S1E3 in the show's episode list.
    ASSERT_TRUE(pollUntil([&] { return b.episodesKnown(1) == 3 || !b.running(); }, startCeiling))
        << metadata.tmdbPaths().size() << " TMDB calls\n" << b.logs();
    const fs::path reader = test::freshFolder("two-copies-reader") / "tick";
    AtomicFile::write(reader, tickScript);
    const double ticked = Clock::system()->monotonic();
    const auto tick = b.inSession({"/usr/bin/python3", reader.string(),
                                   (test::sourceDir() / "tests/Accessibility").string(), "Watching", "E3  E"},
                                  startCeiling);
    ASSERT_EQ(tick.status, 0) << tick.out << tick.err << b.logs();
    EXPECT_TRUE(pollUntil([&] { return b.shows() == "Dark S1E3"; }, startCeiling))
        << b.shows() << "\n" << tick.out;
    // B's write that follows carries it; A's next activation pull brings it.
    auto writtenSince = [&](double at) {
        for (const auto& r : documentRequests(service))
            if (r.method == "PUT" && r.at >= at) return true;
        return false;
    };
    ASSERT_TRUE(pollUntil([&] { return writtenSince(ticked) || !b.running(); }, pushCeiling))
        << described(service) << tick.out << b.logs();
    EXPECT_TRUE(b.running()) << b.logs();
    EXPECT_TRUE(pulledByComingBack(a, [&] { return a.shows() == "Dark S1E3"; }, pullCeiling))
        << a.shows() << "\n" << described(service) << a.logs();
    EXPECT_TRUE(a.running()) << a.logs();
}

}  // namespace
}  // namespace orlen
