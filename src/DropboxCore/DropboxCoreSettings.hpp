#pragma once
// The preferences of the Dropbox client (the settings store it is given).
// Read and written through these handles only; see Core/Setting.hpp.
#include <string>

#include "Core/Setting.hpp"

namespace orlen {

struct DropboxCoreSettings {
    // The API's scheme://host[:port] over the public one (ServiceBase::configured).
    static constexpr Setting<std::string> apiBase{"orlen.dropbox.apiBase", ""};
    // The folders Orlen reads, per account: owner to a list of paths
    // (DropboxFolderPrefs; a value of another form reads as none).
    static constexpr Setting<SettingObject> foldersByOwner{"orlen.dropbox.foldersByOwner"};
    // The one list of folders versions before 1.54 kept, and the copy of it
    // taken once when it was first read.
    static constexpr Setting<SettingList> folders{"orlen.dropbox.folders"};
    static constexpr Setting<SettingList> foldersBefore154{"orlen.dropbox.foldersBefore154"};
};

}  // namespace orlen
