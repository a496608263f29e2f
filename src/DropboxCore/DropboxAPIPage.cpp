// Listing answers are read with simdjson rather than through a document tree
// of nlohmann::json: a full page of 2,000 entries took about 10 ms to parse
// into the tree (and 7 ms through its event parser), simdjson reads it in well
// under one. It is as strict: the whole text must be UTF-8 and one JSON value,
// escaped surrogates must pair; only an integer beyond 64 bits, which the tree
// kept as a float, fails the page instead.
#include "DropboxCore/DropboxAPI.hpp"

#include <cmath>

#include "DropboxCore/DropboxJsonRead.hpp"
#include "DropboxCore/InternetDate.hpp"

namespace orlen {

namespace {

using dropboxjson::Element;

std::optional<DropboxAPI::Entry::Tag> pageTag(const std::optional<Element>& value) {
    auto text = dropboxjson::text(value);
    if (!text) return std::nullopt;
    if (*text == "file") return DropboxAPI::Entry::Tag::file;
    if (*text == "folder") return DropboxAPI::Entry::Tag::folder;
    if (*text == "deleted") return DropboxAPI::Entry::Tag::deleted;
    return std::nullopt;
}

// A JSON number as a signed 64-bit integer (fractions cut off); 0 for
// anything else or out of range.
std::int64_t pageSize(const std::optional<Element>& value) {
    if (auto number = dropboxjson::integer(value)) return *number;
    double real = 0;
    if (!value || value->get(real) != simdjson::SUCCESS) return 0;
    real = std::trunc(real);
    if (std::isfinite(real) && real >= -9.2e18 && real <= 9.2e18) return static_cast<std::int64_t>(real);
    return 0;
}

// An entry object; none without a known ".tag", a "path_display" or a
// "path_lower".
std::optional<DropboxAPI::Entry> pageEntry(Element object) {
    static constexpr std::array<std::string_view, 7> names = {".tag", "path_display", "path_lower", "size",
                                                              "id",   "content_hash", "client_modified"};
    std::array<std::optional<Element>, 7> found;
    dropboxjson::members(object, names, found);
    auto kind = pageTag(found[0]);
    auto display = dropboxjson::text(found[1]);
    auto lower = dropboxjson::text(found[2]);
    if (!kind || !display || !lower) return std::nullopt;
    DropboxAPI::Entry entry;
    entry.tag = *kind;
    entry.pathDisplay = *display;
    entry.pathLower = *lower;
    entry.size = pageSize(found[3]);
    entry.id = dropboxjson::text(found[4]).value_or("");
    if (auto hash = dropboxjson::text(found[5])) entry.contentHash = std::string(*hash);
    if (auto modified = dropboxjson::text(found[6])) entry.clientModified = InternetDate::parse(*modified);
    return entry;
}

}  // namespace

DropboxAPI::Page DropboxAPI::page(std::string_view answer) {
    simdjson::dom::parser parser;
    Element top;
    if (parser.parse(answer.data(), answer.size()).get(top) != simdjson::SUCCESS) throw Err::badPayload();
    static constexpr std::array<std::string_view, 3> names = {"entries", "cursor", "has_more"};
    std::array<std::optional<Element>, 3> found;
    if (!dropboxjson::members(top, names, found)) throw Err::badPayload();
    const auto& [entries, cursor, more] = found;
    simdjson::dom::array list;
    auto cursorText = dropboxjson::text(cursor);
    if (!entries || entries->get(list) != simdjson::SUCCESS || !cursorText) throw Err::badPayload();
    for (auto element : list)
        if (!element.is_object()) throw Err::badPayload();
    Page out;
    out.cursor = *cursorText;
    bool hasMore = false;
    if (more && more->get(hasMore) == simdjson::SUCCESS) out.hasMore = hasMore;
    out.entries.reserve(list.size());
    for (auto element : list)
        if (auto entry = pageEntry(element)) out.entries.push_back(std::move(*entry));
    return out;
}

}  // namespace orlen
