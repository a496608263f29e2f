// The listing step of the Dropbox index: a folder listed through the API
// client, its entries folded into rows, and a row's display title. None of it
// touches an index; it runs on listing threads.
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "Core/Ascii.hpp"
#include "DropboxCore/DropboxIndex.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"

namespace orlen {

namespace {

// The full Unicode lower case; ASCII text without asking ICU.
std::string lowerKey(std::string_view text) {
    return unicode::isASCII(text) ? Ascii::lower(text) : unicode::lower(text);
}

std::string_view withoutLeadingSlash(std::string_view path) {
    if (path.starts_with('/')) path.remove_prefix(1);
    return path;
}

// Every page of a listing: the entries in arrival order, the last cursor and
// the number of pages.
DropboxIndex::Listing gathered(const DropboxAPI& api, DropboxAPI::Page first,
                               std::vector<DropboxAPI::Entry>& entries) {
    DropboxIndex::Listing listing;
    listing.pages = 1;
    entries = std::move(first.entries);
    std::string cursor = std::move(first.cursor);
    bool more = first.hasMore;
    while (more) {
        DropboxAPI::Page next = api.listFolderContinue(cursor);
        ++listing.pages;
        entries.insert(entries.end(), std::make_move_iterator(next.entries.begin()),
                       std::make_move_iterator(next.entries.end()));
        cursor = std::move(next.cursor);
        more = next.hasMore;
    }
    listing.cursor = std::move(cursor);
    return listing;
}

// Rows by key for one merge: open addressing over the row numbers, at most
// half full, since a merge never holds more keys than its base and entries.
// Keys live in the caller's vector; nothing is ever removed, as a removed row
// stays in place, empty.
class KeyTable {
public:
    explicit KeyTable(std::size_t most) {
        std::size_t size = 16;
        while (size < most * 2) size *= 2;
        slots_.assign(size, empty);
        mask_ = size - 1;
    }

    std::optional<std::size_t> find(std::string_view key, const std::vector<std::string_view>& keys) const {
        for (std::size_t at = std::hash<std::string_view>{}(key) & mask_;; at = (at + 1) & mask_) {
            if (slots_[at] == empty) return std::nullopt;
            if (keys[slots_[at]] == key) return slots_[at];
        }
    }

    // `key` must not be in the table yet.
    void insert(std::string_view key, std::size_t row) {
        std::size_t at = std::hash<std::string_view>{}(key) & mask_;
        while (slots_[at] != empty) at = (at + 1) & mask_;
        slots_[at] = row;
    }

private:
    static constexpr std::size_t empty = static_cast<std::size_t>(-1);
    std::vector<std::size_t> slots_;
    std::size_t mask_ = 0;
};

}  // namespace

DropboxIndex::Listing DropboxIndex::list(const DropboxAPI& api, const std::string& folder,
                                         const std::optional<Resume>& resume, const Classify& classify) {
    std::vector<DropboxAPI::Entry> entries;
    if (resume) {
        try {
            Listing listing = gathered(api, api.listFolderContinue(resume->cursor), entries);
            listing.rows = merge(resume->rows, entries, classify);
            listing.from = resume->cursor;
            return listing;
        } catch (const DropboxAPI::Err& failure) {
            if (failure.kind() != DropboxAPI::Err::Kind::reset) throw;
        }
    }
    Listing listing = gathered(api, api.listFolder("/" + folder, true), entries);
    listing.rows = merge({}, entries, classify);
    return listing;
}

std::vector<DropboxIndex::Row> DropboxIndex::merge(std::vector<Row> base, const std::vector<DropboxAPI::Entry>& entries,
                                                   const Classify& classify) {
    // The rows in arrival order (a removed one is left empty), each with its
    // key and the step that last put it. Entry keys point into the entries;
    // base keys into `baseKeys`, which is never resized after it is filled.
    const std::size_t most = base.size() + entries.size();
    std::vector<std::optional<Row>> rows;
    std::vector<std::string_view> keys;
    std::vector<std::size_t> putAt;
    rows.reserve(most);
    keys.reserve(most);
    putAt.reserve(most);
    std::vector<std::string> baseKeys;
    baseKeys.reserve(base.size());
    KeyTable byKey(most);
    // A deleted folder is noted with its step rather than swept at once: a
    // row under it is gone when it was last put before that step. A large
    // delta of deletions then costs one look per row, not a scan per folder.
    std::unordered_map<std::string_view, std::size_t> deletedFolders;
    auto goneWithFolder = [&](std::size_t row) {
        if (deletedFolders.empty()) return false;
        const std::string_view key = keys[row];
        for (auto slash = key.find('/'); slash != std::string_view::npos; slash = key.find('/', slash + 1)) {
            if (auto it = deletedFolders.find(key.substr(0, slash)); it != deletedFolders.end() && it->second > putAt[row])
                return true;
        }
        return false;
    };
    // The live row under `key`, or none; a row its folder's deletion took is
    // no longer live.
    auto live = [&](std::string_view key) -> std::optional<std::size_t> {
        auto row = byKey.find(key, keys);
        if (!row || !rows[*row] || goneWithFolder(*row)) return std::nullopt;
        return row;
    };
    std::size_t step = 0;
    auto put = [&](std::string_view key, Row row) {
        ++step;
        if (auto at = byKey.find(key, keys)) {
            rows[*at] = std::move(row);
            putAt[*at] = step;
            return;
        }
        byKey.insert(key, rows.size());
        rows.emplace_back(std::move(row));
        keys.push_back(key);
        putAt.push_back(step);
    };
    for (auto& row : base) {
        baseKeys.push_back(lowerKey(row.id));
        put(baseKeys.back(), std::move(row));
    }
    for (const auto& entry : entries) {
        std::string_view key = withoutLeadingSlash(entry.pathLower);
        switch (entry.tag) {
            case DropboxAPI::Entry::Tag::file:
                if (auto kind = classify(entry.pathDisplay)) {
                    put(key, Row{std::string(withoutLeadingSlash(entry.pathDisplay)), title(entry.pathDisplay),
                                 std::move(*kind), entry.size});
                } else if (auto row = live(key)) {
                    rows[*row].reset();
                }
                break;
            case DropboxAPI::Entry::Tag::folder: break;
            case DropboxAPI::Entry::Tag::deleted:
                ++step;
                // A deleted key that is a live row removes that row alone;
                // otherwise it was a folder, and everything under it goes.
                if (auto row = live(key)) rows[*row].reset();
                else deletedFolders.insert_or_assign(key, step);
                break;
        }
    }
    if (!deletedFolders.empty()) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] && goneWithFolder(i)) rows[i].reset();
    }

    // Plain code-point order of the NFC forms: UTF-8 bytes compare in
    // code-point order, and ASCII is its own NFC form.
    struct SortKey {
        std::string_view title;
        std::string_view id;
        std::size_t row;
    };
    std::vector<std::string> composed;  // NFC forms of text beyond ASCII
    std::size_t beyondASCII = 0;
    for (const auto& row : rows)
        if (row) beyondASCII += !unicode::isASCII(row->title) + !unicode::isASCII(row->id);
    composed.reserve(beyondASCII);
    auto sortText = [&](const std::string& text) -> std::string_view {
        if (unicode::isASCII(text)) return text;
        composed.push_back(unicode::nfc(text));
        return composed.back();
    };
    std::vector<SortKey> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]) order.push_back({sortText(rows[i]->title), sortText(rows[i]->id), i});
    std::sort(order.begin(), order.end(), [](const SortKey& a, const SortKey& b) {
        if (int compared = a.title.compare(b.title); compared != 0) return compared < 0;
        return a.id < b.id;
    });
    std::vector<Row> out;
    out.reserve(order.size());
    for (const auto& key : order) out.push_back(std::move(*rows[key.row]));
    return out;
}

std::string DropboxIndex::title(std::string_view path) {
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    if (auto dot = path.rfind('.'); dot != std::string_view::npos) path = path.substr(0, dot);
    // "." and "_" become spaces, so they are trimmed as spaces are.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '.' || c == '_'; };
    while (!path.empty() && blank(path.front())) path.remove_prefix(1);
    while (!path.empty() && blank(path.back())) path.remove_suffix(1);
    std::string out(path);
    for (char& c : out)
        if (c == '.' || c == '_') c = ' ';
    return out;
}

}  // namespace orlen
