#pragma once
// The legacy identity repair's rules: what leftovers of the application ids a
// product shipped under before are still on this computer, and what to do
// with them.
//
// On this system a "registered copy" is a desktop entry <id>.desktop in one of
// the data folders whose Exec= program exists, and a copy in a folder the
// product owns is an old install prefix (a folder holding
// share/applications/<id>.desktop). Device grants follow udev rules, not the
// application's identity, so an old id holds no grant that could be reset:
// the plan says so instead of resetting anything. Everything here is pure or
// only reads files.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "PermissionKit/QXWizardProduct.hpp"
#include "Platform/Published.hpp"

namespace qx {

class QXPermission;

class QXLegacyIdentityRepair {
public:
    using Disposition = QXOwnedBundleFolder::Disposition;

    static constexpr const char* cliFlag = "--permission-repair-legacy";
    static constexpr const char* noPrivacyDatabaseNote =
        "no privacy database on Linux: device access follows udev rules, not the app's identity";

    // A leftover registration: a desktop entry of an old id (or wearing the
    // product's name) whose program is still there.
    struct Copy {
        std::string path;      // the program the entry starts, "." and ".." folded
        std::string bundleID;  // the entry's id (its file name without ".desktop")
        bool declared = false;  // the id is one of the declared legacy ids
        // path + "  [" + id + (", legacy id" | ", same name, other id") + "]"
        std::string description() const;
        bool operator==(const Copy&) const = default;
    };

    struct LegacyReset {
        std::string bundleID;
        std::vector<std::string> services;
        bool viaStub = false;
        bool operator==(const LegacyReset&) const = default;
    };

    // A leftover install prefix in an owned folder.
    struct OwnedAction {
        std::string path;  // resolved
        std::string bundleID;
        Disposition disposition = Disposition::remove;
        // "<remove|rename> <path>  [<id>, in a folder this app owns]"
        std::string description() const;
        // path + "." + id + ".disabled"
        std::string renamedPath() const;
        bool operator==(const OwnedAction&) const = default;
    };

    struct Plan {
        std::vector<Copy> copies;
        std::vector<LegacyReset> legacyResets;
        std::vector<OwnedAction> ownedActions;
        std::vector<std::string> ownResets;
        std::vector<std::string> notes;
        // Notes do not count.
        bool isEmpty() const;
        std::vector<std::string> lines(const std::string& ownID) const;
        bool operator==(const Plan&) const = default;
    };

    // One application record of a registration dump.
    struct DumpRecord {
        std::string path;
        std::string id;
        std::vector<std::string> names;
        bool operator==(const DumpRecord&) const = default;
    };

    // What the screens read: the services an applied plan cleared. Only grows.
    class Status : public orlen::Observable {
    public:
        orlen::Published<std::set<std::string>> clearedServices{this};
    };

    // Where registered copies are looked for.
    struct Registrations {
        // Folders holding applications/<id>.desktop, in lookup order
        // ($XDG_DATA_HOME, then each of $XDG_DATA_DIRS: AppIdentity::dataFolders
        // without an install prefix).
        std::vector<std::filesystem::path> dataFolders;
        // $PATH, for an Exec= program given without a folder.
        std::string pathVariable;
    };

    // The privacy service of a pane link; none for a pane without one.
    static std::optional<std::string> tccService(std::string_view settingsURL);
    // The services of the permissions' panes, in order, each once.
    static std::vector<std::string> services(const std::vector<QXPermission>& permissions);

    static std::vector<DumpRecord> parseDump(std::string_view text);

    // The program a desktop entry's Exec= starts: its first word, absolute or
    // found on `pathVariable`, when it is an executable file; none otherwise.
    static std::optional<std::string> entryProgram(const std::string& entryText, const std::string& pathVariable);

    // Leftover registrations, sorted by path. The pass by name needs a dump,
    // which this system has none of, so `dumpText` is absent in practice.
    static std::vector<Copy> discover(const std::vector<std::string>& legacyIDs,
                                      const std::vector<std::string>& displayNames, const std::string& ownID,
                                      const std::string& ownPath, const std::optional<std::string>& dumpText,
                                      const Registrations& where);
    // Leftover install prefixes in the owned folders.
    static std::vector<OwnedAction> discoverOwned(const std::vector<QXOwnedBundleFolder>& folders,
                                                  const std::vector<std::string>& legacyIDs,
                                                  const std::vector<std::string>& displayNames,
                                                  const std::string& ownID, const std::string& ownPath,
                                                  const std::filesystem::path& home);
    // The entry ids of an install prefix (share/applications/*.desktop), sorted.
    static std::vector<std::string> prefixEntryIDs(const std::filesystem::path& prefix);

    // `privacyDatabase`: whether grants are kept under the application's id
    // (false on this system: nothing to reset, and the plan says why).
    static Plan plan(const std::vector<std::string>& legacyIDs, const std::vector<Copy>& copies,
                     const std::vector<std::string>& services, std::optional<bool> ownScreenOff,
                     const std::set<std::string>& stubDone, const std::vector<OwnedAction>& ownedActions,
                     bool privacyDatabase);

    // "y" for one, "ies" otherwise.
    static std::string copyWord(size_t count) { return count == 1 ? "y" : "ies"; }
};

}  // namespace qx
