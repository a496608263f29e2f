#pragma once
// A walk through a folder tree that never follows a link: each folder's
// entries in the order the folder gives them, a folder before its contents.
// The type of an entry comes from the folder listing itself; the entry's
// status (one lstat) is read only when the visitor asks for it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/FileStatus.hpp"

namespace orlen {

class DirectoryWalk {
public:
    // What one lstat of an entry tells.
    struct EntryStatus {
        FileStatus::Type type = FileStatus::Type::other;
        std::uint64_t size = 0;
        // The content modification time, seconds since 1970 with fraction.
        double modified = 0;
    };

    class Entry {
    public:
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        // The root joined with the names below it, as bytes.
        const std::string& path() const { return path_; }
        std::string_view name() const { return name_; }
        // Whether the entry is a folder (not a link to one). Known from the
        // listing; a file system that does not say costs the lstat here.
        bool isFolder() const;
        // The entry's own status (a link is not followed), read at most once;
        // nullopt when it cannot be read.
        const std::optional<EntryStatus>& status() const;
        // Up to `count` first bytes of a regular file, opened without following
        // a link and without waiting on a FIFO or device; nullopt when it
        // cannot be opened or read.
        std::optional<std::string> readHead(std::size_t count) const;

    private:
        friend class DirectoryWalk;
        Entry(int folder, std::string path, std::size_t nameOffset, unsigned char listedType);
        int folder_;
        std::string path_;
        std::string_view name_;
        unsigned char listedType_;
        mutable bool statusRead_ = false;
        mutable std::optional<EntryStatus> status_;
    };

    enum class Step {
        carryOn,      // enter the entry when it is a folder
        doNotEnter,   // leave the folder's contents out
    };

    // Visits everything below `root` (the root itself is not visited). A
    // folder that cannot be opened or read is passed over. False when the
    // root cannot be opened as a folder.
    static bool walk(const std::filesystem::path& root, const std::function<Step(const Entry&)>& visit);

private:
    static void walkFolder(int folder, const std::string& prefix, const std::function<Step(const Entry&)>& visit);
};

}  // namespace orlen
