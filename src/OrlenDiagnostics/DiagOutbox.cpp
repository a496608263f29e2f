/*
 * Stores each report as a pair of files and reads the pairs back, with the folder as the only
 * state, so every call looks at the disk afresh. enqueue tests the name, the schema, the size and
 * the content before it touches the disk, then writes the body, then the metadata, and then
 * evicts. What counts as a spooled item is decided in item, on which listing, eviction and the
 * metadata updates all rest. bumpAttempt and keepCode read, change and rewrite the metadata, so
 * calls must not overlap.
 */
#include "OrlenDiagnostics/DiagOutbox.hpp"

#include <algorithm>
#include <set>

#include "OrlenDiagnostics/DiagFiles.hpp"
#include "OrlenDiagnostics/DiagRequest.hpp"

namespace orlen {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view bodyExtension = "json";
constexpr std::string_view metaExtension = "meta";

json::Value metaDocument(const DiagOutbox::Meta& meta) {
    json::Value doc = {{"attempts", meta.attempts}, {"createdAt", meta.createdAt}, {"reason", meta.reason.rawValue()}};
    if (meta.code) doc["code"] = *meta.code;
    return doc;
}

std::optional<DiagOutbox::Meta> metaFrom(const json::Value& doc) {
    if (!doc.is_object()) return std::nullopt;
    auto attempts = json::strictInt(doc, "attempts");
    auto created = doc.find("createdAt");
    auto reasonText = json::stringMember(doc, "reason");
    if (!attempts || created == doc.end() || !reasonText) return std::nullopt;
    auto createdAt = DiagFiles::timeValue(*created);
    auto reason = DiagReason::fromRaw(*reasonText);
    if (!createdAt || !reason) return std::nullopt;
    DiagOutbox::Meta meta{*attempts, *createdAt, *reason, std::nullopt};
    if (auto code = doc.find("code"); code != doc.end() && !code->is_null()) {
        // A null code reads as no code, but one of another type makes the metadata invalid, and
        // the next listing then deletes the item.
        if (!code->is_string()) return std::nullopt;
        meta.code = code->get<std::string>();
    }
    return meta;
}

DiagOutbox::EnqueueError failure(DiagOutbox::EnqueueError::Kind kind) { return {kind, {}, {}, 0}; }

}  // namespace

DiagOutbox::DiagOutbox(fs::path dir, DiagSabotage sabotage) : dir_(std::move(dir)), sabotage_(sabotage) {}

// The name becomes part of a path, so dots and slashes must not pass. A name with neither prefix
// leaves the rest empty and is refused like a bare "unclean-". A UUID's 36 characters fit within
// the 48.
bool DiagOutbox::validName(std::string_view name) {
    std::string_view rest;
    for (std::string_view prefix : {std::string_view("unclean-"), std::string_view("request-")})
        if (name.starts_with(prefix)) rest = name.substr(prefix.size());
    if (rest.empty() || rest.size() > 48) return false;
    return std::all_of(rest.begin(), rest.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

fs::path DiagOutbox::bodyPath(std::string_view name) const { return dir_ / (std::string(name) + ".json"); }
fs::path DiagOutbox::metaPath(std::string_view name) const { return dir_ / (std::string(name) + ".meta"); }

bool DiagOutbox::writeMeta(const std::string& name, const Meta& meta, bool durable) const {
    return DiagFiles::writeJson(metaPath(name), metaDocument(meta), sabotage_, {.makeFolder = false, .durable = durable});
}

std::expected<DiagOutbox::Item, DiagOutbox::EnqueueError> DiagOutbox::enqueue(const DiagnosticsBundle& bundle,
                                                                              const std::string& name, double now,
                                                                              bool ifAbsent) const {
    using Kind = EnqueueError::Kind;
    if (!validName(name)) return std::unexpected(failure(Kind::badName));
    auto body = bundle.encoded(sabotage_);
    if (!body) return std::unexpected(EnqueueError{Kind::schema, body.error().description(), {}, 0});
    // A body of exactly 65,536 bytes passes; 65,537 is refused.
    if (static_cast<std::int64_t>(body->size()) > maxBytes)
        return std::unexpected(EnqueueError{Kind::tooLarge, {}, {}, static_cast<std::int64_t>(body->size())});
    // The scan reads the same encoded bytes that are written below, together with the request
    // headers made from the bundle, which are not part of the body.
    if (auto hits = DiagScrubber::scan(*body, DiagRequest::headers(bundle), sabotage_); !hits.empty())
        return std::unexpected(EnqueueError{Kind::blocked, {}, std::move(hits), 0});
    // The result is not needed here: if the folder is still missing, the body's write fails and
    // reports it.
    DiagFiles::makeFolder(dir_, sabotage_);
    // Comes after the tests, so a bundle that fails them is refused even when an item of that name
    // exists. An item whose metadata cannot be read counts as absent and is written anew.
    if (ifAbsent)
        if (auto existing = item(name)) return *existing;
    const Meta meta{0, now, bundle.reason(), std::nullopt};
    // Written whole but not flushed: the application spools its report of an
    // unclean exit on the main thread while it starts, and a report lost to a
    // power cut is only a report not sent. A crash of the application loses
    // nothing written here.
    if (!DiagFiles::write(bodyPath(name), *body, sabotage_, {.makeFolder = false, .durable = false}))
        return std::unexpected(failure(Kind::write));
    // A body left without its metadata is no item; the next listing deletes it.
    if (!writeMeta(name, meta, false)) return std::unexpected(failure(Kind::write));
    evict();
    return Item{name, bodyPath(name), meta};
}

std::optional<DiagOutbox::Item> DiagOutbox::item(const std::string& name) const {
    if (!validName(name)) return std::nullopt;
    std::error_code ec;
    // An error while looking at the body counts as no body.
    if (!fs::is_regular_file(bodyPath(name), ec)) return std::nullopt;
    auto doc = DiagFiles::readJson(metaPath(name));
    if (!doc) return std::nullopt;
    auto meta = metaFrom(*doc);
    if (!meta) return std::nullopt;
    return Item{name, bodyPath(name), std::move(*meta)};
}

std::vector<DiagOutbox::Item> DiagOutbox::items() const {
    std::vector<Item> out;
    std::error_code ec;
    fs::directory_iterator it(dir_, ec);
    // A folder that does not exist yet, as before the first report, gives an empty list and not a
    // failure.
    if (ec) return out;
    // "request-7.json" and "request-7.meta" both give "request-7", so the set visits a pair once
    // and also finds a file whose partner is missing.
    std::set<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string entry = it->path().filename().string();
        const auto dot = entry.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string_view extension = std::string_view(entry).substr(dot + 1);
        // Files with other extensions are left alone, whatever their names.
        if (extension != bodyExtension && extension != metaExtension) continue;
        const std::string base = entry.substr(0, dot);
        if (validName(base)) {
            names.insert(base);
        } else {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
    for (const std::string& name : names) {
        if (auto found = item(name)) out.push_back(std::move(*found));
        else remove(name);
    }
    std::sort(out.begin(), out.end(), [](const Item& a, const Item& b) {
        // The name settles equal times, so the order does not depend on how the folder is walked.
        if (a.meta.createdAt != b.meta.createdAt) return a.meta.createdAt < b.meta.createdAt;
        return a.name < b.name;
    });
    return out;
}

void DiagOutbox::remove(const std::string& name) const {
    // Also keeps an unchecked name from being joined to the folder's path and deleted.
    if (!validName(name)) return;
    std::error_code ec;
    // The two removals are independent, and a file that is already gone is no error. If only one
    // succeeds, the rest is no longer an item and goes at the next listing.
    fs::remove(bodyPath(name), ec);
    fs::remove(metaPath(name), ec);
}

void DiagOutbox::evict() const {
    std::vector<Item> all = items();
    // An item holding a delivered report's code (kept because the code file
    // could not be written) goes only after every item without one.
    while (static_cast<std::int64_t>(all.size()) > maxFiles) {
        // The list is oldest first, so this finds the oldest item without a code. With six items
        // of which the oldest holds a code, the second oldest goes.
        auto victim = std::find_if(all.begin(), all.end(), [](const Item& i) { return !i.meta.code; });
        if (victim == all.end()) victim = all.begin();
        remove(victim->name);
        all.erase(victim);
    }
}

// Returns the new count only once it is on the disk. The limit of attempts is not applied here, so
// the caller has to compare the result with it.
std::expected<std::int64_t, DiagOutbox::EnqueueError> DiagOutbox::bumpAttempt(const std::string& name) const {
    auto found = item(name);
    if (!found) return std::unexpected(failure(EnqueueError::Kind::write));
    Meta meta = found->meta;
    meta.attempts += 1;
    if (!writeMeta(name, meta)) return std::unexpected(failure(EnqueueError::Kind::write));
    return meta.attempts;
}

bool DiagOutbox::keepCode(const std::string& name, const std::string& code) const {
    auto found = item(name);
    if (!found) return false;
    Meta meta = found->meta;
    // The attempts and the creation time stay as they were, so the item keeps its place in the
    // listing, while evict now spares it as long as an item without a code remains.
    meta.code = code;
    return writeMeta(name, meta);
}

}  // namespace orlen
