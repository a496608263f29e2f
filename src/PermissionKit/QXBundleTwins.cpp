/*
 * Collects the names this installation goes by and returns those that differ from a given one.
 * names() joins the list read by listedNames() with the cached one from all(), and differing()
 * removes the given name and repeats, ignoring case. scan() finds nothing here, so the names come
 * from this prefix alone.
 */
#include "PermissionKit/QXBundleTwins.hpp"

#include <set>

#include "I18n/CaseMapping.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/AtomicFile.hpp"

namespace qx {

namespace fs = std::filesystem;

QXBundleTwins::QXBundleTwins(fs::path runningPrefix, std::string appID)
    : prefix_(std::move(runningPrefix)), appID_(std::move(appID)) {}

// Sources that are missing are skipped. The order matters: of names that differ only in case, the
// first spelling is kept, so the desktop entry's wins over the program's and the folder's.
std::vector<std::string> QXBundleTwins::listedNames(const fs::path& prefix, const std::string& appID) {
    std::vector<std::string> candidates;
    if (auto entry = orlen::AtomicFile::read(prefix / "share" / "applications" / (appID + ".desktop")))
        if (auto name = orlen::AppIdentity::nameInEntry(*entry)) candidates.push_back(*name);
    std::error_code ec;
    const auto program = prefix / "bin" / "orlen-player";
    if (fs::is_regular_file(program, ec)) candidates.push_back(program.filename().string());
    // "/opt/Orlen Player/" names the same folder as "/opt/Orlen Player".
    const auto folder = prefix.lexically_normal();
    candidates.push_back((folder.has_filename() ? folder : folder.parent_path()).filename().string());

    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const auto& c : candidates)
        if (!c.empty() && seen.insert(orlen::unicode::lower(c)).second) names.push_back(c);
    return names;
}

std::vector<std::string> QXBundleTwins::scan(const std::optional<std::string>&, const fs::path&) { return {}; }

// The scan runs once, even with several threads asking; later calls return the same list.
const std::vector<std::string>& QXBundleTwins::all() const {
    std::call_once(once_, [this] { all_ = scan(appID_, prefix_); });
    return all_;
}

// For own "Orlen Player", "orlen-player" and the name "ORLEN PLAYER", only "orlen-player" is left.
std::vector<std::string> QXBundleTwins::differing(const std::vector<std::string>& own,
                                                  const std::vector<std::string>& twins, const std::string& name) {
    const auto given = orlen::unicode::lower(name);
    std::vector<std::string> out;
    std::set<std::string> kept;
    auto walk = [&](const std::vector<std::string>& list) {
        for (const auto& candidate : list) {
            const auto folded = orlen::unicode::lower(candidate);
            if (folded != given && kept.insert(folded).second) out.push_back(candidate);
        }
    };
    walk(own);
    walk(twins);
    return out;
}

std::vector<std::string> QXBundleTwins::names(const std::string& differingFrom) const {
    return differing(listedNames(prefix_, appID_), all(), differingFrom);
}

}  // namespace qx
