// The relaunch: the launch request as the relaunch reads it, the relauncher's
// message protocol and watchdog with real shells, the opener, and opening
// directly when no relauncher takes the relaunch.
#include <gtest/gtest.h>

#include <optional>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>

#include "UpdaterTestSupport.hpp"
#include "Updater/Relauncher.hpp"

using namespace qx;
using namespace updatertest;
using RT = QXUpdate::RelaunchTarget;
using Event = QXUpdate::LaunchEventInfo;

namespace {

// A relaunch whose opener records what it was started with, and whose shell is
// a link the test points at a shell that runs the relauncher, one that ends at
// once, or nothing.
class RelaunchTest : public ::testing::Test {
protected:
    // Runs after the member initialisers, so the shell link's folder already exists here. The
    // recorder appends its arguments, each followed by a bar, and then a newline, so an opener
    // started with -a and /x leaves the line "-a|/x|". Appending means that a second start would
    // show up as a second line.
    void SetUp() override {
        dir_ = test::freshFolder("relaunch");
        record_ = dir_ / "record";
        writeFile(dir_ / "open-recorder",
                  "#!/bin/bash\nprintf '%s|' \"$@\" >> '" + record_.string() + "'\necho >> '" + record_.string() + "'\n",
                  fs::perms(0755));
        shellIs("/bin/bash");
    }
    // The shell the next relauncher starts with.
    void shellIs(const fs::path& shell) {
        // Creating a link fails where one already stands, so the old one goes first. Removing it
        // touches the link and not the shell it points at, and does nothing on the first call,
        // when there is no link yet.
        fs::remove(shell_);
        fs::create_symlink(shell, shell_);
    }
    // The shell is handed over as the path of the link, which stays the same for the whole test.
    // Repointing the link therefore changes what an existing Relauncher starts next, without
    // building a new one.
    Relauncher::Programs programs() const { return {recorder(), {}, shell_.string()}; }
    std::string recorder() const { return (dir_ / "open-recorder").string(); }
    // What the opener was started with, once it ran.
    std::string opened(double seconds = 10) {
        // The recorder writes its newline last, so once one is there the whole argument line is
        // too. On a timeout the expectation fails and whatever was recorded so far is returned.
        EXPECT_TRUE(pollFor([&] { return slurp(record_).find('\n') != std::string::npos; }, seconds));
        return slurp(record_);
    }
    // Waits until the relauncher has ended: its end of the socket is closed.
    static bool relauncherEnded(const Relauncher& relauncher) {
        pollfd p{relauncher.socket(), POLLIN, 0};
        // A closed peer makes the socket readable (end of file), so poll reports one descriptor.
        // After five seconds without that it returns 0, and the caller's assertion fails.
        return ::poll(&p, 1, 5000) == 1;
    }
    // Waits until the relauncher has read the whole message and is blocked
    // reading its descriptor 3 for more: from then on only the end of this
    // copy (end of file) lets it go on to open.
    bool relauncherAwaitsTheEnd(const Relauncher& relauncher) const {
        // The order of the checks matters: a relauncher that has not yet received anything also
        // blocks reading descriptor 3. Only with the send queue empty does that same blocked read
        // mean that the message has been taken.
        return pollFor([&] {
            int unread = -1;
            // TIOCOUTQ gives the bytes sent that the peer has not read yet. A failed call counts
            // as not ready, and the poll tries again.
            if (::ioctl(relauncher.socket(), TIOCOUTQ, &unread) != 0 || unread != 0) return false;
            auto pid = relauncherPid();
            if (!pid) return false;
            std::string call = slurp("/proc/" + std::to_string(*pid) + "/syscall");
            // The kernel shows a blocked call as its number followed by its arguments in
            // hexadecimal, so a read of descriptor 3 begins with the read number and " 0x3 ". The
            // closing blank keeps a descriptor such as 0x30 from matching.
            return call.rfind(std::to_string(SYS_read) + " 0x3 ", 0) == 0;
        });
    }
    // The running relauncher this test started: a child of this process
    // whose words name this test's opener and that holds descriptor 3 (its
    // watchdog, a child of its own, has closed it).
    std::optional<int> relauncherPid() const {
        std::string self = std::to_string(::getpid());
        for (auto& entry : fs::directory_iterator("/proc")) {
            std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string stat = slurp(entry.path() / "stat");
            // The command name stands in parentheses and may itself hold blanks or parentheses, so
            // the fields are counted from the last closing one. From "42 (a) b) S 17 ..." the rest
            // is " S 17 ...", which gives state S and parent 17.
            auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 1));
            std::string state, parent;
            rest >> state >> parent;
            if (parent != self) continue;
            std::string words = slurp(entry.path() / "cmdline");
            // With an error code, a process that ends during the scan, or one without descriptor
            // 3, gives false here instead of throwing out of the test.
            std::error_code ec;
            if (words.find("qxu-relaunch") != std::string::npos && words.find(recorder()) != std::string::npos &&
                fs::is_symlink(entry.path() / "fd/3", ec))
                return std::stoi(name);
        }
        return std::nullopt;
    }

    // Only shell_ has an initialiser; dir_ and record_ are set in SetUp. The link lives in a
    // folder of its own, apart from the opener and its record.
    fs::path dir_, record_, shell_ = test::freshFolder("relaunch-shell") / "shell";
};

// Builds by hand the result a launch check would hand over, with just the decision and target set,
// so that these tests need no replaced program to get a relaunch.
QXUpdate::LaunchCheck relaunchTo(const RT& target) {
    QXUpdate::LaunchCheck c;
    c.decision = QXUpdate::LaunchDecision::relaunch;
    c.target = target;
    return c;
}


TEST(LaunchRequest, ReadsAsTheRelaunchNeedsIt) {
    using Req = QXUpdate::LaunchRequest;
    // A request is a kind, its paths or links, and the launcher's data; an event is a kind,
    // sender, launch reason, documents and link. An open request becomes GURL when it holds just
    // an orlen: link and odoc otherwise, even with nothing usable in it. Of several links the
    // first is kept: from orlen:x, /a, ORLEN:y and a web address come the document /a and the link
    // orlen:x. An unknown kind is passed through without its paths.
    struct Case {
        const char* name;
        std::optional<Req> request;
        std::optional<Event> expected;
    } cases[] = {
        {"no request", std::nullopt, std::nullopt},
        {"plain start", Req{"activate", {}, {}}, Event{"oapp", {}, {}, {}, {}}},
        {"desktop launcher", Req{"activate", {}, {{"activation-token", "t1"}}},
         Event{"oapp", "xdg-activation", {}, {}, {}}},
        {"X11 launcher", Req{"reopen", {}, {{"desktop-startup-id", "s1"}}},
         Event{"rapp", "startup-notification", {}, {}, {}}},
        {"autostart", Req{"activate", {}, {{"autostart-id", "a"}, {"desktop-startup-id", "s"}}},
         Event{"oapp", "startup-notification", "login item", {}, {}}},
        {"bus activation", Req{"activate", {}, {{"dbus-starter", "session"}}}, Event{"oapp", {}, "service item", {}, {}}},
        {"files", Req{"open", {"/a.mkv", "/b c.mp3"}, {}}, Event{"odoc", {}, {}, {"/a.mkv", "/b c.mp3"}, {}}},
        {"a link", Req{"open", {"orlen://home"}, {}}, Event{"GURL", {}, {}, {}, "orlen://home"}},
        {"files and links", Req{"open", {"orlen:x", "/a", "ORLEN:y", "https://example.invalid/"}, {}},
         Event{"odoc", {}, {}, {"/a"}, "orlen:x"}},
        {"nothing readable", Req{"open", {"https://example.invalid/", ""}, {}}, Event{"odoc", {}, {}, {}, {}}},
        {"unknown kind", Req{"1734500000", {"/a"}, {}}, Event{"1734500000", {}, {}, {}, {}}},
    };
    for (auto& c : cases) EXPECT_EQ(QXUpdate::launchEventInfo(c.request), c.expected) << c.name;

    // A variable that is set but empty counts as absent: the empty DESKTOP_STARTUP_ID leaves no
    // entry, so it cannot pass for a launcher's token.
    auto env = QXUpdate::platformDataFromEnvironment(
        {{"XDG_ACTIVATION_TOKEN", "tok"}, {"DESKTOP_STARTUP_ID", ""}, {"DBUS_STARTER_BUS_TYPE", "session"}});
    EXPECT_EQ(env, (std::map<std::string, std::string>{{"activation-token", "tok"}, {"dbus-starter", "session"}}));
}

// Going to the front takes an event with a kind, a desktop sender and no login item reason, in an
// environment that does not ask for the background. The value "0" does not ask for it, while "1"
// overrules even a launcher's token. Each remaining case breaks one of these conditions, or has no
// event at all.
TEST(LaunchRequest, InFrontOnlyWhenAPersonAskedThroughTheDesktop) {
    std::map<std::string, std::string> none, background = {{"QX_BACKGROUND_LAUNCH", "1"}},
                                             other = {{"QX_BACKGROUND_LAUNCH", "0"}};
    struct Case {
        std::optional<Event> event;
        std::map<std::string, std::string>* env;
        bool front;
    } cases[] = {
        {Event{"oapp", "xdg-activation", {}, {}, {}}, &none, true},
        {Event{"odoc", "startup-notification", {}, {"/a"}, {}}, &other, true},
        {Event{"oapp", "xdg-activation", {}, {}, {}}, &background, false},
        {Event{"oapp", "xdg-activation", "login item", {}, {}}, &none, false},
        {Event{"oapp", {}, {}, {}, {}}, &none, false},
        {Event{"oapp", "some.other.sender", {}, {}, {}}, &none, false},
        {Event{"", "xdg-activation", {}, {}, {}}, &none, false},
        {std::nullopt, &none, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(QXUpdate::relaunchInFront(cases[i].event, *cases[i].env), cases[i].front) << i;
}

// Background relaunches put -g and QX_BACKGROUND_LAUNCH=1 before the marker, and front ones leave
// both out. So the first case, sent by xdg-activation, starts with "--env|QXU_RELAUNCHED=1", while
// the second, with no sender, starts with "-g". A path target follows -a, a bundle identifier
// follows -b, and documents or a link come last.
TEST_F(RelaunchTest, RelauncherOpensOnlyAfterThisCopyEndsWithTheMessage) {
    struct Case {
        std::optional<Event> event;
        RT target;
        std::string args, line;
    } cases[] = {
        {Event{"odoc", "xdg-activation", {}, {"/m/a b.mkv", "/m/c.mkv"}, {}}, RT::path("/Apps/New.app"),
         "--env|QXU_RELAUNCHED=1|-a|/Apps/New.app|/m/a b.mkv|/m/c.mkv|",
         "relaunching the bundle now at /Apps/New.app in front once this copy has ended (launch event odoc, sender "
         "xdg-activation, 2 documents carried over; the message was delivered whole)"},
        {Event{"GURL", {}, {}, {}, "orlen://watch/1"}, RT::bundleID("com.marivone.orlen"),
         "-g|--env|QX_BACKGROUND_LAUNCH=1|--env|QXU_RELAUNCHED=1|-b|com.marivone.orlen|orlen://watch/1|",
         "relaunching bundle id com.marivone.orlen in the background once this copy has ended (launch event GURL, "
         "sender unknown, 0 documents and a link carried over; the message was delivered whole)"},
        {std::nullopt, RT::path(QXUpdate::mainBundlePath()),
         "-g|--env|QX_BACKGROUND_LAUNCH=1|--env|QXU_RELAUNCHED=1|-a|" + QXUpdate::mainBundlePath() + "|",
         "relaunching the bundle at its path in the background once this copy has ended (launch event none, sender "
         "unknown, 0 documents carried over; the message was delivered whole)"},
        {Event{"odoc", {}, {}, {"/one"}, {}}, RT::path("/Apps/X.app"),
         "-g|--env|QX_BACKGROUND_LAUNCH=1|--env|QXU_RELAUNCHED=1|-a|/Apps/X.app|/one|",
         "(launch event odoc, sender unknown, 1 document carried over;"},
    };
    for (auto& c : cases) {
        // The recorder appends, so a line left by the previous case would satisfy opened() at once
        // and be compared with the wrong arguments.
        fs::remove(record_);
        {
            Relauncher relauncher({}, programs());
            ASSERT_TRUE(relauncher.start(c.target));
            EXPECT_EQ(relauncher.target(), c.target);
            // Marks the log's present end, so that the search below sees just what perform writes
            // and not lines of earlier cases.
            size_t mark = logMark();
            EXPECT_TRUE(relauncher.perform(relaunchTo(c.target), c.event));
            EXPECT_NE(logSince(mark).find(c.line), std::string::npos) << logSince(mark);
            // Nothing opens while this copy lives: the relauncher has taken
            // the message and waits for the end of this copy.
            ASSERT_TRUE(relauncherAwaitsTheEnd(relauncher));
            // The absence of a record proves something only after the wait above; before it, the
            // relauncher might simply not have got as far as opening.
            EXPECT_FALSE(fs::exists(record_));
        }  // this copy ends for the relauncher: its end of the socket closes
        EXPECT_EQ(opened(), c.args + "\n");
    }
}

TEST_F(RelaunchTest, AVanishedRelauncherIsReplacedOnce) {
    // The first relauncher ends at once; the fresh one is a real relauncher.
    RT target = RT::path("/Apps/Fresh.app");
    {
        Relauncher relauncher({}, programs());
        // The link is switched after the Relauncher is built but before it starts its shell, which
        // is when the link is followed. /bin/true runs and exits, so start succeeds although
        // nothing will read the message.
        shellIs("/bin/true");
        ASSERT_TRUE(relauncher.start(target));
        // The message must meet a socket whose other end is already closed. Sent earlier, it could
        // be written while the first shell still lived, and the replacement would not be
        // exercised.
        ASSERT_TRUE(relauncherEnded(relauncher));
        shellIs("/bin/bash");
        size_t mark = logMark();
        EXPECT_TRUE(relauncher.perform(relaunchTo(target), Event{"oapp", {}, {}, {}, {}}));
        EXPECT_NE(logSince(mark).find("the message was the first relauncher was gone, so a fresh one was started and "
                                      "took it whole)"),
                  std::string::npos)
            << logSince(mark);
    }
    // The block has ended and closed the socket to the fresh relauncher, which lets it open. The
    // event named no sender, so the line is that of a background launch.
    EXPECT_EQ(opened(), "-g|--env|QX_BACKGROUND_LAUNCH=1|--env|QXU_RELAUNCHED=1|-a|/Apps/Fresh.app|\n");

    // When no fresh one can start, nothing took the relaunch.
    Relauncher relauncher({}, programs());
    shellIs("/bin/true");
    ASSERT_TRUE(relauncher.start(target));
    ASSERT_TRUE(relauncherEnded(relauncher));
    // The link now points at nothing, so starting a shell through it fails. It is switched after
    // the first start, which has to succeed for perform to find a relauncher that is gone.
    shellIs(dir_ / "no-such-shell");
    size_t mark = logMark();
    EXPECT_FALSE(relauncher.perform(relaunchTo(target), std::nullopt));
    EXPECT_NE(logSince(mark).find("the message was the relauncher was gone and a fresh one could not start, so this "
                                  "copy opens the app itself)"),
              std::string::npos)
        << logSince(mark);
    // A shell that cannot start at all.
    EXPECT_FALSE(relauncher.start(target));
}

TEST_F(RelaunchTest, WithoutARelauncherThisCopyOpensDirectly) {
    Relauncher relauncher({}, programs());
    // start was never called, so there is no relauncher to take the message: perform returns
    // false, and opening is left to the caller.
    EXPECT_FALSE(relauncher.perform(relaunchTo(RT::path("/Apps/A.app")), std::nullopt));
    size_t mark = logMark();
    relauncher.openDirectly(relaunchTo(RT::path("/Apps/A.app")),
                            Event{"odoc", "xdg-activation", {}, {"/d"}, "orlen:x"});
    // The record is read without polling because openDirectly has waited for the opener, whose
    // exit status it logs. Documents come before the link, and the line begins with -n, which the
    // relauncher's own lines do not have.
    EXPECT_EQ(slurp(record_), "-n|--env|QXU_RELAUNCHED=1|-a|/Apps/A.app|/d|orlen:x|\n");
    EXPECT_NE(logSince(mark).find("no relauncher could take the relaunch, so this copy opens /Apps/A.app itself in "
                                  "front (open exited 0)"),
              std::string::npos)
        << logSince(mark);
    fs::remove(record_);
    Relauncher missingOpener({}, {(dir_ / "missing-opener").string(), {}, shell_.string()});
    mark = logMark();
    // A check without a target falls back to this program's own bundle path, and a missing event
    // means the background. The opener's failure to start appears in the log line.
    missingOpener.openDirectly(QXUpdate::LaunchCheck{}, std::nullopt);
    EXPECT_NE(logSince(mark).find("so this copy opens " + QXUpdate::mainBundlePath() +
                                  " itself in the background (open could not start)"),
              std::string::npos)
        << logSince(mark);
}

// Runs the relauncher script without the Relauncher class, to choose a limit of one second and a
// made-up pid. The test keeps its end of the socket open until the checks are done, so the script
// sees no end of file and its watchdog has to end it.
TEST_F(RelaunchTest, WatchdogGivesUpWhenThisCopyNeverEnds) {
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    fs::path log = dir_ / "watchdog.log";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(sv[1], 3);
        ::execl("/bin/bash", "/bin/bash", "-c", QXUpdate::relauncherScript(), "qxu-relaunch", "1", log.c_str(), "4242",
                "0", "1", recorder().c_str(), "-a", "/Apps/A.app", nullptr);
        // Reached only if the shell could not be started. Leaving at once keeps the child from
        // running on as a second copy of the test program, and status 127 fails the exit check
        // below.
        _exit(127);
    }
    ::close(sv[1]);
    // The message is the word with its closing NUL, six bytes. The NUL is added as a character
    // because a string built from a literal stops before it.
    std::string message = std::string("front") + '\0';
    ASSERT_EQ(::write(sv[0], message.data(), message.size()), static_cast<ssize_t>(message.size()));
    int status = -1;
    // Polling without blocking bounds the wait to ten seconds if the watchdog does not act, and
    // also reaps the child once it has ended.
    ASSERT_TRUE(pollFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string text = slurp(log);
    EXPECT_EQ(countOf(text, " relauncher: the copy (pid 4242) did not end within 1 s; not opening\n"), 1) << text;
    // The timestamp differs from run to run but has a fixed width, so comparing lengths shows that
    // the log holds this one line and nothing else.
    EXPECT_EQ(text.size(), std::string("2026-01-01 00:00:00 relauncher: the copy (pid 4242) did not end within 1 s; "
                                       "not opening\n")
                               .size());
    ::close(sv[0]);
    // The relauncher itself would have become the opener; it has ended
    // without opening.
    EXPECT_FALSE(fs::exists(record_));
}

TEST(OpenScript, StartsTheInstalledProgramWithItsMarkers) {
    fs::path dir = test::freshFolder("opener");
    fs::path bundle = dir / "Target.app";
    fs::path record = dir / "record";
    writeFile(bundle / "bin/orlen-player", recorderScript(record), fs::perms(0755));
    // The word after the script becomes its $0, so the given arguments start at $1. A startup
    // token is present in each of these runs, which lets the record show whether the script passed
    // it on.
    auto open = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = {"/bin/bash", "-c", QXUpdate::openScript(), "qxu-open"};
        argv.insert(argv.end(), args.begin(), args.end());
        return test::run(argv, {{"DESKTOP_STARTUP_ID", "token-1"}}, 20);
    };
    auto r = open({"-g", "--env", "QX_BACKGROUND_LAUNCH=1", "--env", "QXU_RELAUNCHED=1", "-a", bundle.string(),
                   "/m/a b.mkv", "orlen://home"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The opener may return before the program it started has written its line, so the record is
    // awaited even after a zero status.
    ASSERT_TRUE(pollFor([&] { return recordedWhole(record); }));
    // A background start drops the launcher's token, though the environment had one; the front
    // start below keeps it as token-1.
    EXPECT_EQ(slurp(record), "start relaunched=1 background=1 token=unset args=/m/a b.mkv orlen://home\n");
    fs::remove(record);
    r = open({"-n", "--env", "QXU_RELAUNCHED=1", "-a", bundle.string()});
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(pollFor([&] { return recordedWhole(record); }));
    EXPECT_EQ(slurp(record), "start relaunched=1 background=unset token=token-1 args=\n");

    // Status 1 means a well-formed request whose target was not found; 64 means that the arguments
    // themselves were refused.
    EXPECT_EQ(open({"-a", (dir / "Missing.app").string()}).status, 1);
    EXPECT_EQ(open({"-b", "com.example.not-installed"}).status, 1);
    // An identifier is never a path.
    fs::path apps = dir / "data/applications";
    // A real, startable entry outside the applications folder. Joined to data/applications, the
    // identifier "../../evil" would lead exactly here, so a script that used it as a path would
    // find something to start instead of ending with 64.
    writeFile(dir / "evil.desktop", "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/true\n");
    fs::create_directories(apps);
    for (auto id : {"../../evil", "../evil", ".hidden", "a/b", ""}) {
        // The script is run directly because the helper above fixes its environment, and this case
        // needs the data folder pointed at the one made here.
        auto r = test::run({"/bin/bash", "-c", QXUpdate::openScript(), "qxu-open", "-b", id},
                           {{"XDG_DATA_HOME", (dir / "data").string()}}, 20);
        EXPECT_EQ(r.status, 64) << id;
    }
    // --env without its value and a file without -a or -b are both refused as malformed, rather
    // than ignored or opened.
    EXPECT_EQ(open({"--env"}).status, 64);
    EXPECT_EQ(open({"/just/a/file"}).status, 64);
}

}  // namespace
