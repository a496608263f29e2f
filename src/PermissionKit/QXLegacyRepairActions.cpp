#include "PermissionKit/QXLegacyRepairActions.hpp"

#include <algorithm>

#include "PermissionKit/PermissionKitSettings.hpp"
#include "PermissionKit/QXSystemSettingsRefresh.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/ToolRun.hpp"

namespace qx {

namespace fs = std::filesystem;

namespace {

bool below(const fs::path& inside, const fs::path& folder) {
    std::error_code ec;
    fs::path a = fs::weakly_canonical(inside, ec);
    if (ec) return false;
    fs::path b = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    std::string outer = b.string(), inner = a.string();
    if (!outer.ends_with("/")) outer += "/";
    return inner.starts_with(outer) && inner.size() > outer.size();
}

bool writeText(const fs::path& file, const std::string& text, unsigned mode = 0644) {
    return !orlen::AtomicFile::write(file, text, mode);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
    return out;
}

std::string quotedExec(const std::string& path) {
    if (path.find_first_of(" \t\"\\$`") == std::string::npos) return path;
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

QXLegacyRepairActions::ToolResult QXLegacyRepairActions::run(const std::string& program,
                                                            const std::vector<std::string>& arguments,
                                                            double timeout) {
    auto result = orlen::ToolRun::run(program, arguments, timeout);
    return {result.status, result.out};
}

std::set<std::string> QXLegacyRepairActions::stubDone(const std::string& slug) const {
    std::set<std::string> done;
    if (auto value = PermissionKitSettings::stubReset.at(slug).stored(s_.store))
        for (const auto& item : *value)
            if (item.is_string()) done.insert(item.get<std::string>());
    return done;
}

void QXLegacyRepairActions::markStubDone(const std::string& bundleID, const std::string& slug) {
    std::set<std::string> done = stubDone(slug);
    done.insert(bundleID);
    PermissionKitSettings::stubReset.at(slug).write(s_.store, std::vector<std::string>(done.begin(), done.end()));
}

fs::path QXLegacyRepairActions::stubFolder(const std::string& slug) const {
    if (s_.cacheHome.empty()) return {};
    return s_.cacheHome / slug / "tcc-stub";
}

std::optional<std::string> QXLegacyRepairActions::stubStem(const std::string& bundleID, const std::string& name,
                                                          bool inFolder) {
    std::string stem = inFolder ? name : bundleID;
    if (!inFolder) std::replace(stem.begin(), stem.end(), '/', '-');
    if (stem.empty() || stem == "." || stem == ".." || stem.find('/') != std::string::npos ||
        stem.find('\0') != std::string::npos)
        return std::nullopt;
    return stem;
}

std::optional<fs::path> QXLegacyRepairActions::makeStub(const std::string& bundleID, const std::string& slug,
                                                        const std::string& name,
                                                        const std::optional<fs::path>& folder,
                                                        const std::map<std::string, std::string>& extraEntries,
                                                        const std::string& script) const {
    // The id names the entry's file, "/" made "-" as the desktop's ids of
    // entries in subfolders are.
    const auto entryName = stubStem(bundleID, bundleID, false);
    if (!entryName || bundleID.find_first_of("\n\r") != std::string::npos) return std::nullopt;
    if (name.find_first_of("\n\r") != std::string::npos) return std::nullopt;
    if (!folder && s_.cacheHome.empty()) return std::nullopt;
    if (!folder && !stubStem(slug, slug, true)) return std::nullopt;
    const fs::path base = folder ? *folder : stubFolder(slug);
    auto stem = stubStem(bundleID, name, folder.has_value());
    if (!stem) return std::nullopt;
    std::error_code ec;
    fs::create_directories(base, ec);
    const fs::path prefix = fs::absolute(base / *stem, ec).lexically_normal();
    if (ec) return std::nullopt;
    if (fs::symlink_status(prefix, ec).type() != fs::file_type::not_found) {
        // A link is taken away itself, never followed; anything else is
        // deleted only when it resolves to below the stub folder.
        if (fs::is_symlink(fs::symlink_status(prefix, ec))) {
            fs::remove(prefix, ec);
        } else {
            if (!below(prefix, base)) return std::nullopt;
            fs::remove_all(prefix, ec);
        }
        if (ec) return std::nullopt;
    }
    const fs::path bin = prefix / "bin", apps = prefix / "share" / "applications";
    if (!fs::create_directories(bin, ec) || ec) return std::nullopt;
    if (!fs::create_directories(apps, ec) || ec) return std::nullopt;
    const fs::path program = bin / "stub";
    if (!writeText(program, script, 0755)) return std::nullopt;

    std::vector<std::pair<std::string, std::string>> entries = {
        {"Type", "Application"}, {"Name", name}, {"Exec", quotedExec(program.string())}, {"NoDisplay", "true"}};
    for (const auto& [key, value] : extraEntries) {
        if (key.empty() || key.find_first_of("=\n\r[") != std::string::npos || value.find_first_of("\n\r") != std::string::npos)
            return std::nullopt;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
        if (it != entries.end()) it->second = value;
        else entries.emplace_back(key, value);
    }
    std::string text = "[Desktop Entry]\n";
    for (const auto& [key, value] : entries) text += key + "=" + value + "\n";
    if (!writeText(apps / (*entryName + ".desktop"), text)) return std::nullopt;
    return prefix;
}

void QXLegacyRepairActions::removeStub(const fs::path& prefix) const {
    // Nothing to unregister here; the prefix is deleted where it may be.
    std::error_code ec;
    if (prefix.empty() || fs::symlink_status(prefix, ec).type() == fs::file_type::not_found) return;
    if (fs::is_symlink(prefix, ec)) return;
    fs::remove_all(prefix, ec);
}

int QXLegacyRepairActions::applyOwned(const std::vector<OwnedAction>& actions, const Log& log) {
    int done = 0;
    for (const OwnedAction& action : actions) {
        const auto ids = QXLegacyIdentityRepair::prefixEntryIDs(action.path);
        if (std::find(ids.begin(), ids.end(), action.bundleID) == ids.end()) {
            log("legacy repair: " + action.path + " no longer carries " + action.bundleID + "; left alone");
            continue;
        }
        const std::string verb(QXOwnedBundleFolder::rawValue(action.disposition));
        // The prefix must still be the folder it was found as: no link put in
        // its place or above it since discovery.
        std::error_code ec;
        fs::path now = fs::canonical(action.path, ec);
        if (ec || now.string() != action.path || fs::is_symlink(action.path, ec)) {
            log("legacy repair: could not " + verb + " " + action.path + ": it no longer resolves to where it was found");
            continue;
        }
        if (action.disposition == QXOwnedBundleFolder::Disposition::rename) {
            const fs::path target = action.renamedPath();
            const auto there = fs::symlink_status(target, ec).type();
            ec.clear();
            if (there == fs::file_type::symlink) fs::remove(target, ec);
            else if (there != fs::file_type::not_found) fs::remove_all(target, ec);
            if (!ec) fs::rename(action.path, target, ec);
        } else {
            fs::remove_all(action.path, ec);
        }
        if (ec) {
            log("legacy repair: could not " + verb + " " + action.path + ": " + ec.message());
            continue;
        }
        ++done;
        log("legacy repair: " +
            (action.disposition == QXOwnedBundleFolder::Disposition::rename ? "renamed to " + action.renamedPath()
                                                                            : std::string("removed")) +
            " " + action.path + " [" + action.bundleID +
            "], a copy in a folder this app owns, so the desktop cannot list it again");
    }
    return done;
}

std::set<std::string> QXLegacyRepairActions::apply(const Plan& plan, const std::string& ownID,
                                                   const std::string& slug,
                                                   const std::function<bool()>& recheckOwnScreenOff, const Log& log) {
    std::set<std::string> cleared;
    auto resetAll = [&](const std::vector<std::string>& services, const std::string& id) {
        bool ok = true;
        for (const std::string& service : services) ok = run(tccutilPath, {"reset", service, id}, 30).status == 0 && ok;
        return ok;
    };
    for (const auto& reset : plan.legacyResets) {
        const std::string services = joined(reset.services);
        if (reset.viaStub) {
            auto stub = makeStub(reset.bundleID, slug, "TCC Reset Stub", std::nullopt, {}, stubScript);
            if (!stub) {
                log("legacy repair: could not build a stub for " + reset.bundleID + "; its grants were not reset");
                continue;
            }
            if (!registerStub(*stub)) {
                log("legacy repair: stub for " + reset.bundleID + " did not register; its grants were not reset");
                removeStub(*stub);
                continue;
            }
            bool ok = resetAll(reset.services, reset.bundleID);
            removeStub(*stub);
            if (ok) markStubDone(reset.bundleID, slug);
            log("legacy repair: reset " + services + " for " + reset.bundleID + " via a stub: " + (ok ? "ok" : "FAILED"));
        } else {
            bool ok = resetAll(reset.services, reset.bundleID);
            if (ok) cleared.insert(reset.services.begin(), reset.services.end());
            log("legacy repair: reset " + services + " for " + reset.bundleID + ": " + (ok ? "ok" : "FAILED"));
        }
    }
    for (const auto& copy : plan.copies) {
        // No registration database to take the entry out of.
        std::string line = "legacy repair: unregistered " + copy.description() + " FAILED";
        bool owned = std::any_of(plan.ownedActions.begin(), plan.ownedActions.end(),
                                 [&](const OwnedAction& a) { return a.path == copy.path; });
        if (!owned) line += "; the file is still there, remove it so the desktop cannot list it again";
        log(line);
    }
    applyOwned(plan.ownedActions, log);
    if (!plan.legacyResets.empty() || !plan.ownedActions.empty() || !plan.copies.empty())
        s_.refresh.recordIdentityChange(slug, s_.now());
    for (const std::string& service : plan.ownResets) {
        if (!recheckOwnScreenOff()) {
            log("legacy repair: own " + service + " now reads on; not reset");
            continue;
        }
        bool ok = run(tccutilPath, {"reset", service, ownID}, 30).status == 0;
        if (ok) cleared.insert(service);
        log("legacy repair: reset own " + service + " (" + ownID + ") so its prompt re-arms: " + (ok ? "ok" : "FAILED"));
    }
    return cleared;
}

}  // namespace qx
