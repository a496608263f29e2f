/*
 * Keeps `folders_` in step with the current owner's entry in `lists_`. Each move goes through
 * `apply`, which changes state silently; the public methods call `tell` afterwards, so the handler
 * sees the finished change.
 */
#include "DropboxCore/DropboxFolderSelection.hpp"

#include <stdexcept>

#include "DropboxCore/DropboxCredentials.hpp"

namespace orlen {

DropboxFolderSelection::DropboxFolderSelection(DropboxFolderLists lists, std::optional<FolderList> legacy,
                                               FolderList fresh, std::optional<std::string> viewer, Changed changed)
    : lists_(std::move(lists)), legacy_(std::move(legacy)), fresh_(std::move(fresh)), changed_(std::move(changed)) {
    if (!changed_) throw std::invalid_argument("a folder selection needs its change handler");
    // `apply` and not `load`, so that the handler does not run during construction.
    apply(viewer);
}

void DropboxFolderSelection::tell() const { changed_(); }

void DropboxFolderSelection::apply(const std::optional<std::string>& viewer) {
    owner_ = viewer;
    std::optional<FolderList> edit = std::move(unclaimedEdit_);
    // Moving from an optional leaves it engaged; without the reset the same edit would be merged
    // again on the next move.
    unclaimedEdit_.reset();
    if (!viewer) {
        folders_.clear();
        return;
    }
    if (edit && *viewer != DropboxOwner::rclone) lists_.merge(*edit, *viewer, legacy_, fresh_);
    folders_ = lists_.list(*viewer, legacy_, fresh_);
}

void DropboxFolderSelection::load(const std::optional<std::string>& viewer) {
    apply(viewer);
    tell();
}

std::optional<FolderList> DropboxFolderSelection::passStart(const std::optional<std::string>& viewer) {
    if (!viewer) return folders_;
    if (owner_ != viewer) {
        apply(viewer);
        tell();
    }
    if (folders_.empty()) return std::nullopt;
    return folders_;
}

const FolderList& DropboxFolderSelection::confirmed(const std::string& owner) {
    if (owner_ != owner) {
        apply(owner);
        tell();
    }
    // The reference follows `folders_`, so a later edit or move changes what it shows.
    return folders_;
}

void DropboxFolderSelection::edit(FolderList folders) {
    folders_ = std::move(folders);
    // Without an owner a second edit replaces the first one.
    if (owner_)
        lists_.set(folders_, *owner_);
    else
        unclaimedEdit_ = folders_;
    tell();
}

}  // namespace orlen
