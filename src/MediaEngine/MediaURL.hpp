#pragma once
// What the engine is asked to play: a local file, handed to libmpv as its path
// bytes unchanged, or any other URL, handed over as its absolute text.
#include <filesystem>
#include <string>

namespace orlen {

struct MediaURL {
    static MediaURL file(const std::filesystem::path& path) { return {true, path.native()}; }
    static MediaURL remote(std::string absolute) { return {false, std::move(absolute)}; }

    bool isFile = true;
    // The path of a file, the absolute text of anything else.
    std::string text;

    // What libmpv is given to open.
    const std::string& loadText() const { return text; }
    // The last component of the path (of a remote URL: of its path part,
    // without query or fragment).
    std::string lastPathComponent() const;
    bool operator==(const MediaURL&) const = default;
};

}  // namespace orlen
