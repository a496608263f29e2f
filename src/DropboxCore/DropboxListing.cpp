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
    // The rows in arrival order (a removed one is left empty) and a map from
    // each live key to its row. Entry keys point into the entries; base keys
    // into `baseKeys`, which is never resized after it is filled.
    std::vector<std::optional<Row>> rows;
    rows.reserve(base.size() + entries.size());
    std::vector<std::string> baseKeys;
    baseKeys.reserve(base.size());
    std::unordered_map<std::string_view, std::size_t> byKey;
    byKey.reserve(base.size() + entries.size());
    auto put = [&](std::string_view key, Row row) {
        auto [it, added] = byKey.try_emplace(key, rows.size());
        if (added) rows.emplace_back(std::move(row));
        else rows[it->second] = std::move(row);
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
                } else if (auto it = byKey.find(key); it != byKey.end()) {
                    rows[it->second].reset();
                    byKey.erase(it);
                }
                break;
            case DropboxAPI::Entry::Tag::folder: break;
            case DropboxAPI::Entry::Tag::deleted:
                if (auto it = byKey.find(key); it != byKey.end()) {
                    rows[it->second].reset();
                    byKey.erase(it);
                } else {
                    const std::string prefix = std::string(key) + "/";
                    std::erase_if(byKey, [&](const auto& item) {
                        if (!item.first.starts_with(prefix)) return false;
                        rows[item.second].reset();
                        return true;
                    });
                }
                break;
        }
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
    std::vector<SortKey> keys;
    keys.reserve(byKey.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i]) keys.push_back({sortText(rows[i]->title), sortText(rows[i]->id), i});
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (int order = a.title.compare(b.title); order != 0) return order < 0;
        return a.id < b.id;
    });
    std::vector<Row> out;
    out.reserve(keys.size());
    for (const auto& key : keys) out.push_back(std::move(*rows[key.row]));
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
