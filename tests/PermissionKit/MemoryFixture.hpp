#pragma once
// What the permission memory's tests and their child processes share: a
// wizard of fixed facts, copies of the program described by path, and the
// record and decision log made over a home folder of the test's own.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PermissionKit/QXDecisionFile.hpp"
#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXPermissionState.hpp"
#include "PermissionKit/QXWizardFacts.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/LoginClock.hpp"

namespace memoryfixture {

struct FixedWizard final : qx::QXWizardFacts {
    bool cli = false;
    bool testMachine = false;
    std::string prior;
    qx::QXWizardProduct made{"Orlen Player", "orlen-player", std::nullopt, std::nullopt, {}, {}};
    bool isCLIQuestion() const override { return cli; }
    const qx::QXWizardProduct& product() const override { return made; }
    std::string priorRecordReason() const override { return prior; }
    bool isTestMachine() const override { return testMachine; }
};

// A copy launched as `path` (links resolving to `resolved`) with `arguments`
// after the program, in `home`.
inline orlen::AppIdentity copyAt(const std::string& path, const std::filesystem::path& home,
                                 std::vector<std::string> arguments = {},
                                 std::optional<std::string> resolved = std::nullopt) {
    orlen::AppIdentity identity;
    identity.bundlePath = path;
    identity.resolvedPath = resolved ? resolved : std::optional<std::string>(path);
    identity.home = home.string();
    identity.arguments = {path};
    identity.arguments.insert(identity.arguments.end(), arguments.begin(), arguments.end());
    identity.version = "3.2";
    identity.build = "417";
    identity.launchTime = 1'700'000'000.0 - 30;
    return identity;
}

inline const char* installed = "/opt/orlen-player/bin/orlen-player";

inline qx::QXPermission permission(const std::string& id, std::function<bool()> probe) {
    return qx::QXPermission(id, id == "accessibility" ? "Pointer control" : "Remote buttons", "Benefit.",
                            {"One", "Two", "Three"}, "Never more.", "x-pane:" + id, std::move(probe), {}, {}, true,
                            std::nullopt, {"Orlen Player"}, std::nullopt, true, std::nullopt, {}, false, true);
}

// The record and the log of one copy over `home`, with a store of memory
// and a login clock that knows no login.
struct Memory {
    orlen::AppIdentity identity;
    FixedWizard wizard;
    orlen::ManualClock clock{1'700'000'000.0};
    orlen::Defaults store;
    orlen::LoginClock login;
    qx::QXPermissionState state;
    qx::QXDecisionFile log;

    Memory(orlen::AppIdentity who, const std::filesystem::path& storeFolder,
           std::optional<std::filesystem::path> override = std::nullopt, std::size_t keep = 400,
           orlen::LoginClock::Sources loginSources = {"unix:path=/nonexistent/bus", "/nonexistent/utmp", 50})
        : identity(std::move(who)),
          store("qx", storeFolder, orlen::Defaults::Mode::Memory),
          login(std::move(loginSources)),
          state({identity, store, wizard, clock, qx::QXPermissionState::defaultFileName, std::move(override)}),
          log({identity, state, store, wizard, login, clock, keep}) {}
};

}  // namespace memoryfixture
