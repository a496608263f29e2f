// The playback sweep of the built program: a test instance of orlen-player on
// the session's display, inside a user, mount and network namespace of the
// test's own (unshare -rmn: loopback only, so nothing leaves the machine).
// There a hosts file and a certificate bundle bound over the system's send
// the catalogue's hosts to imitation sites on 127.0.0.1:443 over TLS, with a
// log of every request; the films are generated VP9 clips. The sweep's lines
// are read off the program's standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/AtomicFile.hpp"
#include "support/FakeService.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

extern char** environ;

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::optional<std::string>>;

constexpr const char* insideMarker = "ORLEN_TEST_SWEEP_NAMESPACE";
constexpr const char* sweepPrefix = "[Orlen sweep] ";
// The program's own start, a channel's opening waits and a hunt's steps.
constexpr double startCeiling = 90, runCeiling = 200;

// The catalogue's hosts the imitation sites answer for.
const std::vector<std::string>& siteHosts() {
    static const std::vector<std::string> hosts = {"tubitv.com", "www.netflix.com", "www.amazon.com"};
    return hosts;
}

// Runs `test` of this program again inside a namespace of its own with
// loopback up; true when it ran there (its outcome checked here), false in
// the inner run.
bool ranInOwnNamespace(const std::string& test) {
    if (std::getenv(insideMarker)) return false;
    std::string unshare;
    for (const char* at : {"/usr/bin/unshare", "/bin/unshare"})
        if (fs::exists(at)) unshare = at;
    if (unshare.empty()) {
        [] { GTEST_SKIP() << "no unshare here"; }();
        return true;
    }
    // Beside loopback, a veth pair with an address of its own: the engine's
    // resolver asks only for the address families some interface other
    // than loopback has, so with loopback alone no name resolves.
    const std::string setup =
        "PATH=\"$PATH:/usr/sbin:/sbin\"; ip link set lo up && ip link add eth0 type veth peer name eth1 && "
        "ip addr add 10.77.1.2/24 dev eth0 && ip link set eth0 up && ip link set eth1 up || exit 77; "
        "exec \"$0\" \"$1\"";
    const auto self = fs::read_symlink("/proc/self/exe");
    auto r = test::run({unshare, "-rmn", "/bin/sh", "-c", setup, self.string(), "--gtest_filter=" + test},
                       {{insideMarker, "1"},
                        {"GTEST_OUTPUT", std::nullopt},
                        {"GTEST_TOTAL_SHARDS", std::nullopt},
                        {"GTEST_SHARD_INDEX", std::nullopt}},
                       235);
    if (r.status == 77 || (r.status != 0 && r.err.find("unshare:") != std::string::npos)) {
        [&] { GTEST_SKIP() << "no namespace of the test's own here: " << r.err; }();
        return true;
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out << r.err;
    return true;
}

// `file` bound over `target` in this mount namespace.
void bindOver(const fs::path& file, const char* target) {
    if (::mount(file.c_str(), target, nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error(std::string("could not bind over ") + target + ": " + std::strerror(errno));
}

// A byte range of `body` as a media element asks for it.
test::FakeReply ranged(const std::string& body, const std::optional<std::string>& range, const std::string& type) {
    std::size_t first = 0, last = body.size() - 1;
    if (range && range->starts_with("bytes=")) {
        const std::string spec = range->substr(6);
        const auto dash = spec.find('-');
        first = std::strtoull(spec.substr(0, dash).c_str(), nullptr, 10);
        if (dash != std::string::npos && dash + 1 < spec.size())
            last = std::min<std::size_t>(last, std::strtoull(spec.substr(dash + 1).c_str(), nullptr, 10));
        if (first > last) return test::FakeReply::withStatus(416, {{"Content-Range", "bytes */" + std::to_string(body.size())}});
        return {206,
                {{"Content-Type", type},
                 {"Accept-Ranges", "bytes"},
                 {"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                       std::to_string(body.size())}},
                body.substr(first, last - first + 1)};
    }
    return {200, {{"Content-Type", type}, {"Accept-Ranges", "bytes"}}, body};
}

// The imitation sites: the pages of sites/<host>/ ("/" is index.html) and
// the generated film at "/films/film.webm" on every host.
class ImitationSites {
public:
    ImitationSites() : ca_(test::TestCA::make(folder_ / "ca")) {
        std::string hosts = "127.0.0.1 localhost\n::1 localhost\n127.0.0.1";
        for (const auto& h : siteHosts()) hosts += " " + h;
        AtomicFile::write(folder_ / "hosts", hosts + "\n");
        AtomicFile::write(folder_ / "bundle.crt", AtomicFile::read(ca_.certificate()).value_or(""));
        bindOver(folder_ / "hosts", "/etc/hosts");
        bindOver(folder_ / "bundle.crt", "/etc/ssl/certs/ca-certificates.crt");
        film_ = AtomicFile::read(fs::path(ORLEN_SWEEP_FILM) / "sweep-film.webm").value_or("");
        service_ = std::make_unique<test::FakeService>(ca_, "127.0.0.1", 443, siteHosts());
        service_->fallback([this](const test::FakeRequest& r, std::size_t) { return answer(r); });
    }

    // The requests that named `host`, in arrival order.
    std::vector<test::FakeRequest> requestsFor(const std::string& host) const {
        std::vector<test::FakeRequest> out;
        for (auto& r : service_->requests())
            if (hostOf(r) == host) out.push_back(r);
        return out;
    }
    std::size_t count() const { return service_->count(); }
    // Every request as "<method> <host><target>", one a line, for a failure's message.
    std::string described() const {
        std::string out;
        for (auto& r : service_->requests()) out += r.method + " " + hostOf(r) + r.target + "\n";
        return out.empty() ? "no request reached the sites\n" : out;
    }
    bool filmServed() const { return !film_.empty(); }

private:
    static std::string hostOf(const test::FakeRequest& r) {
        std::string host = r.header("host").value_or("");
        return host.substr(0, host.find(':'));
    }
    test::FakeReply answer(const test::FakeRequest& r) const {
        if (r.path == "/films/film.webm") return ranged(film_, r.header("range"), "video/webm");
        const std::string host = hostOf(r);
        if (host.empty() || host.find('/') != std::string::npos || r.path.find("..") != std::string::npos)
            return test::FakeReply::withStatus(404);
        const auto file = fs::path(ORLEN_SWEEP_SITES) / host / (r.path == "/" ? "index.html" : r.path.substr(1));
        auto body = AtomicFile::read(file);
        if (!body || fs::is_directory(file)) return test::FakeReply::withStatus(404);
        return {200, {{"Content-Type", "text/html; charset=utf-8"}}, *body};
    }

    fs::path folder_ = test::freshFolder("imitation-sites");
    test::TestCA ca_;
    std::string film_;
    std::unique_ptr<test::FakeService> service_;
};

// A test instance of the program with the sweep's variables, on a private
// session bus of its own; its standard error kept in a file.
class SweepInstance {
public:
    explicit SweepInstance(const Env& extra) {
        Env env = test::instanceEnv(folder_);
        // The sweep's own variable makes the instance: the test-run marker
        // would select the signed-out verify jars.
        env["ORLEN_VERIFY_TESTRUN"] = std::nullopt;
        env["ORLEN_VERIFY_MAXLIFE"] = "220";
        env["GDK_BACKEND"] = "x11";
        env["WAYLAND_DISPLAY"] = std::nullopt;
        for (auto& [k, v] : extra) env[k] = v;
        test::writeInstancePreferences(folder_, nlohmann::json{{"orlen.sweep.ownerName", "Ana"}}.dump());
        std::map<std::string, std::string> merged;
        for (char** e = environ; e && *e; ++e) {
            std::string s = *e;
            if (auto eq = s.find('='); eq != std::string::npos) merged[s.substr(0, eq)] = s.substr(eq + 1);
        }
        for (auto& [k, v] : env) {
            if (v) merged[k] = *v;
            else merged.erase(k);
        }
        std::vector<std::string> environment;
        for (auto& [k, v] : merged) environment.push_back(k + "=" + v);
        std::vector<std::string> argv = test::privateSessionBus();
        argv.push_back(test::playerBinary().string());
        const std::string err = errFile_.string();
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) dup2(fd, 2);
            std::vector<char*> envp, args;
            for (auto& s : environment) envp.push_back(s.data());
            envp.push_back(nullptr);
            for (auto& s : argv) args.push_back(s.data());
            args.push_back(nullptr);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
    }
    ~SweepInstance() { stop(); }
    SweepInstance(const SweepInstance&) = delete;
    SweepInstance& operator=(const SweepInstance&) = delete;

    // The sweep's lines so far, without their prefix.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        const std::string text = AtomicFile::read(errFile_).value_or("");
        std::size_t at = 0;
        while (at < text.size()) {
            auto end = text.find('\n', at);
            if (end == std::string::npos) break;  // a line still being written
            std::string line = text.substr(at, end - at);
            if (line.starts_with(sweepPrefix)) out.push_back(line.substr(std::strlen(sweepPrefix)));
            at = end + 1;
        }
        return out;
    }
    std::string errors() const { return AtomicFile::read(errFile_).value_or(""); }
    bool has(const std::string& line) const {
        auto l = lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    // Waits for a line that begins with `start`.
    bool waitForLine(const std::string& start, double seconds = runCeiling) const {
        return test::waitFor(
            [&] {
                for (auto& l : lines())
                    if (l.starts_with(start)) return true;
                return ended();
            },
            seconds) &&
               std::ranges::any_of(lines(), [&](const std::string& l) { return l.starts_with(start); });
    }
    bool waitForExit(double seconds) {
        return test::waitFor([&] { return ended(); }, seconds);
    }
    void stop() {
        if (pid_ <= 0) return;
        if (!ended()) {
            kill(-pid_, SIGTERM);
            if (!test::waitFor([&] { return ended(); }, 20)) kill(-pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        kill(-pid_, SIGKILL);  // whatever of the group is left
        pid_ = -1;
    }

private:
    bool ended() const {
        if (pid_ <= 0 || reaped_) return true;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        return reaped_;
    }

    fs::path folder_ = test::freshFolder("sweep-instance");
    fs::path errFile_ = folder_ / "stderr.txt";
    pid_t pid_ = -1;
    mutable int status_ = 0;
    mutable bool reaped_ = false;
};

// Xvfb's one output is the television the run enters.
constexpr const char* onXvfb = "television mode: measuring on screen";
constexpr const char* reach =
    "television mode: NOT USED (SWEEP_NO_TV=1). This is a REACH run: whether each channel gets to a film. Every "
    "resolution below is a floor taken in a laptop-sized window, never a ceiling.";
constexpr const char* noDrm = "protected playback: NOT AVAILABLE in this WebKit (no content-protection module)";

void requireProgram() {
    if (!fs::exists(test::playerBinary())) GTEST_FAIL() << "the program is not built";
}

// What the environment asks of a run that opens no channel: the lines from
// the television line to "sweep ends", whole.
TEST(SweepProgram, TheEnvironmentSteersTheRunsThatOpenNoChannel) {
    if (ranInOwnNamespace("SweepProgram.TheEnvironmentSteersTheRunsThatOpenNoChannel")) return;
    requireProgram();
    ImitationSites sites;
    const std::string jar = "using Ana's own signed-in jars";
    const std::string refusedHold = " is not a number of seconds from 0 to 3600; holding 70 s instead";
    struct Case {
        Env env;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {{{"ORLEN_VERIFY_PLAYBACK", ",,"}},
         {onXvfb, noDrm, "sweep begins:  (hold 70 s per channel), " + jar, "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", ",,"}, {"SWEEP_NO_TV", "1"}},
         {reach, noDrm, "sweep begins:  (hold 70 s per channel), " + jar, "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", ", ,"}, {"SWEEP_NO_TV", "1"}},
         {reach, noDrm, "sweep begins:  (hold 70 s per channel), " + jar,
          ": NOT MEASURED, no such channel on this computer", "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", "Netflix"}, {"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "abc"}},
         {reach, noDrm, "sweep begins: Netflix (hold 70 s per channel), " + jar,
          "Netflix: NOT MEASURED, no such channel on this computer", "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", ",,"}, {"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "12.5"}},
         {reach, noDrm, "sweep begins:  (hold 12 s per channel), " + jar, "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", ",,"}, {"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "1e400"}},
         {"the hold \"1e400\"" + refusedHold, reach, noDrm, "sweep begins:  (hold 70 s per channel), " + jar,
          "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", ",,"}, {"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "nan"}},
         {"the hold \"nan\"" + refusedHold, reach, noDrm, "sweep begins:  (hold 70 s per channel), " + jar,
          "sweep ends"}},
        {{{"ORLEN_VERIFY_PLAYBACK", ",,"}, {"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "-5"}},
         {"the hold \"-5\"" + refusedHold, reach, noDrm, "sweep begins:  (hold 70 s per channel), " + jar,
          "sweep ends"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[c.lines.size() - 2]);
        SweepInstance run(c.env);
        ASSERT_TRUE(run.waitForLine("sweep ends", startCeiling)) << run.errors();
        EXPECT_EQ(run.lines(), c.lines) << run.errors();
    }
    // No run opened a channel: the sites saw nothing.
    EXPECT_EQ(sites.count(), 0u);
}

// Two ids, trimmed, in the opening line; the first is opened.
TEST(SweepProgram, TheIdsAreTrimmedAndTheFirstChannelOpens) {
    if (ranInOwnNamespace("SweepProgram.TheIdsAreTrimmedAndTheFirstChannelOpens")) return;
    requireProgram();
    ImitationSites sites;
    SweepInstance run({{"ORLEN_VERIFY_PLAYBACK", " tubi , netflix "}, {"SWEEP_NO_TV", "1"}});
    ASSERT_TRUE(run.waitForLine("sweep begins:", startCeiling)) << run.errors();
    EXPECT_TRUE(run.has("sweep begins: tubi, netflix (hold 70 s per channel), using Ana's own signed-in jars"))
        << run.errors();
    ASSERT_TRUE(test::waitFor([&] { return !sites.requestsFor("tubitv.com").empty(); }, startCeiling));
    EXPECT_EQ(sites.requestsFor("tubitv.com").front().path, "/");
    EXPECT_TRUE(sites.requestsFor("www.netflix.com").empty());
}

// Another verify variable selects the signed-out jars: the run is refused and
// no channel is opened.
TEST(SweepProgram, ASignedOutJarIsRefusedAndOpensNothing) {
    if (ranInOwnNamespace("SweepProgram.ASignedOutJarIsRefusedAndOpensNothing")) return;
    requireProgram();
    ImitationSites sites;
    SweepInstance run({{"ORLEN_VERIFY_PLAYBACK", "tubi"},
                       {"SWEEP_NO_TV", "1"},
                       {"ORLEN_VERIFY_CAPTURE", "1"},
                       {"ORLEN_VERIFY_MAXLIFE", "25"}});
    ASSERT_TRUE(run.waitForLine("REFUSED", startCeiling)) << run.errors();
    // The instance's life ends it: nothing more happens before that.
    ASSERT_TRUE(run.waitForExit(startCeiling)) << run.errors();
    EXPECT_EQ(run.lines(), (std::vector<std::string>{
                               reach, noDrm,
                               "sweep begins: tubi (hold 70 s per channel), using the SIGNED-OUT verify jars",
                               "REFUSED: a picture-quality reading from a signed-out jar measures the sign-in page, "
                               "not the service. Nothing was measured."}))
        << run.errors();
    EXPECT_TRUE(sites.requestsFor("tubitv.com").empty());
}

// A zoom that is no number above 0 writes no zoom line; one that is, does.
TEST(SweepProgram, OnlyAPositiveZoomIsSetAndSaid) {
    if (ranInOwnNamespace("SweepProgram.OnlyAPositiveZoomIsSetAndSaid")) return;
    requireProgram();
    ImitationSites sites;
    const std::string zoomLine = "tubi: page zoom set to ";
    for (const char* zoom : {"0", "-1", "x", "1.5"}) {
        SCOPED_TRACE(zoom);
        // The aimed page's line comes right after the zoom's place.
        SweepInstance run({{"ORLEN_VERIFY_PLAYBACK", "tubi"},
                           {"SWEEP_NO_TV", "1"},
                           {"ORLEN_TV_ZOOM", zoom},
                           {"ORLEN_AIM_tubi", "https://tubitv.com/movies/12345/moral-of-the-story"}});
        ASSERT_TRUE(run.waitForLine("tubi: starting at ", runCeiling)) << run.errors();
        const auto lines = run.lines();
        const bool said = std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(zoomLine); });
        EXPECT_EQ(said, std::string(zoom) == "1.5") << run.errors();
        if (said) {
            EXPECT_TRUE(run.has("tubi: page zoom set to 1.5, so the page sees a CSS viewport twice the size and can "
                                "offer a higher rung"));
        }
    }
}

// A free channel's whole road: home, its card, the title page, Play, a
// 24 fps film held 20 s: one measured line on the channel's own host.
TEST(SweepProgram, AFreeChannelIsHuntedToItsFilmAndMeasured) {
    if (ranInOwnNamespace("SweepProgram.AFreeChannelIsHuntedToItsFilmAndMeasured")) return;
    requireProgram();
    ImitationSites sites;
    ASSERT_TRUE(sites.filmServed());
    SweepInstance run({{"ORLEN_VERIFY_PLAYBACK", "tubi"}, {"SWEEP_NO_TV", "1"}, {"ORLEN_VERIFY_PLAYBACK_HOLD", "20"}});
    ASSERT_TRUE(run.waitForLine("sweep ends", runCeiling)) << run.errors();
    const auto lines = run.lines();
    std::vector<std::string> verdicts;
    for (auto& l : lines)
        if (l.starts_with("tubi: sent ") || l.starts_with("tubi: NOT MEASURED")) verdicts.push_back(l);
    ASSERT_EQ(verdicts.size(), 1u) << run.errors();
    EXPECT_TRUE(verdicts[0].starts_with("tubi: sent 640x360, drawn ")) << verdicts[0] << "\n" << sites.described();
    EXPECT_TRUE(verdicts[0].ends_with(", protected false, muted false, page /movies/12345/moral-of-the-story"))
        << verdicts[0];
    EXPECT_EQ(verdicts[0].find("HOME-PAGE HERO"), std::string::npos);
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& l) {
        return l.starts_with("tubi: attempt 1: a video is playing after ") && l.ends_with("; holding 20 s");
    })) << run.errors();
    // The road went through the card's page, and the film came from the channel's own host.
    std::vector<std::string> paths;
    for (auto& r : sites.requestsFor("tubitv.com")) paths.push_back(r.path);
    EXPECT_NE(std::ranges::find(paths, "/movies/12345/moral-of-the-story"), paths.end());
    EXPECT_NE(std::ranges::find(paths, "/films/film.webm"), paths.end());
}

}  // namespace
}  // namespace orlen
