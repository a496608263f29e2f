#pragma once
// A private, checked copy of a program, to be run from a folder of its own:
// the folder is made with mkdtemp, the copy exclusively and never through a
// link, mode 0755, synced, and it counts only when it reads back as a regular
// file of this account with that mode and the source's size and SHA-256.
#include <expected>
#include <filesystem>
#include <string>

namespace orlen {

struct ProgramCopy {
    std::string program;  // the copy
    std::string folder;   // its private folder

    enum class Step { source, folder, copy, readBack };
    struct Failure {
        Step step;
        int error = 0;  // the errno, when one was given
    };
    // Copies the executable regular file `source` as `name` into a new folder
    // made from `folderTemplate` (ending "XXXXXX"). A failed copy or read-back
    // removes the folder again.
    static std::expected<ProgramCopy, Failure> make(const std::filesystem::path& source,
                                                    const std::string& folderTemplate, const std::string& name);
    // Removes the folder and what it holds; failures are ignored.
    static void removeFolder(const std::string& folder);
};

}  // namespace orlen
