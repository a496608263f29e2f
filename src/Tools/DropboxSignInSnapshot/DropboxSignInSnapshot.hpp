#pragma once
// The sign-in window's picture for "--snapshot-dropbox-signin": the window
// opened on an authorize page, and the page it shows written as
// "dropbox-signin.png".
#include <filesystem>
#include <string>

namespace orlen {

struct DropboxSignInSnapshot {
    static constexpr const char* fileName = "dropbox-signin.png";
    static constexpr double pageLimit = 30;

    // Opens the window on `page` with a web session of its own (thrown away
    // afterwards), waits for the page to load and writes its picture into
    // `folder`, printing the file's path. 0 when written; 1 when the page did
    // not load or the window closed first (the page sent its answer at once).
    static int write(const std::filesystem::path& folder, const std::string& page);
};

}  // namespace orlen
