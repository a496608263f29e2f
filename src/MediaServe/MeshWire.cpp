#include "MediaServe/MeshWire.hpp"

#include <algorithm>

#include "Core/Ascii.hpp"
#include "Core/Json.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"
#include "MediaLibrary/MediaKind.hpp"

namespace orlen {

std::string MeshWire::itemId(std::string_view path) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : path) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    do {
        out += digits[hash % 36];
        hash /= 36;
    } while (hash != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

std::string_view MeshWire::contentType(std::string_view path) {
    std::string ext = Ascii::lower(PathText::extension(PathText::lastComponent(path)));
    if (ext == "mp3") return "audio/mpeg";
    if (ext == "m4a" || ext == "m4b" || ext == "aac") return "audio/mp4";
    if (ext == "flac") return "audio/flac";
    if (ext == "wav") return "audio/wav";
    if (ext == "aif" || ext == "aiff") return "audio/aiff";
    if (ext == "ogg" || ext == "oga") return "audio/ogg";
    if (ext == "opus") return "audio/opus";
    if (ext == "mp4" || ext == "m4v") return "video/mp4";
    if (ext == "mkv") return "video/x-matroska";
    if (ext == "mov") return "video/quicktime";
    return "application/octet-stream";
}

namespace {

// Code-point order of UTF-8 equals its byte order, so NFC forms compare as bytes.
struct Keyed {
    const MeshEntry* entry;
    std::string group;
    std::string title;
};

}  // namespace

void MeshWire::sort(std::vector<MeshEntry>& entries) {
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (const auto& e : entries) {
        keyed.push_back({&e, unicode::nfc(e.series ? *e.series : e.title), unicode::nfc(e.title)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.group != b.group) return a.group < b.group;
        std::int64_t sa = a.entry->season.value_or(-1), sb = b.entry->season.value_or(-1);
        if (sa != sb) return sa < sb;
        std::int64_t ea = a.entry->episode.value_or(-1), eb = b.entry->episode.value_or(-1);
        if (ea != eb) return ea < eb;
        return a.title < b.title;
    });
    std::vector<MeshEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& k : keyed) sorted.push_back(*k.entry);
    entries = std::move(sorted);
}

std::string MeshWire::encode(const std::vector<MeshEntry>& entries) {
    json::Value array = json::Value::array();
    auto text = [](const std::string& s) { return unicode::withReplacements(s); };
    for (const auto& e : entries) {
        json::Value o = json::Value::object();
        o["id"] = text(e.id);
        o["title"] = text(e.title);
        o["kind"] = text(e.kind);
        o["size"] = e.size;
        if (e.artwork) o["artwork"] = text(*e.artwork);
        if (e.series) o["series"] = text(*e.series);
        if (e.season) o["season"] = *e.season;
        if (e.episode) o["episode"] = *e.episode;
        if (e.episodeTitle) o["episodeTitle"] = text(*e.episodeTitle);
        array.push_back(std::move(o));
    }
    return json::write(array);
}

std::optional<std::vector<MeshEntry>> MeshWire::decode(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc || !doc->is_array()) return std::nullopt;
    std::vector<MeshEntry> out;
    for (const auto& o : *doc) {
        if (!o.is_object()) return std::nullopt;
        MeshEntry e;
        auto id = json::stringMember(o, "id");
        auto title = json::stringMember(o, "title");
        auto kind = json::stringMember(o, "kind");
        auto size = json::strictInt(o, "size");
        if (!id || !title || !kind || !size) return std::nullopt;
        e.id = *id;
        e.title = *title;
        e.kind = *kind;
        e.size = *size;
        auto optionalText = [&](const char* key, std::optional<std::string>& field) {
            auto it = o.find(key);
            if (it == o.end() || it->is_null()) return true;
            if (!it->is_string()) return false;
            field = it->get<std::string>();
            return true;
        };
        auto optionalInt = [&](const char* key, std::optional<std::int64_t>& field) {
            auto it = o.find(key);
            if (it == o.end() || it->is_null()) return true;
            field = json::strictInt(*it);
            return field.has_value();
        };
        if (!optionalText("artwork", e.artwork) || !optionalText("series", e.series) ||
            !optionalText("episodeTitle", e.episodeTitle) || !optionalInt("season", e.season) ||
            !optionalInt("episode", e.episode))
            return std::nullopt;
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace orlen
