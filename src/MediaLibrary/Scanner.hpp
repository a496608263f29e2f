#pragma once
// The walk that lists the media files of one shared folder tree.
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "MediaLibrary/MediaItem.hpp"

namespace orlen {

class Scanner {
public:
    // The media library bundles of other systems, never entered.
    static const std::unordered_set<std::string_view>& appleLibraryExtensions();

    struct Result {
        std::vector<MediaItem> items;
        // Media files left out because their path is not UTF-8.
        std::size_t notUTF8 = 0;
    };

    // Every regular media file below `root`, a folder before its contents, in
    // the order the folders list them. Links are neither followed nor listed,
    // no FIFO or device is opened, hidden files are included; library bundles
    // and ".app" folders are not entered. A name that is not UTF-8 is left out
    // and counted (one log line per scan); an AppleDouble companion ("._"
    // name holding the 00 05 16 07 header) is left out. A missing or
    // unreadable root gives an empty list. Never throws.
    std::vector<MediaItem> scan(const std::filesystem::path& root) const { return scanCounting(root).items; }
    Result scanCounting(const std::filesystem::path& root) const;
};

}  // namespace orlen
