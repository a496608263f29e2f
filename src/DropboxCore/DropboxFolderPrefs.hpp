#pragma once
// The folder lists in the preferences, through the caller's read and write
// functions: the per-owner map, the list of the last saved owner under the
// shared key, and the one-time copy of the shared list as it stood before any
// per-owner list was stored (the legacy list). Values of the wrong type read
// as absent.
#include <functional>
#include <optional>
#include <string>

#include "Core/Json.hpp"
#include "DropboxCore/DropboxFolderLists.hpp"

namespace orlen {

class DropboxFolderSelection;

struct DropboxFolderPrefs {
    // The keys are DropboxCoreSettings::folders, foldersByOwner and foldersBefore154.

    using Get = std::function<std::optional<json::Value>(const std::string& key)>;
    using Put = std::function<void(const json::Value& value, const std::string& key)>;

    DropboxFolderPrefs(Get get, Put put) : get(std::move(get)), put(std::move(put)) {}

    Get get;
    Put put;

    // The stored per-owner lists; empty when none are stored or they do not read.
    DropboxFolderLists lists() const;
    // The legacy list: the stored copy when there is one; otherwise, while no
    // per-owner list is stored, the shared list, copied on this first use.
    std::optional<FolderList> legacy() const;
    void save(const DropboxFolderLists& lists) const;
    // The selection's lists, and its folders under the shared key when it has
    // an owner.
    void save(const DropboxFolderSelection& selection) const;
};

}  // namespace orlen
