/*
 * Finds copies of the program left under older ids or the same name, and builds a plan of what to
 * reset, unregister or disable; the plan is described here, not carried out. discover() searches
 * desktop entries and an optional registration dump, discoverOwned() walks the folders this app
 * owns, and plan() joins their results with the services to reset. Both searches leave out the
 * running copy by id and by path. Nothing is remembered between calls, but the searches depend on
 * the file system as it is at that moment.
 */
#include "PermissionKit/QXLegacyIdentityRepair.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "I18n/CaseMapping.hpp"
#include "PermissionKit/QXPermission.hpp"
#include "PermissionKit/QXPermissionScreenRules.hpp"
#include "Platform/AppIdentity.hpp"

namespace qx {

namespace fs = std::filesystem;

namespace {

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(separator) : std::string()) + parts[i];
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string trimmed(std::string_view text, std::string_view blanks = " \t") {
    size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(blanks);
    return std::string(text.substr(begin, end - begin + 1));
}

// The set holds lower-case names, so a caller must lower its own side before looking one up. Empty
// names are left out, or they would match an entry whose name is empty.
std::set<std::string> nameSet(const std::vector<std::string>& displayNames) {
    std::set<std::string> names;
    for (const std::string& name : displayNames)
        if (!name.empty()) names.insert(orlen::unicode::lower(name));
    return names;
}

std::optional<std::string> readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file gives an empty string, not none. Inserting nothing sets the fail bit on the
    // string stream, but str() still works.
    text << in.rdbuf();
    return text.str();
}

bool isExecutableFile(const fs::path& file) {
    std::error_code ec;
    fs::file_status status = fs::status(file, ec);
    // Any one execute bit is enough; whether this user may run the file is not asked. Links are
    // followed, so a link to a program counts.
    return !ec && fs::is_regular_file(status) &&
           (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
               fs::perms::none;
}

// A path resolved as far as it exists, "." and ".." folded.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    // When resolving fails, the path as given is folded instead, so callers get a comparable path
    // in either case.
    return (ec ? path : out).lexically_normal();
}

}  // namespace

std::string QXLegacyIdentityRepair::Copy::description() const {
    return path + "  [" + bundleID + (declared ? ", legacy id" : ", same name, other id") + "]";
}

std::string QXLegacyIdentityRepair::OwnedAction::description() const {
    return std::string(QXOwnedBundleFolder::rawValue(disposition)) + " " + path + "  [" + bundleID +
           ", in a folder this app owns]";
}

// The id goes into the new name: "/x/App" with the id "org.a" becomes "/x/App.org.a.disabled".
std::string QXLegacyIdentityRepair::OwnedAction::renamedPath() const { return path + "." + bundleID + ".disabled"; }

bool QXLegacyIdentityRepair::Plan::isEmpty() const {
    // Notes do not count: a plan that holds nothing but notes is empty, although lines() still
    // prints them.
    return copies.empty() && legacyResets.empty() && ownedActions.empty() && ownResets.empty();
}

// The order is fixed: legacy resets, copies, owned folders, this app's own resets, then notes.
std::vector<std::string> QXLegacyIdentityRepair::Plan::lines(const std::string& ownID) const {
    std::vector<std::string> out;
    for (const LegacyReset& reset : legacyResets)
        out.push_back("reset " + join(reset.services, ",") + " for legacy id " + reset.bundleID +
                      (reset.viaStub ? " (no copy registered: via a stub bundle)" : ""));
    for (const Copy& copy : copies) out.push_back("unregister " + copy.description());
    for (const OwnedAction& action : ownedActions) out.push_back(action.description());
    for (const std::string& service : ownResets)
        out.push_back("reset " + service + " for this app (" + ownID + ") so its prompt re-arms");
    for (const std::string& note : notes) out.push_back("note: " + note);
    return out;
}

std::optional<std::string> QXLegacyIdentityRepair::tccService(std::string_view settingsURL) {
    return QXPermissionScreenRules::legacyService(settingsURL);
}

std::vector<std::string> QXLegacyIdentityRepair::services(const std::vector<QXPermission>& permissions) {
    std::vector<std::string> out;
    for (const QXPermission& permission : permissions)
        if (auto service = tccService(permission.settingsURL()); service && !contains(out, *service))
            out.push_back(*service);
    return out;
}

// Reads the dump as records parted by lines of dashes. Within a record the first path and the
// first identifier win, while names add up.
std::vector<QXLegacyIdentityRepair::DumpRecord> QXLegacyIdentityRepair::parseDump(std::string_view text) {
    static const std::regex registrationSuffix(" \\(0x[0-9a-fA-F]+\\)$");
    std::vector<DumpRecord> records;
    std::optional<std::string> path, id;
    std::vector<std::string> names;
    auto finish = [&] {
        // A record needs a path ending in ".app" and an id to be kept. The fields are cleared
        // either way, so an incomplete record cannot lend its values to the next one.
        if (path && id && path->ends_with(".app")) records.push_back({*path, *id, names});
        path.reset();
        id.reset();
        names.clear();
    };
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("-----")) {
            finish();
            continue;
        }
        // Indented lines are passed over, so a key is recognised only at the very start of a line.
        if (line.empty() || line.front() == ' ') continue;
        // The split is at the first colon, so a value may hold further colons.
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view key = line.substr(0, colon);
        std::string value = trimmed(line.substr(colon + 1));
        if (key == "path") {
            // The number in brackets must go first, or the ".app" test in finish would fail:
            // "/Applications/A.app (0x1f)" becomes "/Applications/A.app".
            if (!path) path = std::regex_replace(value, registrationSuffix, "");
        } else if (key == "identifier") {
            if (!id) id = value;
        } else if (key == "name" || key == "displayName") {
            if (!value.empty()) names.push_back(value);
        }
        if (end == text.size()) break;
    }
    // The last record may have no line of dashes after it, so it is closed here.
    finish();
    return records;
}

// Finds the program a desktop entry starts, from the first "Exec=" line of its main group. That
// line settles the result: if it names nothing that can be run, the answer is none and no later
// line is tried.
std::optional<std::string> QXLegacyIdentityRepair::entryProgram(const std::string& entryText,
                                                                const std::string& pathVariable) {
    bool inMain = false;
    std::istringstream lines(entryText);
    std::string line;
    while (std::getline(lines, line)) {
        // With a carriage return left on, "[Desktop Entry]" would not compare equal in files with
        // Windows line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with("[")) {
            // Other groups, such as desktop actions, can have "Exec=" lines of their own, which
            // must not be taken for the program.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain || !line.starts_with("Exec=")) continue;
        std::string exec = trimmed(line.substr(5));
        std::string word;
        // Quotes keep blanks inside the path: "/opt/My App/run" in quotes followed by %U gives
        // /opt/My App/run. Without quotes the word ends at the first blank.
        if (!exec.empty() && exec.front() == '"') {
            size_t close = exec.find('"', 1);
            if (close == std::string::npos) return std::nullopt;
            word = exec.substr(1, close - 1);
        } else {
            word = exec.substr(0, exec.find_first_of(" \t"));
        }
        if (word.empty()) return std::nullopt;
        if (word.front() == '/') {
            if (!isExecutableFile(word)) return std::nullopt;
            return fs::path(word).lexically_normal().string();
        }
        // A relative path with a slash would depend on the working directory, so it is refused. A
        // bare name is looked up in the folders of pathVariable in order, passing over those that
        // are not absolute.
        if (word.find('/') != std::string::npos) return std::nullopt;
        std::istringstream folders(pathVariable);
        std::string folder;
        while (std::getline(folders, folder, ':'))
            if (!folder.empty() && folder.front() == '/' && isExecutableFile(fs::path(folder) / word))
                return (fs::path(folder) / word).lexically_normal().string();
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<QXLegacyIdentityRepair::Copy> QXLegacyIdentityRepair::discover(
    const std::vector<std::string>& legacyIDs, const std::vector<std::string>& displayNames, const std::string& ownID,
    const std::string& ownPath, const std::optional<std::string>& dumpText, const Registrations& where) {
    const std::set<std::string> names = nameSet(displayNames);
    // Candidates are folded the same way, so paths can be compared as text. Links are not resolved
    // here.
    const std::string own = fs::path(ownPath).lexically_normal().string();
    std::vector<Copy> copies;
    // Keeps one copy for each path. The search by id runs first, so a program found both ways
    // stays marked as declared, even if the dump gives it another id.
    auto taken = [&](const std::string& path) {
        return std::any_of(copies.begin(), copies.end(), [&](const Copy& c) { return c.path == path; });
    };
    // By id: each data folder's entry of the id whose program is there.
    for (const std::string& id : legacyIDs) {
        // An id becomes part of a file name below; one with a slash could point outside the
        // applications folder.
        if (id == ownID || id.empty() || id.find('/') != std::string::npos) continue;
        // The search goes on after a hit, since the same id may start a different program in
        // another data folder.
        for (const fs::path& folder : where.dataFolders) {
            auto text = readFile(folder / "applications" / (id + ".desktop"));
            if (!text) continue;
            auto program = entryProgram(*text, where.pathVariable);
            if (!program || *program == own || taken(*program)) continue;
            copies.push_back({*program, id, true});
        }
    }
    // By name, through a dump.
    if (dumpText) {
        for (const DumpRecord& record : parseDump(*dumpText)) {
            bool legacy = contains(legacyIDs, record.id);
            bool named = std::any_of(record.names.begin(), record.names.end(),
                                     [&](const std::string& n) { return names.count(orlen::unicode::lower(n)); });
            if (!legacy && !named) continue;
            std::string path = fs::path(record.path).lexically_normal().string();
            if (record.id == ownID || path == own || taken(path)) continue;
            // A record matched by name alone gets declared as false, which description() shows as
            // "same name, other id".
            copies.push_back({path, record.id, legacy});
        }
    }
    // The paths differ from one another, so sorting by them gives the same order whatever order
    // the folders and the dump had.
    std::stable_sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.path < b.path; });
    return copies;
}

std::vector<std::string> QXLegacyIdentityRepair::prefixEntryIDs(const fs::path& prefix) {
    std::vector<std::string> ids;
    std::error_code ec;
    // A missing folder sets the error code, and the result is then an empty list.
    for (fs::directory_iterator it(prefix / "share" / "applications", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        if (file.extension() == ".desktop" && it->is_regular_file(ec)) ids.push_back(file.stem().string());
    }
    // Directory order is unspecified; sorting makes the first matching id in discoverOwned()
    // predictable.
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::vector<QXLegacyIdentityRepair::OwnedAction> QXLegacyIdentityRepair::discoverOwned(
    const std::vector<QXOwnedBundleFolder>& folders, const std::vector<std::string>& legacyIDs,
    const std::vector<std::string>& displayNames, const std::string& ownID, const std::string& ownPath,
    const fs::path& home) {
    const std::set<std::string> names = nameSet(displayNames);
    // Links are resolved here, for the running copy and for the entries alike, because the results
    // name folders to be acted on.
    const std::string own = resolved(ownPath).string();
    std::vector<OwnedAction> actions;
    for (const QXOwnedBundleFolder& folder : folders) {
        const std::string root = folder.resolvedPath(home).string();
        // With the root as an owned folder, everything on the disk would pass the containment test
        // below.
        if (root == "/" || root.empty()) continue;
        std::vector<std::string> entries;
        std::error_code ec;
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path().filename().string());
        // A listing that broke off part way drops the whole folder, so no action rests on a
        // partial list.
        if (ec) continue;
        std::sort(entries.begin(), entries.end());
        // The closing slash stops a sibling from passing as content: "/x/apps-old/A" begins with
        // "/x/apps" but not with "/x/apps/".
        const std::string inside = root.ends_with("/") ? root : root + "/";
        for (const std::string& entry : entries) {
            const std::string path = resolved(fs::path(root) / entry).string();
            // A link to a prefix elsewhere is not this folder's.
            if (!path.starts_with(inside) || path.size() <= inside.size()) continue;
            // Passes over the running copy and any folder that holds it: with own at
            // "/x/App/bin/app" the entry "/x/App" is left out, while "/x/Ap" is not.
            if (own == path || own.starts_with(path + "/")) continue;
            if (!fs::is_directory(path, ec)) continue;
            const std::vector<std::string> ids = prefixEntryIDs(path);
            // A folder without desktop entries is not recognised as an installed program and is
            // left alone. One that carries ownID is left alone too, even if a legacy id sits
            // beside it.
            if (ids.empty() || contains(ids, ownID)) continue;
            for (const std::string& id : ids) {
                // A legacy id or a folder named like the program is enough. The entry's file is
                // opened just when both fail, to compare the name it gives.
                bool leftover = contains(legacyIDs, id) || names.count(orlen::unicode::lower(entry));
                if (!leftover) {
                    auto text = readFile(fs::path(path) / "share" / "applications" / (id + ".desktop"));
                    auto name = text ? orlen::AppIdentity::nameInEntry(*text) : std::nullopt;
                    leftover = name && names.count(orlen::unicode::lower(*name));
                }
                if (leftover) {
                    actions.push_back({path, id, folder.disposition});
                    // One action covers the whole folder, under the first id in sorted order that
                    // qualifies.
                    break;
                }
            }
        }
    }
    return actions;
}

QXLegacyIdentityRepair::Plan QXLegacyIdentityRepair::plan(const std::vector<std::string>& legacyIDs,
                                                          const std::vector<Copy>& copies,
                                                          const std::vector<std::string>& services,
                                                          std::optional<bool> ownScreenOff,
                                                          const std::set<std::string>& stubDone,
                                                          const std::vector<OwnedAction>& ownedActions,
                                                          bool privacyDatabase) {
    Plan plan;
    plan.copies = copies;
    plan.ownedActions = ownedActions;
    // Without legacy ids the plan holds just the copies and owned folders passed in; this app's
    // own reset is not considered either.
    if (legacyIDs.empty()) return plan;
    if (!privacyDatabase) {
        plan.notes.push_back(noPrivacyDatabaseNote);
        return plan;
    }
    const std::vector<std::string> resetList =
        services.empty() ? std::vector<std::string>{"ScreenCapture", "Accessibility", "AppleEvents"} : services;
    for (const std::string& id : legacyIDs) {
        // The match is by id, so a copy found by name under another id does not make a legacy id
        // registered.
        bool registered = std::any_of(copies.begin(), copies.end(), [&](const Copy& c) { return c.bundleID == id; });
        // A registered id is reset directly, even if stubDone lists it. An unregistered one needs
        // a stub, and stubDone keeps that from being planned again: with "a" registered, "b" in
        // stubDone and "c" in neither, "a" is reset directly, "b" gets a note and "c" is reset
        // through a stub.
        if (registered)
            plan.legacyResets.push_back({id, resetList, false});
        else if (stubDone.count(id))
            plan.notes.push_back(id + ": no copy registered and its grants were already reset on an earlier launch");
        else
            plan.legacyResets.push_back({id, resetList, true});
    }
    if (contains(services, "ScreenCapture")) {
        // ownScreenOff has three states. None means not known yet and leads to a note, so a reset
        // is planned only on a definite true.
        if (!ownScreenOff)
            plan.notes.push_back(
                "own Screen Recording reset decided at run time: only when it reads off here and in a fresh process");
        else if (*ownScreenOff)
            plan.ownResets.push_back("ScreenCapture");
        else
            plan.notes.push_back("own Screen Recording reads on (here or in a fresh process): not reset");
    }
    return plan;
}

}  // namespace qx
