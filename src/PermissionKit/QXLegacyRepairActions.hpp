#pragma once
// Carrying a legacy identity repair's plan out: the tool runner, the stub
// prefixes, the record of ids already reset through a stub, taking leftover
// install prefixes out of the owned folders and applying a whole plan.
//
// This system has no registration database of applications (a desktop entry
// is found by its file alone) and no privacy-reset tool, so the dump is never
// read, registering always fails and unregistering does nothing: a reset the
// plan asks for fails and says so. Every operation blocks: keep it off the
// main loop.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PermissionKit/QXLegacyIdentityRepair.hpp"

namespace orlen {
class Defaults;
}

namespace qx {

class QXSystemSettingsRefresh;

class QXLegacyRepairActions {
public:
    using Plan = QXLegacyIdentityRepair::Plan;
    using OwnedAction = QXLegacyIdentityRepair::OwnedAction;
    using Log = std::function<void(const std::string&)>;

    static constexpr const char* stubScript = "#!/bin/sh\nexit 0\n";
    static constexpr const char* tccutilPath = "/usr/bin/tccutil";

    struct ToolResult {
        int status = -1;  // the exit status; -1 when the tool could not start
        std::string out;  // standard output and error together; empty when not UTF-8
    };

    struct Services {
        // The wizard's preference store (`qxStore`).
        orlen::Defaults& store;
        // For the identity epoch an applied plan records.
        QXSystemSettingsRefresh& refresh;
        // $XDG_CACHE_HOME (or ~/.cache); empty when unknown.
        std::filesystem::path cacheHome;
        // Seconds since 1970.
        std::function<double()> now;
    };

    explicit QXLegacyRepairActions(Services services) : s_(std::move(services)) {}

    // Runs `program` with `arguments` in a process group of its own, its
    // output and error on one pipe read until `timeout` seconds have passed;
    // then the group gets SIGTERM and, a second later, SIGKILL, signalled only
    // while the child is unreaped.
    static ToolResult run(const std::string& program, const std::vector<std::string>& arguments, double timeout);

    // No registration database here: never a dump, never registered.
    static std::optional<std::string> dumpText() { return std::nullopt; }
    static bool registerStub(const std::filesystem::path&) { return false; }
    // Deletes the stub prefix `prefix` (makeStub's answer); a link found in
    // its place is left alone.
    void removeStub(const std::filesystem::path& prefix) const;

    std::set<std::string> stubDone(const std::string& slug) const;
    void markStubDone(const std::string& bundleID, const std::string& slug);

    // The stub folder of `slug`: <cache>/<slug>/tcc-stub.
    std::filesystem::path stubFolder(const std::string& slug) const;
    // The stub's stem: `name` with a folder, else the id with "/" made "-";
    // none for "", ".", ".." or a stem holding "/" or NUL. Pure.
    static std::optional<std::string> stubStem(const std::string& bundleID, const std::string& name, bool inFolder);
    // Builds the install prefix <folder>/<stem>/ with bin/stub (the script,
    // 0755) and share/applications/<id>.desktop ("/" in the id made "-";
    // Name=, the absolute
    // Exec=, NoDisplay=true, then `extraEntries` over those keys). Whatever
    // was at that place is deleted first, only when it lies below the folder.
    std::optional<std::filesystem::path> makeStub(const std::string& bundleID, const std::string& slug,
                                                  const std::string& name,
                                                  const std::optional<std::filesystem::path>& folder,
                                                  const std::map<std::string, std::string>& extraEntries,
                                                  const std::string& script) const;

    // Removes or renames each leftover prefix that still carries its id and
    // still resolves to where it was found; the number carried out.
    static int applyOwned(const std::vector<OwnedAction>& actions, const Log& log);

    // Applies `plan`; the services reset in place or as own resets.
    std::set<std::string> apply(const Plan& plan, const std::string& ownID, const std::string& slug,
                                const std::function<bool()>& recheckOwnScreenOff, const Log& log);

private:
    Services s_;
};

}  // namespace qx
