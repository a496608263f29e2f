// The grant route: pkexec (a stub script here) runs the access helper, the
// published states and sentences, the probe window, one run at a time, the
// refusal of a helper someone else could replace, and the terminal's forms.
#include "PermissionKit/GrantRoute.hpp"
#include "PermissionKit/QXDeviceGrants.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AccessHelper/PointerAccessRules.hpp"
#include "AccessHelper/RemoteAccessRules.hpp"
#include "Platform/AtomicFile.hpp"
#include "support/GrantRouteFixtures.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

using qx::GrantRoute;
using State = GrantRoute::State;
namespace fs = std::filesystem;

namespace {

using Install = orlen::test::HelperInstall;
using orlen::test::StubPkexec;

// Runs the main loop until the route's run has ended.
bool ends(const GrantRoute& route) {
    return orlen::test::waitFor([&] { return !route.running(); });
}

std::string shellRun(const std::string& script) {
    const auto r = orlen::test::run({"/bin/sh", "-c", script});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

}  // namespace

TEST(GrantRoute, EachExitEndsInItsStateAndSentence) {
    const Install install;
    struct Case {
        std::string body;
        GrantRoute::Verb verb;
        State state;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"exit 126", GrantRoute::Verb::install, State::dismissed,
         "The password prompt was closed. Press Allow to try again."},
        {"echo 'Error executing command as another user: No authentication agent found.' >&2; exit 127",
         GrantRoute::Verb::install, State::noAgent,
         "No password prompt could open. Copy the command and run it in a terminal."},
        {"echo 'Error executing command as another user: Not authorized' >&2; exit 127", GrantRoute::Verb::install,
         State::notAuthorised, "That account may not change device access. Ask an administrator."},
        {"exit 3", GrantRoute::Verb::install, State::noUinput, "This system's kernel has no virtual pointer (uinput)."},
        {"exit 4", GrantRoute::Verb::install, State::noUdev,
         "This system runs no device manager (udev), so device access cannot change."},
        {"exit 1", GrantRoute::Verb::install, State::failed, "Device access could not be changed (code 1)."},
        {"kill -9 $$", GrantRoute::Verb::install, State::failed, "Device access could not be changed (code 137)."},
        {"exit 0", GrantRoute::Verb::remove, State::removed, "Access is off."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const StubPkexec pkexec(c.body);
        GrantRoute route(GrantRoute::Family::pointer(), {pkexec.program, install.helper}, [] { return false; }, {});
        std::vector<State> seen;
        route.state.willSet.connect([&](const State& s) { seen.push_back(s); });
        route.start(c.verb);
        EXPECT_EQ(route.state.get(), State::awaitingPassword) << "start returns while the prompt is open";
        EXPECT_EQ(route.sentence(), "Type your password in the prompt that just opened.");
        ASSERT_TRUE(ends(route));
        EXPECT_EQ(seen, (std::vector<State>{State::awaitingPassword, c.state}));
        EXPECT_EQ(route.sentence(), c.sentence);
        EXPECT_EQ(pkexec.args(), "--disable-internal-agent\n" + install.helper.string() + "\npointer-access\n" +
                                     (c.verb == GrantRoute::Verb::install ? "install\n" : "remove\n"));
    }
}

TEST(GrantRoute, AfterTheHelperTheReadingDecides) {
    const Install install;
    const StubPkexec pkexec("exit 0");
    {
        int reads = 0;
        GrantRoute route(GrantRoute::Family::remote(), {pkexec.program, install.helper}, [&] { return ++reads >= 3; },
                         {});
        std::vector<State> seen;
        route.state.willSet.connect([&](const State& s) { seen.push_back(s); });
        route.start(GrantRoute::Verb::install);
        ASSERT_TRUE(ends(route));
        EXPECT_EQ(seen, (std::vector<State>{State::awaitingPassword, State::checking, State::granted}));
        EXPECT_EQ(route.sentence(), "Access is on.");
        EXPECT_EQ(reads, 3);
    }
    {
        GrantRoute route(GrantRoute::Family::remote(), {pkexec.program, install.helper}, [] { return false; }, {});
        std::vector<State> seen;
        route.state.willSet.connect([&](const State& s) { seen.push_back(s); });
        route.start(GrantRoute::Verb::install);
        ASSERT_TRUE(orlen::test::waitFor([&] { return route.state.get() == State::checking; }));
        const auto checking = std::chrono::steady_clock::now();
        ASSERT_TRUE(ends(route));
        EXPECT_GE(std::chrono::steady_clock::now() - checking, std::chrono::milliseconds(1900)) << "the 2 s window";
        EXPECT_EQ(seen.back(), State::ruleButNoAccess);
        EXPECT_EQ(route.sentence(), "The rule is installed, but this session has no access.");
    }
}

TEST(GrantRoute, ASecondStartReturnsTheRunningOne) {
    const Install install;
    // The first run waits on the gate until the test opens it; later ones find none.
    const std::string gatePath = (orlen::test::root() / "gate").string();
    const StubPkexec pkexec("if [ -p '" + gatePath + "' ]; then read line < '" + gatePath + "'; rm -f '" + gatePath +
                            "'; fi; exit 0");
    ASSERT_EQ(::mkfifo((orlen::test::root() / "gate").c_str(), 0600), 0);
    GrantRoute route(GrantRoute::Family::pointer(), {pkexec.program, install.helper}, [] { return true; }, {});
    const int first = route.start(GrantRoute::Verb::install);
    EXPECT_EQ(route.start(GrantRoute::Verb::install), first);
    EXPECT_EQ(route.start(GrantRoute::Verb::remove), first);
    int gate = -1;
    ASSERT_TRUE(orlen::test::pollFor([&] {
        gate = ::open((orlen::test::root() / "gate").c_str(), O_WRONLY | O_NONBLOCK);
        return gate >= 0;
    }));
    ASSERT_EQ(::write(gate, "go\n", 3), 3);
    ::close(gate);
    ASSERT_TRUE(ends(route));
    EXPECT_EQ(route.state.get(), State::granted);
    EXPECT_EQ(pkexec.starts(), 1);
    EXPECT_EQ(route.start(GrantRoute::Verb::remove), first + 1) << "once ended, a new run";
    ASSERT_TRUE(ends(route));
    EXPECT_EQ(pkexec.starts(), 2);
}

TEST(GrantRoute, AHelperOthersCouldReplaceIsNeverRun) {
    const StubPkexec pkexec("exit 0");
    auto refused = [&](const fs::path& helper) {
        GrantRoute route(GrantRoute::Family::pointer(), {pkexec.program, helper}, [] { return true; }, {});
        route.start(GrantRoute::Verb::install);
        EXPECT_FALSE(route.running());
        EXPECT_EQ(route.state.get(), State::unsafeInstall);
        EXPECT_NE(route.manualCommand(GrantRoute::Verb::install).find("| sudo tee "), std::string::npos)
            << "the terminal's form does not run that helper either";
    };
    {
        const Install install;
        EXPECT_TRUE(GrantRoute::safeInstall(install.helper));
        ASSERT_EQ(::chown(install.helper.c_str(), 65534, 65534), 0);
        refused(install.helper);
    }
    {
        const Install install;
        fs::permissions(install.helper.parent_path().parent_path(), fs::perms(0777));
        refused(install.helper);
    }
    {
        const Install install;
        fs::permissions(install.helper, fs::perms(0775));
        refused(install.helper);
    }
    // Root's, but under the shared /tmp, where anyone may make and rename entries.
    const auto underTmp = orlen::test::root() / "libexec/orlen-player/orlen-access-helper";
    ASSERT_EQ(orlen::AtomicFile::write(underTmp, "#!/bin/sh\nexit 0\n", 0755), std::nullopt);
    refused(underTmp);
    refused("/opt/It's here/libexec/orlen-player/orlen-access-helper");          // not there at all
    EXPECT_EQ(pkexec.starts(), 0);

    const Install install;
    GrantRoute route(GrantRoute::Family::pointer(), {orlen::test::root() / "no-pkexec", install.helper},
                     [] { return true; }, {});
    route.start(GrantRoute::Verb::install);
    EXPECT_EQ(route.state.get(), State::noAgent) << "no pkexec: no prompt can open";
}

TEST(GrantRoute, TheTerminalsCommandsSurviveTheShell) {
    {
        const Install install("It's here");
        GrantRoute route(GrantRoute::Family::remote(), {"/usr/bin/pkexec", install.helper}, [] { return true; }, {});
        const auto command = route.manualCommand(GrantRoute::Verb::install);
        const auto quoted = "'" + install.base.string() + "/It'\\''s here/libexec/orlen-player/orlen-access-helper'";
        EXPECT_EQ(command, "sudo " + quoted + " remote-access install");
        EXPECT_EQ(shellRun("sudo() { printf '%s\\n' \"$@\"; }; " + command),
                  install.helper.string() + "\nremote-access\ninstall\n");
    }
    // Without a safe helper: the files themselves, byte for byte, then the system's steps.
    for (const auto& family : {GrantRoute::Family::pointer(), GrantRoute::Family::remote()}) {
        SCOPED_TRACE(family.name);
        const auto root = orlen::test::freshFolder("terminal");
        GrantRoute route(family, {"/usr/bin/pkexec", "/opt/It's here/libexec/orlen-player/orlen-access-helper"},
                         [] { return true; }, {});
        const std::string fake = "R='" + root.string() +
                                 "'; sudo() { case \"$1\" in"
                                 " tee) cat > \"$R$2\";;"
                                 " mkdir) shift 2; for d; do mkdir -p \"$R$d\"; done;;"
                                 " rm) shift 2; for f; do rm -f \"$R$f\"; done;;"
                                 " *) echo \"$*\" >> \"$R/steps\";; esac; }; ";
        shellRun(fake + route.manualCommand(GrantRoute::Verb::install));
        for (const auto& file : family.files)
            EXPECT_EQ(orlen::AtomicFile::read(root / file.path.substr(1)), file.content) << file.path;
        std::string steps;
        for (const auto& s : family.afterInstall) steps += s + "\n";
        EXPECT_EQ(orlen::AtomicFile::read(root / "steps"), steps);
        shellRun(fake + route.manualCommand(GrantRoute::Verb::remove));
        for (const auto& file : family.files) EXPECT_FALSE(fs::exists(root / file.path.substr(1))) << file.path;
        fs::remove_all(root);
    }
    EXPECT_EQ(GrantRoute::Family::pointer().files[0].content, orlen::PointerAccessRules::udevRules());
    EXPECT_EQ(GrantRoute::Family::remote().files[1].content, orlen::RemoteAccessRules::hwdb());
}

TEST(QXDeviceGrants, RequestsInstallSettingsRemoveAndTheLogSaysWhatHappened) {
    const Install install;
    const StubPkexec pkexec("exit 0");
    std::vector<std::string> log;
    qx::QXDeviceGrants grants({{pkexec.program, install.helper},
                               [] { return true; },
                               [] { return true; },
                               [&](const std::string& line) { log.push_back(line); }});
    qx::QXGrantPrompts& prompts = grants;
    prompts.pointer();
    ASSERT_TRUE(ends(grants.pointerRoute()));
    EXPECT_EQ(log, (std::vector<std::string>{"permissions: pointer-access: Type your password in the prompt that just opened.",
                                             "permissions: pointer-access: Checking access…",
                                             "permissions: pointer-access: Access is on."}));
    grants.removeRemote();
    ASSERT_TRUE(ends(grants.remoteRoute()));
    EXPECT_EQ(pkexec.args(), "--disable-internal-agent\n" + install.helper.string() + "\nremote-access\nremove\n");
    EXPECT_EQ(log.back(), "permissions: remote-access: Access is off.");

    log.clear();
    qx::QXDeviceGrants without({{orlen::test::root() / "no-pkexec", install.helper},
                                [] { return false; },
                                [] { return false; },
                                [&](const std::string& line) { log.push_back(line); }});
    static_cast<qx::QXGrantPrompts&>(without).remote();
    EXPECT_EQ(log, (std::vector<std::string>{
                       "permissions: remote-access: No password prompt could open. Copy the command and run it in a "
                       "terminal.",
                       "permissions: remote-access: in a terminal: sudo '" + install.helper.string() +
                           "' remote-access install"}));
}
