#pragma once
// Whose folder list is current and what it holds: the list on the settings
// screen and the folders a listing pass reads. It takes the user's edits and
// moves to another owner when the owner becomes known or changes; an edit made
// while no owner is known is kept and joins the next account's list (rclone
// drops it). Lists are never removed, so returning to an account brings its
// list back.
//
// Used on the main thread only. `changed` runs after every change a caller can
// see, never during construction; it is required.
#include <functional>
#include <optional>
#include <string>

#include "DropboxCore/DropboxFolderLists.hpp"

namespace orlen {

class DropboxFolderSelection {
public:
    using Changed = std::function<void()>;

    DropboxFolderSelection(DropboxFolderLists lists, std::optional<FolderList> legacy, FolderList fresh,
                           std::optional<std::string> viewer, Changed changed);
    DropboxFolderSelection(const DropboxFolderSelection&) = delete;
    DropboxFolderSelection& operator=(const DropboxFolderSelection&) = delete;

    // Moves to `viewer` and tells.
    void load(const std::optional<std::string>& viewer);
    // The folders a listing pass for `viewer` reads: with a viewer, its list
    // (none when empty), moving to it first; without one, the current folders.
    std::optional<FolderList> passStart(const std::optional<std::string>& viewer);
    // The folders of an owner the scanner has just confirmed, moving to it.
    const FolderList& confirmed(const std::string& owner);
    // The user's new list: the current owner's, or the unclaimed edit.
    void edit(FolderList folders);

    const DropboxFolderLists& lists() const { return lists_; }
    const std::optional<std::string>& owner() const { return owner_; }
    const FolderList& folders() const { return folders_; }
    const std::optional<FolderList>& legacy() const { return legacy_; }
    const FolderList& fresh() const { return fresh_; }
    const std::optional<FolderList>& unclaimedEdit() const { return unclaimedEdit_; }

private:
    void apply(const std::optional<std::string>& viewer);
    void tell() const;

    DropboxFolderLists lists_;
    std::optional<std::string> owner_;
    FolderList folders_;
    const std::optional<FolderList> legacy_;
    const FolderList fresh_;
    std::optional<FolderList> unclaimedEdit_;
    const Changed changed_;
};

}  // namespace orlen
