#include "QXUSwapHelper/StagingCheck.hpp"

#include <algorithm>

#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/SwapPaths.hpp"

namespace qx {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool contains(const std::vector<FileID>& ids, const FileID& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool isTeamID(const std::string& team) {
    return team.size() == 10 &&
           std::all_of(team.begin(), team.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

}  // namespace

std::vector<FileID> ancestorIDs(const std::string& path, bool includeSelf) {
    std::vector<FileID> out;
    std::string at = includeSelf ? path : SwapPaths::parentOf(path);
    for (;;) {
        if (auto id = fileID(at, false)) out.push_back(*id);
        if (at == "/" || at.empty()) break;
        at = SwapPaths::parentOf(at);
    }
    return out;
}

std::optional<std::string> stagingRefusal(const std::string& container, const std::vector<std::string>& installation,
                                          const std::vector<std::string>& bundles) {
    const std::string head = "the staging container " + container;
    auto st = orlen::FileStatus::ofEntry(container);
    if (!st || !st->isFolder()) return head + " is not a folder";
    if (st->owner != orlen::Process::effectiveUserID()) return head + " is not this account's";
    const std::string name = container.substr(container.rfind('/') == std::string::npos ? 0 : container.rfind('/') + 1);
    if (!startsWith(name, "QXUpdate-")) return head + " is not an updater staging folder (QXUpdate-...)";
    const FileID own{static_cast<std::int64_t>(st->device), st->inode};
    const std::string folded = SwapPaths::foldedForm(container);
    for (const auto& place : installation) {
        const std::string placeFolded = SwapPaths::foldedForm(place);
        if (placeFolded == folded || startsWith(placeFolded, folded + "/") || contains(ancestorIDs(place, true), own))
            return head + " is or holds the installation (" + place + ")";
    }
    for (const auto& bundle : bundles) {
        if (startsWith(folded, SwapPaths::foldedForm(bundle) + "/")) return head + " is inside the bundle " + bundle;
        auto id = fileID(bundle, false);
        if (id && contains(ancestorIDs(container, false), *id)) return head + " is inside the bundle " + bundle;
    }
    return std::nullopt;
}

std::optional<std::string> signatureRefusal(const Seal& seal, const std::string& path,
                                            const std::optional<std::string>& team) {
    if (!orlen::DirectoryHandle::open(path)) return path + " has no readable code signature";
    const bool withTeam = team && !team->empty();
    if (withTeam && !isTeamID(*team)) return "the team id " + *team + " is not ten capital letters and digits";
    int status = seal.verify(path, withTeam ? team : std::nullopt);
    if (status == Seal::kValid) return std::nullopt;
    return "the code signature of " + path + " does not verify" + (withTeam ? " as team " + *team : std::string()) +
           " (OSStatus " + std::to_string(status) + ")";
}

std::optional<std::string> copySignatureRefusal(const Seal& seal, const std::string& path,
                                                const std::optional<std::string>& team, Report& report) {
    if (!team || team->empty()) report.say("no --team given: the copied bundle's signature is checked for validity only");
    return signatureRefusal(seal, path, team);
}

}  // namespace qx
