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
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "support/TestEnv.hpp"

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
// waits, at most a minute, for it to be on the bus), stores
// the sign-in it was given (one "account value" a line in <folder>/signed-in),
// leaves the bus's address in <folder>/bus and becomes the player.
constexpr const char* copyScript = R"sh(#!/bin/sh
folder="$1"; player="$2"
eval "$(printf orlen-test | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || exit 70
export GNOME_KEYRING_CONTROL
# The daemon takes its name on the bus a moment after it answers.
tries=0
until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; do
  tries=$((tries + 1)); [ "$tries" -le 600 ] || exit 72
  sleep 0.1
done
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

// One computer: a user's own copy of the player in a home of its own.
class Copy {
public:
    Copy(const std::string& name, std::string display, const test::FakeAccountService& service,
         const std::vector<nlohmann::json>& shows)
        : folder_(test::freshFolder("two-copies-" + name)), display_(std::move(display)) {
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
        test::writeInstancePreferences(folder_,
                                       nlohmann::json{{marivone::MarivonePro::hubKey, service.origin()}}.dump());
        const double now = Clock::system()->wall();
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

    // Starts the copy and waits until it owns its name on its bus.
    bool start() {
        std::vector<std::string> argv = test::privateSessionBus();
        argv.push_back((folder_ / "run-copy").string());
        argv.push_back(folder_.string());
        argv.push_back(test::playerBinary().string());
        pid_ = test::startInGroup(argv, env_, errFile());
        if (pid_ <= 0) return false;
        return pollUntil([&] { return ended() || (fs::exists(folder_ / "bus") && activate("list-actions")); },
                         startCeiling) &&
               !ended();
    }
    // Calls the application's action `name` on the copy's bus ("list-actions"
    // only asks for the list).
    bool activate(const std::string& name) const {
        Env env = env_;
        env["DBUS_SESSION_BUS_ADDRESS"] = slurp(folder_ / "bus");
        std::vector<std::string> call = {"/usr/bin/gdbus", "call", "--session", "--dest", "com.marivone.orlen",
                                         "--object-path", "/com/marivone/orlen"};
        if (name == "list-actions") {
            call.insert(call.end(), {"--method", "org.gtk.Actions.List"});
        } else {
            call.insert(call.end(), {"--method", "org.gtk.Actions.Activate", name, "[]", "{}"});
        }
        return test::run(call, env, 10).status == 0;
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
    std::string logs() const { return "player " + folder_.filename().string() + ":\n" + slurp(errFile()); }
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
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) reaped_ = true;
        return reaped_;
    }

    fs::path folder_, support_;
    std::string display_;
    Env env_;
    pid_t pid_ = -1;
    bool reaped_ = false;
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

// Runs this test again inside a namespace of its own with loopback up, on two
// displays started out here; true when it ran there (its outcome checked
// here), false in the inner run.
bool ranInOwnNamespace(const std::string& test, double seconds) {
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
    const std::string setup = "PATH=\"$PATH:/usr/sbin:/sbin\"; ip link set lo up || exit 77; exec \"$0\" \"$1\"";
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
    double lastStep = -1e9;
    bool away = false;
    EXPECT_TRUE(pollUntil(
        [&] {
            if (a.shows().find("Ozark") != std::string::npos || !a.running()) return true;
            const double now = Clock::system()->monotonic();
            if (now - lastStep >= 1.5) {
                away ? a.comeBack() : a.leave();
                away = !away;
                lastStep = now;
            }
            return false;
        },
        pullCeiling))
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

}  // namespace
}  // namespace orlen
