#include <iostream>
#include <ostream>

#include "Core/Json.hpp"
#include "PermissionKit/QXSurvivalCore.hpp"
#include "PermissionKitSelftest/QXSurvivalCoreSelftest.hpp"

namespace qx {

namespace {

using Kind = QXSurvivalCore::WriterKind;
using orlen::json::Value;

constexpr const char* kHome = "/home/tester";
constexpr const char* kInstalled = "/opt/orlen-player/bin/orlen-player";
constexpr const char* kPrefix = "/opt/orlen-player";
constexpr const char* kTeam = "ABCDE12345";
constexpr const char* kMarker = "/home/tester/.orlen-player/permission-test-window.json";
constexpr double kT = 1'000'000;

// The fixtures' hardware models, as a machine's verdict.
bool testMachine(std::string_view model) { return model.starts_with("VirtualMac"); }

struct Checks {
    int run = 0;
    std::vector<std::string> failed;
    void check(const std::string& label, bool verdict) {
        ++run;
        if (!verdict) failed.push_back(label);
    }
};

}  // namespace

QXSurvivalCoreSelftest::QXSurvivalCoreSelftest() : rules_(Rules{}) {}

bool QXSurvivalCoreSelftest::run(std::ostream& out, std::ostream& err) const {
    Checks c;
    const Rules& r = rules_;
    auto kind = [&](const std::string& path, std::vector<std::string> extra = {},
                    std::optional<std::string> resolved = std::nullopt) {
        std::vector<std::string> arguments{path};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return r.writerKind(path, resolved, arguments, kHome);
    };

    // G1: the kind of copy.
    const std::vector<std::string> buildCopies = {
        "/home/tester/src/orlen/wt/i7/build/bin/orlen-player",
        "/home/tester/src/orlen/build/bin/orlen-player",
        "/home/tester/src/orlen/build_release/bin/orlen-player",
        "/home/tester/orlen/dist/bin/orlen-player",
        "/home/tester/orlen/build/stage/bin/orlen-player",
        "/home/tester/src/orlen-x-wt/bin/orlen-player",
        "/home/tester/src/cmake-build-debug/bin/orlen-player",
        "/opt/build/bin/orlen-player",
    };
    for (const auto& path : buildCopies)
        c.check("G1 decoy: a build copy may not write (" + path + ")", kind(path) != Kind::installed);
    c.check("G1 decoy: a Downloads copy may not write",
            kind("/home/tester/Downloads/orlen-player/bin/orlen-player") != Kind::installed);
    c.check("G1 decoy: a removable disk copy may not write",
            kind("/media/tester/ORLEN/orlen-player/bin/orlen-player") != Kind::installed);
    c.check("G1 decoy: an installed copy run with a -- flag may not write",
            kind(kInstalled, {"--permission-check"}) != Kind::installed);
    c.check("G1 control: an /opt installed copy writes", kind(kInstalled) == Kind::installed);
    const Kind staged = kind("/home/tester/src/orlen/build/stage/bin/orlen-player");
    c.check("G1 decoy: a build gate's staged copy logs no decision",
            staged == Kind::buildCopy || staged == Kind::toolRun);
    const Kind flagged = kind(kInstalled, {"--wizard-render"});
    c.check("G1 decoy: a gate step run with a flag logs no decision",
            flagged == Kind::buildCopy || flagged == Kind::toolRun);
    const Kind logs = kind(kInstalled);
    c.check("G1 control: the installed copy logs its decisions", logs == Kind::installed || logs == Kind::other);
    c.check("G1 control: a ~/.local installed copy writes (started by the desktop's D-Bus activation)",
            kind("/home/tester/.local/bin/orlen-player", {"--gapplication-service"}) == Kind::installed);
    c.check("G1 control: a copy under /usr/local writes", kind("/usr/local/bin/orlen-player") == Kind::installed);
    c.check("G1 decoy: a build_staging folder under ~/.local may not write",
            kind("/home/tester/.local/build_staging/bin/orlen-player") != Kind::installed);
    c.check("G1 decoy: a copy nested inside another prefix's libexec may not write",
            kind("/opt/other/libexec/orlen-player/bin/orlen-player") != Kind::installed);
    c.check("G1 decoy: a link in /usr/local/bin pointing into a build folder may not write",
            kind("/usr/local/bin/orlen-player", {}, "/home/tester/src/orlen/build/bin/orlen-player") !=
                Kind::installed);
    c.check("G1 control: a prefix named Builder in /opt writes (only build folders count)",
            kind("/opt/Builder/bin/orlen-player") == Kind::installed);

    // P3: the prior reading and the held-once merge.
    const std::vector<std::string> both = {"accessibility", "screen"};
    const std::set<std::string> bothSet(both.begin(), both.end());
    auto readings = [](bool a, bool s) {
        return Value::array({Value{{"id", "accessibility"}, {"capability_probe", a}},
                             Value{{"id", "screen"}, {"capability_probe", s}}});
    };
    const std::string good = orlen::json::canonical(
        Value{{"bundle_id", "a.b"}, {"team_id", kTeam}, {"held_once", both}, {"permissions", readings(true, true)}});
    const std::string settling = orlen::json::canonical(
        Value{{"bundle_id", "a.b"}, {"team_id", kTeam}, {"held_once", both}, {"permissions", readings(false, false)}});
    auto prior = [&](const std::optional<std::string>& record, std::optional<std::string> team = kTeam,
                     std::string bundle = "a.b", bool launched = true,
                     std::optional<std::vector<std::string>> mirror = std::nullopt) {
        return r.prior(record, bundle, team, launched, both, mirror);
    };
    c.check("P3 control: a good record reads both held", prior(good).decision == bothSet);
    const auto inWindow = prior(settling);
    c.check("P3 decoy: a launch inside a window keeps held once", inWindow.decision == bothSet);
    c.check("P3 decoy: the restart after it still waits",
            prior(settling, kTeam, "a.b", true,
                  std::vector<std::string>(inWindow.stored.begin(), inWindow.stored.end()))
                    .decision == bothSet);
    c.check("P3 decoy: deleted record on an app that launched before reads held",
            prior(std::nullopt).decision == bothSet);
    c.check("P3 decoy: corrupt record on an app that launched before reads held",
            prior(std::string("{not json")).decision == bothSet);
    const auto settingsCopy = prior(std::nullopt, kTeam, "a.b", true, std::vector<std::string>{"screen"});
    c.check("P3: a deleted record with a settings copy reads exactly that copy",
            settingsCopy.decision == std::set<std::string>{"screen"} &&
                settingsCopy.stored == std::set<std::string>{"screen"});
    c.check("P3: a malformed held_once is unknown, not empty",
            prior(orlen::json::canonical(Value{{"bundle_id", "a.b"}, {"held_once", "screen"}})).decision == bothSet);
    c.check("P3 control: a record from before team_id existed is still this identity",
            prior(orlen::json::canonical(Value{{"bundle_id", "a.b"}, {"held_once", {"screen"}}})).decision ==
                std::set<std::string>{"screen"});
    c.check("P3 decoy: a missing record is never written back as held", prior(std::nullopt).stored.empty());
    c.check("P3 control: no record and never launched is a first run",
            prior(std::nullopt, kTeam, "a.b", false).decision.empty());
    c.check("P3 control: another bundle id's record is a first run", prior(good, kTeam, "c.d").decision.empty());
    c.check("P3 control: another team's record is a first run", prior(good, "ZZZZZZZZZZ").decision.empty());
    const auto unsignedCopy = prior(good, std::string());
    c.check("a copy without a publisher key under a record its key wrote is another identity",
            unsignedCopy.decision.empty() && unsignedCopy.reason.find("another identity") != std::string::npos);
    c.check("an unreadable publisher key (no team) decides nothing: the record's held set stands (decoy)",
            prior(good, std::nullopt).decision == bothSet);
    c.check("P3 control: a confirmed loss removes only that id",
            r.mergeHeldOnce(bothSet, {}, {"screen"}) == std::set<std::string>{"accessibility"});
    c.check("P3 control: a record from before held_once keeps its old reading",
            prior(orlen::json::canonical(Value{{"bundle_id", "a.b"}, {"permissions", readings(true, false)}}))
                    .decision == std::set<std::string>{"accessibility"});

    // Forced windows.
    const bool vm = testMachine("VirtualMac2,1");
    auto window = [](const char* kind, std::optional<double> until) {
        return std::optional<QXSurvivalCore::ForcedWindow>(QXSurvivalCore::ForcedWindow{kind, {"screen"}, until});
    };
    auto forced = [&](const std::optional<QXSurvivalCore::ForcedWindow>& marker, double now, int pid,
                      std::optional<int> claim, bool fresh, bool machine, std::string_view markerPath = kMarker,
                      std::string_view id = "screen") {
        return r.forcedReading(true, id, fresh, pid, claim, now, marker, machine, markerPath, kPrefix);
    };
    const auto a = window("a", kT + 20), b = window("b", std::nullopt), cw = window("c", kT + 30),
               d = window("d", std::nullopt);
    c.check("4a: off in this process inside 20 s", !forced(a, kT + 5, 10, 10, false, vm));
    c.check("4a: on after 20 s", forced(a, kT + 21, 10, 10, false, vm));
    c.check("4a: a fresh copy reads on", forced(a, kT + 5, 12, 10, true, vm));
    c.check("4b: off in this process for good", !forced(b, kT + 1e6, 10, 10, false, vm));
    c.check("4b: a fresh copy reads on", forced(b, kT + 5, 12, 10, true, vm));
    c.check("4b: the quiet restart (new pid) reads on", forced(b, kT + 5, 11, 10, false, vm));
    c.check("4c: off in a fresh copy too inside the window", !forced(cw, kT + 5, 12, 10, true, vm));
    c.check("4c: on after the window", forced(cw, kT + 31, 12, 10, true, vm));
    c.check("4d: off everywhere for good", !forced(d, kT + 1e6, 99, 10, true, vm));

    // G5: markers.
    c.check("G5 decoy: the marker does nothing on a physical machine",
            forced(d, kT, 10, 10, false, testMachine("Mac17,10")));
    c.check("G5 decoy: a marker inside the install prefix does nothing",
            forced(d, kT, 10, 10, false, vm, "/opt/orlen-player/share/orlen-player/permission-test-window.json"));
    c.check("G5 control: an unknown id is not forced", forced(d, kT, 10, 10, false, vm, kMarker, "accessibility"));
    c.check("G5 parse: a marker with no ids is refused",
            !r.parseForcedWindow(std::string(R"({"window":"d","ids":[]})")));
    c.check("G5 parse: a good marker parses",
            r.parseForcedWindow(std::string(R"({"window":"c","ids":["screen"],"until":1000045})")) ==
                window("c", 1000045.0));

    // G5: the act gate.
    const std::set<std::string> fixtures = {QXSurvivalCore::defaultActFixture};
    const std::string request = "/home/tester/.orlen-player/permission-act.json";
    auto act = [&](bool machine, std::string_view target, std::optional<std::string> nonce,
                   std::optional<double> expires) {
        return r.actHookAllowed(machine, target, nonce, request, kPrefix, expires, kT, fixtures);
    };
    c.check("G5 act: allowed in a VM for the fixture with a nonce",
            act(vm, QXSurvivalCore::defaultActFixture, "n1", kT + 60));
    c.check("G5 act decoy: an expired request is refused", !act(vm, QXSurvivalCore::defaultActFixture, "n1", kT - 1));
    c.check("G5 act decoy: a request with no expiry is refused",
            !act(vm, QXSurvivalCore::defaultActFixture, "n1", std::nullopt));
    c.check("G5 act decoy: never on a physical machine",
            !act(testMachine("Mac17,10"), QXSurvivalCore::defaultActFixture, "n1", kT + 60));
    c.check("G5 act decoy: never for another app", !act(vm, "org.gnome.Nautilus", "n1", kT + 60));
    c.check("G5 act decoy: never without a nonce",
            !act(vm, QXSurvivalCore::defaultActFixture, std::nullopt, kT + 60));

    // G4: the decision log's trimming.
    std::string log;
    for (int n = 0; n < 5; ++n) log = r.trimmed(log, R"({"n":)" + std::to_string(n) + "}", 3);
    c.check("G4: the decision file keeps the newest lines by count", log == "{\"n\":2}\n{\"n\":3}\n{\"n\":4}\n");

    if (c.run < r.expectedChecks)
        c.failed.push_back("NOT MEASURED: only " + std::to_string(c.run) + " checks ran, expected " +
                           std::to_string(r.expectedChecks) + " or more");
    if (!c.failed.empty()) {
        err << "permission survival selftest FAILED:\n";
        for (std::size_t i = 0; i < c.failed.size(); ++i) err << (i ? "\n" : "") << c.failed[i];
        err << "\n";
        err.flush();
        return false;
    }
    out << "permission survival selftest: OK (" << buildCopies.size()
        << " build-copy decoys refused, held once kept across 4 decoys, login clock, forced windows a to d, act hook "
           "gated)\n";
    out.flush();
    return true;
}

bool QXSurvivalCoreSelftest::selftest() { return QXSurvivalCoreSelftest{}.run(std::cout, std::cerr); }

}  // namespace qx
