/*
 * Builds a whole permission wizard for a test and keeps its time, uptime, process id and readings
 * under the test's control. A test constructs a Rig, calls configure with a map of readings that
 * it owns, drives the wizard, and then looks at the host's events, the two text streams or the
 * decision lines. Later members are built from earlier ones, so the declaration order is also the
 * build order. The wizard comes last because it takes nearly all the others.
 */
#pragma once
// A permission wizard over a home folder of the test's own: the real record,
// decision log and preference store (in memory), a login clock that knows no
// login (so the login's age is the uptime the test sets), a host that records
// what the wizard asks of the application, and the permissions the test
// configures.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryFixture.hpp"
#include "PermissionKit/QXForcedWindowSwitch.hpp"
#include "PermissionKit/QXPermissionWizard.hpp"
#include "PermissionKit/QXWizardRunFacts.hpp"
#include "Platform/Process.hpp"

namespace wizardrig {

// Requests are kept as text in the order they arrive, so a test can compare a whole sequence at
// once.
struct Host final : qx::QXWizardHost {
    std::vector<std::string> events;
    // The answer to liveWorkHold; left unset, nothing holds the wizard back.
    std::optional<std::string> hold;
    void present(bool activate) override { events.push_back(activate ? "present active" : "present"); }
    void offerRestart(const std::string& reason) override { events.push_back("offer restart: " + reason); }
    bool openPane(std::string_view pane) override {
        // Opening a pane is recorded and reported as a success, so this host cannot play a failed
        // opening.
        events.push_back("open " + std::string(pane));
        return true;
    }
    // std::to_string writes six decimals, so 0.5 is recorded as "terminate after 0.500000".
    void terminateAfter(double seconds) override { events.push_back("terminate after " + std::to_string(seconds)); }
    std::optional<std::string> liveWorkHold() const override { return hold; }
    void notice(const std::string& text) override { events.push_back("notice: " + text); }
};

// The callbacks given to the wizard capture `this`, so a Rig has to stay where it was constructed.
struct Rig {
    std::filesystem::path home;
    orlen::AppIdentity identity;
    orlen::EnvMap environment;
    qx::QXWizardRunFacts facts;
    orlen::ManualClock clock{1'700'000'000.0};
    orlen::Defaults store;
    orlen::LoginClock login{{"unix:path=/nonexistent/bus", "/nonexistent/utmp", 50}};
    qx::QXPermissionState state;
    qx::QXDecisionFile decisions;
    qx::QXForcedWindowSwitch forced;
    Host host;
    // The wizard gets a function that reads this member, so a value set after construction counts
    // from the next call on.
    double uptime = 100'000;
    int actStarts = 0;
    std::ostringstream out, err;
    qx::QXPermissionWizard wizard;

    struct Options {
        std::string program = memoryfixture::installed;
        std::vector<std::string> arguments;
        orlen::EnvMap environment;
        std::filesystem::path executable;  // what a fresh copy runs
        std::filesystem::path successor;   // what a restart starts
        // Passed to both the forced-window switch and the wizard, so the two agree on which
        // process they are. By default it is the test's own.
        int pid = orlen::Process::id();
    };

    Rig(const std::filesystem::path& homeFolder, Options o)
        : home(homeFolder),
          identity(memoryfixture::copyAt(o.program, homeFolder, o.arguments)),
          environment(std::move(o.environment)),
          facts(identity.arguments, false),
          store("qx", homeFolder / "store", orlen::Defaults::Mode::Memory),
          state({identity, store, facts, clock}),
          decisions({identity, state, store, facts, login, clock}),
          forced({false, state, identity, clock, o.pid}),
          wizard({.identity = identity,
                  .environment = environment,
                  .store = store,
                  .facts = facts,
                  .state = state,
                  .decisions = decisions,
                  .forced = forced,
                  .startActHook = [this] { ++actStarts; },
                  .clock = clock,
                  .login = login,
                  .uptime = [this] { return uptime; },
                  .host = host,
                  .executable = o.executable,
                  .program = o.successor,
                  .pid = o.pid,
                  .images = homeFolder / "images",
                  .out = out,
                  .err = err,
                  .legacyRepair = [this](const qx::QXWizardProduct& product,
                                         const std::vector<qx::QXPermission>& permissions) {
                      host.events.push_back("legacy repair " + product.slug + " " +
                                            std::to_string(permissions.size()));
                  }}) {}

    // The two permissions of the catalogue's ids, reading `readings`.
    void configure(std::map<std::string, bool>* readings, bool writeState = true, bool remoteRestarts = true) {
        // The lambda keeps the pointer, not a copy of the map, so a test can flip a reading after
        // configure. A null pointer reads as not granted, and an absent id is inserted by
        // operator[] as false.
        auto make = [&](const std::string& id, bool restarts) {
            return qx::QXPermission(id, id == "accessibility" ? "Pointer control" : "Remote buttons",
                                    "So the phone can move the pointer across the room.",
                                    {"Move the pointer", "Click and scroll", "Reach the buttons"},
                                    "Orlen never reads what you type.", paneOf(id),
                                    [readings, id] { return readings && (*readings)[id]; }, {}, {}, true,
                                    std::string("Something stops working."), {"Orlen Player"}, std::nullopt, true,
                                    std::nullopt, {}, false, restarts);
        };
        // `remoteRestarts` reaches just the second permission; the first is built with true in
        // either case.
        wizard.configure({"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}}, brand(),
                         {make("accessibility", true), make("input-monitoring", remoteRestarts)}, writeState);
    }

    static std::string paneOf(const std::string& id) {
        using Pane = qx::QXPermissionProbes::Pane;
        // An id other than "accessibility" falls to the input-monitoring pane, matching the title
        // chosen in configure.
        return std::string(id == "accessibility" ? Pane::accessibility : Pane::inputMonitoring);
    }

    static qx::QXWizardBrand brand() {
        // The same grey whatever the argument, so the light and dark variants do not differ.
        auto c = [](bool) { return qx::QXWizardColor{0.5, 0.5, 0.5, 1}; };
        return qx::QXWizardBrand(c, c, c, c, c, c, {});
    }

    // The decisions written so far (the lines the log keeps).
    std::vector<std::string> decisionLines() {
        decisions.flush(5);
        // This local list hides the stream member of the same name inside this method.
        std::vector<std::string> out;
        std::ifstream in(decisions.file());
        for (std::string line; std::getline(in, line);) {
            // With exceptions turned off, a broken line parses to a discarded value, which is not
            // an object and is skipped. If the file cannot be opened, the loop does not run and
            // the result is empty.
            auto value = nlohmann::json::parse(line, nullptr, false);
            if (value.is_object() && value.contains("decision")) out.push_back(value["decision"].get<std::string>());
        }
        return out;
    }
};

}  // namespace wizardrig
