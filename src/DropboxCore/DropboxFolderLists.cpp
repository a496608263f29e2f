/*
 * Finds, seeds and edits the folder lists kept per owner, treating rclone and the accounts as two
 * kinds that can each take over the legacy list.
 */
#include "DropboxCore/DropboxFolderLists.hpp"

#include <algorithm>

#include "DropboxCore/DropboxCredentials.hpp"

namespace orlen {

namespace {

bool isRclone(const std::string& owner) { return owner == DropboxOwner::rclone; }

}  // namespace

const FolderList& DropboxFolderLists::list(const std::string& owner, const std::optional<FolderList>& legacy,
                                           const FolderList& fresh) {
    if (auto it = byOwner.find(owner); it != byOwner.end()) return it->second;
    // Judged before the new entry goes in, since that entry would count as one of its own kind.
    bool kindSeen = std::any_of(byOwner.begin(), byOwner.end(),
                                [&](const auto& other) { return isRclone(other.first) == isRclone(owner); });
    FolderList made = !kindSeen && legacy ? *legacy : fresh;
    return byOwner.emplace(owner, std::move(made)).first->second;
}

void DropboxFolderLists::set(FolderList folders, const std::string& owner) { byOwner[owner] = std::move(folders); }

void DropboxFolderLists::merge(const FolderList& folders, const std::string& owner,
                               const std::optional<FolderList>& legacy, const FolderList& fresh) {
    // A copy to append to: ["/a"] merged with ["/b", "/a", "/b"] becomes ["/a", "/b"].
    FolderList merged = list(owner, legacy, fresh);
    for (const auto& folder : folders)
        if (std::find(merged.begin(), merged.end(), folder) == merged.end()) merged.push_back(folder);
    byOwner[owner] = std::move(merged);
}

}  // namespace orlen
