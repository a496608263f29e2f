// The whole road of a sign-in, as a user's own copy of the player takes it on
// a display of its own: "Sign in to Marivone…" opens the desktop's default
// web browser, here a headless client (a desktop entry of the test's
// XDG_DATA_HOME), which fetches the page without following its redirect and
// hands the "orlen://auth" address it names to `gio open`; the desktop
// starts the player with it, which hands it to the running copy; the code is
// exchanged and the session lands on the test session's keyring.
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

extern char** environ;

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

TEST(SignInEndToEnd, TheBrowserHandsTheCodeBackThroughTheDesktopAndTheKeyringHoldsTheSession) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/openbox", X_OK) != 0)
        GTEST_SKIP() << "needs Xvfb and openbox";
    if (std::string reason = test::keyringUnusable(); !reason.empty()) GTEST_SKIP() << reason;
    test::PrivateDisplay display;
    ASSERT_TRUE(display.start("1280x800x24"));
    clearKeyring();

    const double now = Clock::system()->wall();
    test::FakeAccountService service;
    service.addAccount("ana@example.com", "sync-ana");
    service.serveSignIn("ana@example.com", now);

    const fs::path folder = test::freshFolder("sign-in-e2e");
    Env env = test::instanceEnv(folder);
    // A user's own copy: the account gate opens and the session goes to the keyring.
    env["ORLEN_VERIFY_TESTRUN"] = std::nullopt;
    env["ORLEN_SUPPORT_DIR"] = std::nullopt;
    env["DISPLAY"] = display.name();
    env["GDK_BACKEND"] = "x11";
    env["WAYLAND_DISPLAY"] = std::nullopt;
    const fs::path data = *env["XDG_DATA_HOME"], config = *env["XDG_CONFIG_HOME"];
    env["XDG_DATA_DIRS"] = "/usr/share";
    test::writeInstancePreferences(folder, nlohmann::json{{marivone::MarivonePro::hubKey, service.origin()}}.dump());

    // The desktop: the player claims orlen: links, the headless client is
    // the web browser.
    const fs::path client = folder / "headless-browser", clientLog = folder / "headless-browser.log";
    AtomicFile::write(client,
                      "#!/usr/bin/python3\n"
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
    fs::permissions(client, fs::perms::owner_all);
    fs::create_directories(data / "applications");
    AtomicFile::write(data / "applications/orlen-player.desktop",
                      "[Desktop Entry]\nType=Application\nName=Orlen Player\nExec=" + test::playerBinary().string() +
                          " %U\nMimeType=x-scheme-handler/orlen;\nNoDisplay=true\n");
    AtomicFile::write(data / "applications/headless-browser.desktop",
                      "[Desktop Entry]\nType=Application\nName=Headless Browser\nExec=" + client.string() + " %u " +
                          clientLog.string() + "\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
                                               "NoDisplay=true\n");
    AtomicFile::write(config / "mimeapps.list", "[Default Applications]\n"
                                                "x-scheme-handler/orlen=orlen-player.desktop\n"
                                                "x-scheme-handler/http=headless-browser.desktop\n"
                                                "x-scheme-handler/https=headless-browser.desktop\n");

    const fs::path errFile = folder / "player.err";
    std::vector<std::string> environment;
    {
        std::map<std::string, std::string> merged;
        for (char** e = environ; e && *e; ++e) {
            std::string s = *e;
            if (auto eq = s.find('='); eq != std::string::npos) merged[s.substr(0, eq)] = s.substr(eq + 1);
        }
        for (auto& [k, v] : env) {
            if (v) merged[k] = *v;
            else merged.erase(k);
        }
        for (auto& [k, v] : merged) environment.push_back(k + "=" + v);
    }
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        FILE* err = std::fopen(errFile.c_str(), "w");
        if (err) dup2(fileno(err), 2);
        std::vector<char*> envp, argv;
        for (auto& s : environment) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string binary = test::playerBinary().string();
        argv = {binary.data(), nullptr};
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    auto stop = [&] {
        kill(-pid, SIGTERM);
        int status = 0;
        pollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20);
        kill(-pid, SIGKILL);
    };

    // "Sign in to Marivone…" once the application is on the bus.
    auto signIn = [&] {
        return test::run({"/usr/bin/gdbus", "call", "--session", "--dest", "com.marivone.orlen", "--object-path",
                          "/com/marivone/orlen", "--method", "org.gtk.Actions.Activate", "sign-in", "[]", "{}"},
                         env, 10)
                   .status == 0;
    };
    bool asked = pollUntil(signIn);
    EXPECT_TRUE(asked) << slurpFile(errFile);
    auto exchanged = [&] {
        for (const auto& r : service.requests())
            if (r.path == "/native/token") return true;
        return false;
    };
    bool stored = asked && pollUntil([&] { return exchanged() && keyringItem("token").has_value(); });
    EXPECT_TRUE(stored) << "player:\n" << slurpFile(errFile) << "\nbrowser:\n" << slurpFile(clientLog);
    if (stored) {
        EXPECT_EQ(keyringItem("email"), "ana@example.com");
        EXPECT_EQ(keyringItem("sync"), "sync-ana");
        auto requests = service.requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[0].path, "/native/authorize");
        EXPECT_EQ(requests[0].param("callback"), "orlen://auth");
        // Then the code's exchange (the watch ledger's sync may follow).
        EXPECT_EQ(requests[1].path, "/native/token");
        // The account row reads the address the kit published.
        const fs::path prefs = config / "com.marivone.orlen/com.marivone.orlen.json";
        EXPECT_TRUE(pollUntil([&] {
            return slurpFile(prefs).find("\"marivone.account.email\":\"ana@example.com\"") != std::string::npos ||
                   slurpFile(prefs).find("\"marivone.account.email\": \"ana@example.com\"") != std::string::npos;
        })) << slurpFile(prefs);
    }
    stop();
    clearKeyring();
}

}  // namespace
}  // namespace orlen
