#pragma once
// What the household library server publishes: the entry of the "/library"
// listing and its JSON form, the item id that names an item in every route,
// and the content type of a served file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct MeshEntry {
    std::string id{};
    std::string title{};
    std::string kind{};  // "video" or "audio"
    std::int64_t size = 0;
    std::optional<std::string> artwork{};  // "/art/" + id on this server
    std::optional<std::string> series{};
    std::optional<std::int64_t> season{};
    std::optional<std::int64_t> episode{};
    std::optional<std::string> episodeTitle{};

    bool operator==(const MeshEntry&) const = default;
};

struct MeshWire {
    // 64-bit FNV-1a of the path's UTF-8 bytes in lower-case base 36, no
    // leading zeros ("" gives "33niihzj4ux45").
    static std::string itemId(std::string_view path);
    // By the lower-cased extension of the path's last component.
    static std::string_view contentType(std::string_view path);
    // The listing order: group key (series, else title), season, episode
    // (missing counts -1), then title; texts by code point after NFC.
    static void sort(std::vector<MeshEntry>& entries);
    // A compact JSON array in the given order, absent fields left out. Text
    // that is not UTF-8 is written with U+FFFD in place of its bad bytes.
    static std::string encode(const std::vector<MeshEntry>& entries);
    // A listing as a peer reads it: `id`, `title`, `kind` and `size` required
    // (size and the numbers integers strictly), the rest optional or null,
    // unknown keys ignored. None when any element fails.
    static std::optional<std::vector<MeshEntry>> decode(std::string_view json);
};

}  // namespace orlen
