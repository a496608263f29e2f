#include "PermissionKit/QXSurvivalCore.hpp"

#include <algorithm>
#include <array>
#include <deque>

#include "Core/Json.hpp"
#include "Platform/ProcessTable.hpp"

namespace qx {

namespace {

using orlen::json::Value;

constexpr std::array<std::string_view, 9> kBuildFolderNames = {"dist", "DerivedData", ".build", "wt", "worktrees",
                                                               "Developer", "tmp", "T", "rig-offload"};

bool begins(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The non-empty pieces of `text` between `separator`s.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(separator, at);
        if (end == std::string_view::npos) end = text.size();
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A path inside a build tree, or a program nested inside another prefix's
// libexec/ or share/; the program's own name is never tested.
bool inBuildCopy(std::string_view path) {
    const auto parts = pieces(path, '/');
    if (parts.empty()) return true;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (QXSurvivalCore::isBuildCopyComponent(parts[i]) || parts[i] == "libexec" || parts[i] == "share") return true;
    return false;
}

bool installedPath(std::string_view path, const std::vector<std::string>& prefixes) {
    if (!ends(path, QXSurvivalCore::installedProgram)) return false;
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return begins(path, p); });
}

QXSurvivalCore::Prior fallback(const std::string& cause, bool launchedBefore, const std::vector<std::string>& declared,
                               const std::optional<std::vector<std::string>>& mirror) {
    QXSurvivalCore::Prior out;
    if (mirror) {
        out.decision = std::set<std::string>(mirror->begin(), mirror->end());
        out.stored = out.decision;
        out.reason = cause + ": held once from the settings copy, " + QXSurvivalCore::joined(out.decision);
    } else if (launchedBefore) {
        out.decision = std::set<std::string>(declared.begin(), declared.end());
        out.reason = cause + " on an app that has launched before: unknown, treated as held";
    } else {
        out.reason = cause + " and no earlier launch: first run";
    }
    return out;
}

}  // namespace

const char* QXSurvivalCore::rawValue(WriterKind kind) {
    switch (kind) {
    case WriterKind::installed: return "installed";
    case WriterKind::buildCopy: return "build-copy";
    case WriterKind::toolRun: return "tool-run";
    case WriterKind::other: return "other";
    }
    return "other";
}

std::optional<QXSurvivalCore::WriterKind> QXSurvivalCore::writerKind(std::string_view raw) {
    for (WriterKind kind : {WriterKind::installed, WriterKind::buildCopy, WriterKind::toolRun, WriterKind::other})
        if (raw == rawValue(kind)) return kind;
    return std::nullopt;
}

bool QXSurvivalCore::isBuildCopyComponent(std::string_view c) {
    if (begins(c, "build") || begins(c, "cmake-build")) return true;
    if (ends(c, ".noindex") || ends(c, "-wt") || ends(c, ".xcarchive")) return true;
    return std::find(kBuildFolderNames.begin(), kBuildFolderNames.end(), c) != kBuildFolderNames.end();
}

QXSurvivalCore::WriterKind QXSurvivalCore::writerKind(const std::string& bundlePath,
                                                      const std::optional<std::string>& resolvedPath,
                                                      const std::vector<std::string>& arguments,
                                                      const std::string& homeDir) {
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (begins(arguments[i], "--") && !begins(arguments[i], "--gapplication-")) return WriterKind::toolRun;
    if (inBuildCopy(bundlePath) || (resolvedPath && inBuildCopy(*resolvedPath))) return WriterKind::buildCopy;
    std::vector<std::string> prefixes = {"/usr/", "/opt/"};
    std::string home = homeDir;
    if (!home.empty() && home.back() == '/') home.pop_back();
    if (!home.empty()) prefixes.push_back(home + "/.local/");
    if (installedPath(bundlePath, prefixes) && (!resolvedPath || installedPath(*resolvedPath, prefixes)))
        return WriterKind::installed;
    return WriterKind::other;
}

bool QXSurvivalCore::mayWriteRecord(const std::string& bundlePath, const std::optional<std::string>& resolvedPath,
                                    const std::vector<std::string>& arguments, const std::string& homeDir) {
    return writerKind(bundlePath, resolvedPath, arguments, homeDir) == WriterKind::installed;
}

QXSurvivalCore::Prior QXSurvivalCore::prior(const std::optional<std::string>& recordData,
                                            const std::optional<std::string>& ownBundleID,
                                            const std::optional<std::string>& ownTeamID, bool launchedBefore,
                                            const std::vector<std::string>& declaredIDs,
                                            const std::optional<std::vector<std::string>>& mirror) {
    if (!recordData) return fallback("record missing", launchedBefore, declaredIDs, mirror);
    std::optional<Value> parsed;
    if (recordData->size() <= maxReadBytes) parsed = orlen::json::parse(*recordData);
    if (!parsed || !parsed->is_object()) return fallback("record unreadable", launchedBefore, declaredIDs, mirror);
    const Value& record = *parsed;

    const auto bundle = orlen::json::stringMember(record, "bundle_id");
    if (bundle && ownBundleID && *bundle != *ownBundleID)
        return {{}, {}, "record written by " + *bundle + ", another identity: first run for this one"};
    const auto team = orlen::json::stringMember(record, "team_id");
    if (team && !team->empty() && ownTeamID && *team != *ownTeamID)
        return {{}, {}, "record written under team " + *team + ", another identity: first run for this one"};

    if (auto held = record.find(heldOnceKey); held != record.end()) {
        auto ids = heldOnceList(*held);
        if (!ids) return fallback("held_once malformed", launchedBefore, declaredIDs, mirror);
        return {*ids, *ids, "held once: " + joined(*ids)};
    }
    if (auto permissions = record.find("permissions"); permissions != record.end())
        if (auto ids = readTrue(*permissions))
            return {*ids, *ids, "record from before held_once: last readings " + joined(*ids)};
    return fallback("record in another writer's format", launchedBefore, declaredIDs, mirror);
}

std::set<std::string> QXSurvivalCore::mergeHeldOnce(const std::set<std::string>& stored,
                                                    const std::set<std::string>& readsOnNow,
                                                    const std::set<std::string>& confirmedLost) {
    std::set<std::string> out = stored;
    out.insert(readsOnNow.begin(), readsOnNow.end());
    for (const auto& id : confirmedLost) out.erase(id);
    return out;
}

double QXSurvivalCore::settleWindow(std::optional<double> sinceLogin, double uptime, double update, double login,
                                    double loginWindow) {
    const double since = std::min(sinceLogin.value_or(0), uptime);
    return since < loginWindow ? std::max(update, login) : update;
}

std::string QXSurvivalCore::trimmed(std::string_view existing, std::string_view line, std::size_t keep) {
    const auto split = pieces(existing, '\n');
    std::deque<std::string_view> lines(split.begin(), split.end());
    lines.push_back(line);
    while (lines.size() > keep) lines.pop_front();
    std::string out;
    for (std::string_view l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

std::optional<std::set<std::string>> QXSurvivalCore::heldOnceList(const Value& held) {
    if (!held.is_array()) return std::nullopt;
    std::set<std::string> ids;
    for (const Value& v : held) {
        if (!v.is_string()) return std::nullopt;
        ids.insert(v.get<std::string>());
    }
    return ids;
}

std::optional<std::set<std::string>> QXSurvivalCore::readTrue(const Value& permissions) {
    if (!permissions.is_array()) return std::nullopt;
    std::set<std::string> ids;
    for (const Value& entry : permissions) {
        if (!entry.is_object()) return std::nullopt;
        auto id = orlen::json::stringMember(entry, "id");
        auto probe = entry.find("capability_probe");
        if (id && probe != entry.end() && probe->is_boolean() && probe->get<bool>()) ids.insert(*id);
    }
    return ids;
}

std::string QXSurvivalCore::joined(const std::set<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) {
        if (!out.empty()) out += ',';
        out += id;
    }
    return out;
}

std::optional<QXSurvivalCore::ForcedWindow> QXSurvivalCore::parseForcedWindow(const std::optional<std::string>& data) {
    if (!data || data->size() > maxHookFileBytes) return std::nullopt;
    const auto parsed = orlen::json::parse(*data);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto window = orlen::json::stringMember(*parsed, "window");
    if (!window || (*window != "a" && *window != "b" && *window != "c" && *window != "d")) return std::nullopt;
    const auto ids = parsed->find("ids");
    if (ids == parsed->end() || !ids->is_array() || ids->empty()) return std::nullopt;
    ForcedWindow out{*window, {}, std::nullopt};
    for (const Value& id : *ids) {
        if (!id.is_string()) return std::nullopt;
        out.ids.insert(id.get<std::string>());
    }
    if (const auto until = parsed->find("until"); until != parsed->end() && until->is_number())
        out.until = until->get<double>();
    return out;
}

bool QXSurvivalCore::isInside(std::string_view path, std::string_view prefix) {
    if (prefix.empty()) return false;
    std::string folder(prefix);
    if (folder.back() != '/') folder += '/';
    return begins(path, folder);
}

bool QXSurvivalCore::forcedReading(bool real, std::string_view id, bool isFreshCopy, int pid,
                                   std::optional<int> claimedPID, double now, const std::optional<ForcedWindow>& marker,
                                   bool testMachine, std::string_view markerPath, std::string_view installPrefix) {
    if (!real || !marker || !testMachine) return real;
    if (!marker->ids.contains(std::string(id))) return real;
    if (isInside(markerPath, installPrefix)) return real;
    if (marker->until && !(now < *marker->until)) return real;
    if (marker->window == "a" || marker->window == "b") {
        if (isFreshCopy) return real;
        return claimedPID && *claimedPID != pid;
    }
    if (marker->window == "c" || marker->window == "d") return false;
    return real;
}

bool QXSurvivalCore::actHookAllowed(bool testMachine, std::string_view targetBundleID,
                                    const std::optional<std::string>& nonce, std::string_view requestPath,
                                    std::string_view installPrefix, std::optional<double> expires, double now,
                                    const std::set<std::string>& fixtures) {
    if (!expires || !(now < *expires) || !(*expires - now <= actRequestLifetime)) return false;
    if (!testMachine) return false;
    if (!fixtures.contains(std::string(targetBundleID))) return false;
    if (!nonce || nonce->empty()) return false;
    return !isInside(requestPath, installPrefix);
}

std::optional<std::vector<int>> QXSurvivalCore::livePIDs() {
    auto ids = orlen::ProcessTable::ids();
    if (!ids) return std::nullopt;
    std::erase_if(*ids, [](int pid) { return pid <= 0; });
    return ids;
}

std::optional<std::string> QXSurvivalCore::livePath(int pid) {
    auto program = orlen::ProcessTable::program(pid);
    if (!program || program->unlinked || program->path.empty()) return std::nullopt;
    return program->path;
}

}  // namespace qx
