// The whole road of a sign-in, as a user's own copy of the player takes it on
// a display of its own: "Sign in to Marivone…" opens the desktop's default
// web browser, here a headless client (a desktop entry of the test's
// XDG_DATA_HOME). When the player claims orlen: links, the client fetches
// the page without following its redirect and hands the "orlen://auth"
// address it names to `gio open`; the desktop starts the player with it,
// which hands it to the running copy. When it does not, the redirect leads
// to the player's listener on 127.0.0.1, whose page the client reads. Either
// way the code is exchanged and the session lands on the test session's
// keyring.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <unistd.h>

#include "MarivoneAccount/MarivonePro.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "support/FakeAccountService.hpp"
#include "support/Keyring.hpp"
#include "support/PrivateDisplay.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::optional<std::string>>;

constexpr double kCeiling = 90;

// Runs the main loop until `done` holds, or `seconds` pass.
bool pollUntil(const std::function<bool()>& done, double seconds = kCeiling) {
    return MainQueue::runUntil(done, seconds);
}

std::optional<std::string> keyringItem(const std::string& account) {
    auto r = test::run({"/usr/bin/secret-tool", "lookup", "service", marivone::MarivonePro::service, "account", account},
                       {}, 30);
    if (r.status != 0) return std::nullopt;
    return r.out;
}

void clearKeyring() {
    test::run({"/usr/bin/secret-tool", "clear", "service", marivone::MarivonePro::service}, {}, 30);
}

std::string slurpFile(const fs::path& p) { return AtomicFile::read(p).value_or(""); }

// A user's own copy of the player on a display of its own, a desktop of the
// test's (its desktop entries and "mimeapps.list"), the test session's
// keyring and the tests' own account service.
class DesktopRun {
public:
    DesktopRun() {
        clearKeyring();
        service.addAccount("ana@example.com", "sync-ana");
        service.serveSignIn("ana@example.com", Clock::system()->wall());
        env = test::instanceEnv(folder);
        // A user's own copy: the account gate opens and the session goes to the keyring.
        env["ORLEN_VERIFY_TESTRUN"] = std::nullopt;
        env["ORLEN_SUPPORT_DIR"] = std::nullopt;
        env["GDK_BACKEND"] = "x11";
        env["WAYLAND_DISPLAY"] = std::nullopt;
        env["XDG_DATA_DIRS"] = "/usr/share";
        data = *env["XDG_DATA_HOME"];
        config = *env["XDG_CONFIG_HOME"];
        fs::create_directories(data / "applications");
        test::writeInstancePreferences(folder,
                                       nlohmann::json{{marivone::MarivonePro::hubKey, service.origin()}}.dump());
    }
    ~DesktopRun() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            int status = 0;
            pollUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 20);
            kill(-pid_, SIGKILL);
        }
        clearKeyring();
    }
    DesktopRun(const DesktopRun&) = delete;
    DesktopRun& operator=(const DesktopRun&) = delete;

    // The player's desktop entry, with the MIME types it claims.
    void writePlayerEntry(const std::string& mimeTypes) {
        AtomicFile::write(data / "applications/orlen-player.desktop",
                          "[Desktop Entry]\nType=Application\nName=Orlen Player\nExec=" +
                              test::playerBinary().string() + " %U\nMimeType=" + mimeTypes + "\nNoDisplay=true\n");
    }
    // The web browser: a python script given the address and the log.
    void writeBrowser(const std::string& script) {
        AtomicFile::write(browser, script);
        fs::permissions(browser, fs::perms::owner_all);
        AtomicFile::write(data / "applications/headless-browser.desktop",
                          "[Desktop Entry]\nType=Application\nName=Headless Browser\nExec=" + browser.string() +
                              " %u " + browserLog.string() +
                              "\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
    }
    void writeDefaults(const std::string& lines) {
        AtomicFile::write(config / "mimeapps.list", "[Default Applications]\n" + lines);
    }

    // Starts the player on `display` and asks for "Sign in to Marivone…"
    // once it is on the bus.
    bool startAndSignIn(const std::string& display) {
        env["DISPLAY"] = display;
        pid_ = test::startInGroup({test::playerBinary().string()}, env, errFile);
        if (pid_ <= 0) return false;
        return pollUntil([&] {
            return test::run({"/usr/bin/gdbus", "call", "--session", "--dest", "com.marivone.orlen", "--object-path",
                              "/com/marivone/orlen", "--method", "org.gtk.Actions.Activate", "sign-in", "[]", "{}"},
                             env, 10)
                       .status == 0;
        });
    }
    bool exchanged() const {
        for (const auto& r : service.requests())
            if (r.path == "/native/token") return true;
        return false;
    }
    // Starts the player, signs in, and checks that the code was exchanged
    // and the whole session is on the keyring.
    bool signInStoresTheSession(const std::string& display) {
        const bool asked = startAndSignIn(display);
        EXPECT_TRUE(asked) << slurpFile(errFile);
        const bool stored = asked && pollUntil([&] { return exchanged() && keyringItem("token").has_value(); });
        EXPECT_TRUE(stored) << logs();
        if (!stored) return false;
        EXPECT_EQ(keyringItem("email"), "ana@example.com");
        EXPECT_EQ(keyringItem("sync"), "sync-ana");
        return true;
    }
    std::string logs() const { return "player:\n" + slurpFile(errFile) + "\nbrowser:\n" + slurpFile(browserLog); }
    // The account row reads the address the kit published.
    bool addressPublished() const {
        const fs::path prefs = config / "com.marivone.orlen/com.marivone.orlen.json";
        return pollUntil([&] {
            const std::string text = slurpFile(prefs);
            return text.find("\"marivone.account.email\":\"ana@example.com\"") != std::string::npos ||
                   text.find("\"marivone.account.email\": \"ana@example.com\"") != std::string::npos;
        });
    }

    test::FakeAccountService service;
    const fs::path folder = test::freshFolder("sign-in-e2e");
    Env env;
    fs::path data, config;
    const fs::path browser = folder / "headless-browser", browserLog = folder / "headless-browser.log";
    const fs::path errFile = folder / "player.err";

private:
    pid_t pid_ = -1;
};

std::string skipReason() {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/openbox", X_OK) != 0) return "needs Xvfb and openbox";
    return test::keyringUnusable();
}

TEST(SignInEndToEnd, TheBrowserHandsTheCodeBackThroughTheDesktopAndTheKeyringHoldsTheSession) {
    if (std::string reason = skipReason(); !reason.empty()) GTEST_SKIP() << reason;
    test::PrivateDisplay display;
    ASSERT_TRUE(display.start("1280x800x24"));
    DesktopRun run;
    // The desktop: the player claims orlen: links, the headless client is
    // the web browser.
    run.writePlayerEntry("x-scheme-handler/orlen;");
    run.writeBrowser("#!/usr/bin/python3\n"
                     "# A browser that fetches a page, does not follow its redirect, and opens the\n"
                     "# address the redirect names with the desktop's default handler.\n"
                     "import http.client, subprocess, sys, urllib.parse\n"
                     "url = urllib.parse.urlsplit(sys.argv[1])\n"
                     "conn = http.client.HTTPConnection(url.hostname, url.port, timeout=30)\n"
                     "conn.request('GET', url.path + '?' + url.query)\n"
                     "reply = conn.getresponse()\n"
                     "location = reply.getheader('Location')\n"
                     "with open(sys.argv[2], 'a') as log:\n"
                     "    log.write('%d %s\\n' % (reply.status, location))\n"
                     "sys.exit(subprocess.call(['/usr/bin/gio', 'open', location]))\n");
    run.writeDefaults("x-scheme-handler/orlen=orlen-player.desktop\n"
                      "x-scheme-handler/http=headless-browser.desktop\n"
                      "x-scheme-handler/https=headless-browser.desktop\n");

    if (!run.signInStoresTheSession(display.name())) return;
    auto requests = run.service.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/native/authorize");
    EXPECT_EQ(requests[0].param("callback"), "orlen://auth");
    // Then the code's exchange (the watch ledger's sync may follow).
    EXPECT_EQ(requests[1].path, "/native/token");
    EXPECT_TRUE(run.addressPublished()) << run.logs();
}

// Our desktop entry does not claim orlen: links (a build tree's, or another
// program owns the scheme): the sign-in comes back to a listener on
// 127.0.0.1 instead, after the service accepted that address.
TEST(SignInEndToEnd, WithoutTheSchemeTheBrowserComesBackToTheLoopbackListener) {
    if (std::string reason = skipReason(); !reason.empty()) GTEST_SKIP() << reason;
    test::PrivateDisplay display;
    ASSERT_TRUE(display.start("1280x800x24"));
    DesktopRun run;
    run.writePlayerEntry("video/mp4;");
    run.writeBrowser("#!/usr/bin/python3\n"
                     "# A browser that follows the page's redirect and notes the title it lands on.\n"
                     "import http.client, re, sys, urllib.parse\n"
                     "def get(address):\n"
                     "    url = urllib.parse.urlsplit(address)\n"
                     "    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=60)\n"
                     "    conn.request('GET', url.path + '?' + url.query)\n"
                     "    return conn.getresponse()\n"
                     "first = get(sys.argv[1])\n"
                     "location = first.getheader('Location')\n"
                     "page = get(location)\n"
                     "body = page.read().decode('utf-8')\n"
                     "title = re.search('<title>(.*)</title>', body)\n"
                     "with open(sys.argv[2], 'a', encoding='utf-8') as log:\n"
                     "    log.write('%d %s\\n' % (first.status, location))\n"
                     "    log.write('%d %s\\n' % (page.status, title.group(1) if title else ''))\n");
    run.writeDefaults("x-scheme-handler/http=headless-browser.desktop\n"
                      "x-scheme-handler/https=headless-browser.desktop\n");

    if (!run.signInStoresTheSession(display.name())) return;
    auto requests = run.service.requests();
    ASSERT_GE(requests.size(), 3u);
    // The preflight, the browser's visit with the same return address, then
    // the exchange.
    EXPECT_EQ(requests[0].path, "/native/authorize");
    EXPECT_EQ(requests[1].path, "/native/authorize");
    const auto callback = requests[0].param("callback");
    ASSERT_TRUE(callback);
    EXPECT_TRUE(callback->starts_with("http://127.0.0.1:") && callback->ends_with("/marivone-auth")) << *callback;
    EXPECT_EQ(requests[1].param("callback"), callback);
    EXPECT_EQ(requests[1].param("state"), requests[0].param("state"));
    EXPECT_EQ(requests[2].path, "/native/token");
    EXPECT_TRUE(pollUntil([&] {
        return slurpFile(run.browserLog).find("200 You\u2019re signed in to Orlen Player\n") != std::string::npos;
    })) << run.logs();
    EXPECT_TRUE(run.addressPublished()) << run.logs();
}

}  // namespace
}  // namespace orlen
