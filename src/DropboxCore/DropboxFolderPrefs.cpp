/*
 * Translates folder lists to and from JSON values and keeps the legacy list apart from the shared
 * key, which `save` overwrites with the current owner's folders. `legacy` therefore has to run
 * before the first per-owner list is saved, or the old shared list is no longer taken.
 */
#include "DropboxCore/DropboxFolderPrefs.hpp"

#include "DropboxCore/DropboxFolderSelection.hpp"
#include "DropboxCore/DropboxCoreSettings.hpp"

namespace orlen {

namespace {

std::optional<FolderList> textList(const json::Value& value) {
    if (!value.is_array()) return std::nullopt;
    FolderList out;
    out.reserve(value.size());
    for (const auto& item : value) {
        // One item that is not text rejects the whole list, so no shortened list passes for the
        // user's choice.
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

json::Value valueOf(const FolderList& folders) { return json::Value(folders); }

json::Value valueOf(const DropboxFolderLists& lists) {
    json::Value out = json::Value::object();
    for (const auto& [owner, folders] : lists.byOwner) out[owner] = valueOf(folders);
    return out;
}

}  // namespace

DropboxFolderLists DropboxFolderPrefs::lists() const {
    DropboxFolderLists out;
    auto stored = get(DropboxCoreSettings::foldersByOwner.key());
    if (!stored || !stored->is_object()) return out;
    for (const auto& [owner, value] : stored->items()) {
        auto folders = textList(value);
        if (!folders) return {};
        out.byOwner.emplace(owner, std::move(*folders));
    }
    return out;
}

std::optional<FolderList> DropboxFolderPrefs::legacy() const {
    // A stored copy decides even when it does not read as a list; only a missing or null one lets
    // the shared key be looked at.
    if (auto kept = get(DropboxCoreSettings::foldersBefore154.key()); kept && !kept->is_null()) return textList(*kept);
    // Once an owner has a list, the shared key may already hold that owner's folders.
    if (!lists().byOwner.empty()) return std::nullopt;
    auto shared = get(DropboxCoreSettings::folders.key());
    if (!shared) return std::nullopt;
    auto folders = textList(*shared);
    if (folders) put(valueOf(*folders), DropboxCoreSettings::foldersBefore154.key());
    return folders;
}

void DropboxFolderPrefs::save(const DropboxFolderLists& lists) const {
    put(valueOf(lists), DropboxCoreSettings::foldersByOwner.key());
}

void DropboxFolderPrefs::save(const DropboxFolderSelection& selection) const {
    save(selection.lists());
    if (selection.owner()) put(valueOf(selection.folders()), DropboxCoreSettings::folders.key());
}

}  // namespace orlen
