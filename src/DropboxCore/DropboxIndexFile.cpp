// The index file's JSON form. It is written compactly with the optional
// members left out and read strictly: a member that is missing or of another
// type anywhere makes the whole file unreadable. A member named twice counts
// by its last value. Reading goes through simdjson: a file of 100,000 rows is
// about 10 MB, and it is read at start-up.
#include <array>
#include <limits>
#include <stdexcept>

#include "Core/Json.hpp"
#include "DropboxCore/DropboxIndex.hpp"
#include "DropboxCore/DropboxJsonRead.hpp"
#include "I18n/Utf8.hpp"

namespace orlen {

namespace {

using IndexElement = dropboxjson::Element;

// Every string of the file goes through here. simdjson refuses a document that is not valid UTF-8,
// so one bad name written out would make the whole file unreadable at the next start; throwing
// stops the encoding before any text is returned.
void appendText(std::string& out, std::string_view text) {
    if (!unicode::isValidUTF8(text)) throw std::invalid_argument("the Dropbox index holds text that is not UTF-8");
    json::appendString(out, text);
}

// The leading comma is right only because "rows" is already written when this is called. A date of
// 978307260 in memory is written as 60, and `indexDate` adds the difference back.
void appendDate(std::string& out, std::string_view name, const std::optional<double>& date) {
    if (!date) return;
    out += ",\"";
    out += name;
    out += "\":";
    json::appendNumber(out, *date - DropboxIndex::fileEpoch);
}

// An optional date: absent is fine, present must be a number.
bool indexDate(const std::optional<IndexElement>& value, std::optional<double>& date) {
    if (!value) return true;
    double number = 0;
    // simdjson also gives an integer as a double, so a date written as 60 without a fraction is
    // read. A null is present but no number, and fails.
    if (value->get(number) != simdjson::SUCCESS) return false;
    date = number + DropboxIndex::fileEpoch;
    return true;
}

std::optional<DropboxIndex::Row> indexRow(IndexElement value) {
    // The order here fixes what each position of `found` means below.
    static constexpr std::array<std::string_view, 4> names = {"id", "title", "kind", "size"};
    std::array<std::optional<IndexElement>, 4> found;
    if (!dropboxjson::members(value, names, found)) return std::nullopt;
    auto id = dropboxjson::text(found[0]);
    auto title = dropboxjson::text(found[1]);
    auto kind = dropboxjson::text(found[2]);
    auto size = dropboxjson::integer(found[3]);
    if (!id || !title || !kind || !size) return std::nullopt;
    // The views point into the parser's memory, which ends with `decode`, so the row takes copies.
    return DropboxIndex::Row{std::string(*id), std::string(*title), std::string(*kind), *size};
}

std::optional<DropboxIndex::Root> indexRoot(IndexElement value) {
    static constexpr std::array<std::string_view, 4> names = {"rows", "cursor", "cursorAt", "listedAt"};
    std::array<std::optional<IndexElement>, 4> found;
    if (!dropboxjson::members(value, names, found)) return std::nullopt;
    simdjson::dom::array rows;
    if (!found[0] || found[0]->get(rows) != simdjson::SUCCESS) return std::nullopt;
    DropboxIndex::Root root;
    // `text` answers none both for an absent value and for one of another type, so presence is
    // tested first: no cursor is fine, a null or a number refuses the root.
    if (found[1]) {
        auto cursor = dropboxjson::text(found[1]);
        if (!cursor) return std::nullopt;
        root.cursor = std::string(*cursor);
    }
    if (!indexDate(found[2], root.cursorAt) || !indexDate(found[3], root.listedAt)) return std::nullopt;
    // simdjson caps the size it reports for very large arrays, so this is only a hint and
    // `push_back` may still grow the vector.
    root.rows.reserve(rows.size());
    for (auto element : rows) {
        auto row = indexRow(element);
        if (!row) return std::nullopt;
        root.rows.push_back(std::move(*row));
    }
    return root;
}

}  // namespace

// Roots come out in the map's key order and rows in their stored order, so equal content gives
// equal text.
std::string DropboxIndex::encode(int fileVersion, std::string_view owner, const std::map<std::string, Root>& roots) {
    // Room for the whole text at once: the members' names and punctuation
    // take under 64 bytes a row.
    std::size_t size = 256 + owner.size();
    // Escaped characters are not counted; the string then grows past the estimate. A row with an
    // id of 20 bytes, a title of 10 and a kind of 5 adds 99.
    for (const auto& [folder, root] : roots) {
        size += 128 + folder.size() + root.cursor.value_or("").size();
        for (const auto& row : root.rows) size += 64 + row.id.size() + row.title.size() + row.kind.size();
    }
    std::string out;
    out.reserve(size);
    out += "{\"version\":" + std::to_string(fileVersion) + ",\"owner\":";
    appendText(out, owner);
    out += ",\"roots\":{";
    bool firstRoot = true;
    for (const auto& [folder, root] : roots) {
        if (!firstRoot) out += ',';
        firstRoot = false;
        appendText(out, folder);
        out += ":{\"rows\":[";
        bool firstRow = true;
        for (const auto& row : root.rows) {
            out += firstRow ? "{\"id\":" : ",{\"id\":";
            firstRow = false;
            appendText(out, row.id);
            out += ",\"title\":";
            appendText(out, row.title);
            out += ",\"kind\":";
            appendText(out, row.kind);
            out += ",\"size\":";
            out += std::to_string(row.size);
            out += '}';
        }
        out += ']';
        // Presence decides, not content: an empty cursor is written as "" and read back as an
        // empty cursor, not as none.
        if (root.cursor) {
            out += ",\"cursor\":";
            appendText(out, *root.cursor);
        }
        appendDate(out, "cursorAt", root.cursorAt);
        appendDate(out, "listedAt", root.listedAt);
        out += '}';
    }
    out += "}}";
    return out;
}

// The elements are valid only while `parser` lives and is not used for another parse, so all that
// is kept is copied into `file` before returning.
std::optional<DropboxIndex::File> DropboxIndex::decode(std::string_view text) {
    simdjson::dom::parser parser;
    IndexElement top;
    if (parser.parse(text.data(), text.size()).get(top) != simdjson::SUCCESS) return std::nullopt;
    static constexpr std::array<std::string_view, 3> names = {"version", "owner", "roots"};
    std::array<std::optional<IndexElement>, 3> found;
    if (!dropboxjson::members(top, names, found)) return std::nullopt;
    auto fileVersion = dropboxjson::integer(found[0]);
    auto owner = dropboxjson::text(found[1]);
    simdjson::dom::object roots;
    if (!fileVersion || !owner || !found[2] || found[2]->get(roots) != simdjson::SUCCESS) return std::nullopt;
    // Checked before the cast, which would otherwise wrap: 4294967299 would turn into 3 and pass
    // for the current version. Any version that fits an int is returned as it stands.
    if (*fileVersion < std::numeric_limits<int>::min() || *fileVersion > std::numeric_limits<int>::max())
        return std::nullopt;
    File file;
    file.version = static_cast<int>(*fileVersion);
    file.owner = std::string(*owner);
    for (auto member : roots) {
        // Each root is read, even one that a later member of the same name replaces, so a
        // malformed earlier duplicate still refuses the file.
        auto root = indexRoot(member.value);
        if (!root) return std::nullopt;
        file.roots.insert_or_assign(std::string(member.key), std::move(*root));
    }
    return file;
}

}  // namespace orlen
