#pragma once
// The chosen Dropbox folders of each owner (an account's "dbx-" id, or
// "rclone"), in the user's order. Folders are compared as exact texts.
//
// An owner seen for the first time starts with the legacy list (the one shared
// list of earlier versions) when no other owner of its kind has a list yet,
// else with `fresh`: the legacy list goes to the first account ever seen and
// to rclone, and every later account starts afresh.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

using FolderList = std::vector<std::string>;

struct DropboxFolderLists {
    std::map<std::string, FolderList> byOwner;

    // The owner's list, made first when missing.
    const FolderList& list(const std::string& owner, const std::optional<FolderList>& legacy, const FolderList& fresh);
    // Replaces the owner's list.
    void set(FolderList folders, const std::string& owner);
    // Appends the folders the owner's list (made first when missing) lacks, in
    // their order, each once.
    void merge(const FolderList& folders, const std::string& owner, const std::optional<FolderList>& legacy,
               const FolderList& fresh);

    bool operator==(const DropboxFolderLists&) const = default;
};

}  // namespace orlen
