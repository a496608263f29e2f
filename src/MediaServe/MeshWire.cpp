/*
 * Turns library entries into the JSON listing that peers exchange and reads such a listing back.
 * On the way out, entries are ordered by normalized text and then written with absent fields
 * omitted. On the way in, the JSON parser drives a small state machine that tracks nesting depth
 * and the current field, collects one entry's values in slots, and checks them when the entry's
 * object closes. One bad entry stops the parse and the whole listing is dropped. Item ids and
 * content types are computed from the path text alone, without touching the disk.
 */
#include "MediaServe/MeshWire.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "Core/Ascii.hpp"
#include "Core/Json.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"
#include "MediaLibrary/MediaKind.hpp"

namespace orlen {

// The same path text gives the same id on every run, and any change to the path, even in letter
// case, is hashed as a different text. Changing the constants or the digit alphabet would change
// the ids that peers already hold.
std::string MeshWire::itemId(std::string_view path) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : path) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    // The body runs before the test, so a hash of zero still gives "0". Digits come out lowest
    // first, which is why the text is reversed afterwards: 38 yields "2", then "1", and becomes
    // "12".
    do {
        out += digits[hash % 36];
        hash /= 36;
    } while (hash != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

std::string_view MeshWire::contentType(std::string_view path) {
    // Only the last component is examined, so a dot in a folder name cannot be taken for an
    // extension. "Film.MKV" is lowered to "mkv" and gives "video/x-matroska".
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
    // Points into the vector being sorted, which therefore must stay unchanged until the sorted
    // copy is complete.
    const MeshEntry* entry;
    std::string group;
    std::string title;
};

}  // namespace

void MeshWire::sort(std::vector<MeshEntry>& entries) {
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (const auto& e : entries) {
        // The normalized keys are built once per entry, because the comparison runs many times and
        // normalizing inside it would repeat the work. The entry's own text is left as it was.
        keyed.push_back({&e, unicode::nfc(e.series ? *e.series : e.title), unicode::nfc(e.title)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.group != b.group) return a.group < b.group;
        // An entry without a season goes before season 0 and season 1 of the same group, so a film
        // titled like a series precedes that series' numbered episodes.
        std::int64_t sa = a.entry->season.value_or(-1), sb = b.entry->season.value_or(-1);
        if (sa != sb) return sa < sb;
        std::int64_t ea = a.entry->episode.value_or(-1), eb = b.entry->episode.value_or(-1);
        if (ea != eb) return ea < eb;
        return a.title < b.title;
    });
    // Entries are copied into a second vector, since overwriting the original in place would
    // change entries that later keys still point to.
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
        // Size is written even when it is zero, because the reading side refuses an entry without
        // it.
        o["size"] = e.size;
        if (e.artwork) o["artwork"] = text(*e.artwork);
        if (e.series) o["series"] = text(*e.series);
        // The test asks whether a value is present, not whether it is nonzero, so season 0 is
        // written.
        if (e.season) o["season"] = *e.season;
        if (e.episode) o["episode"] = *e.episode;
        if (e.episodeTitle) o["episodeTitle"] = text(*e.episodeTitle);
        array.push_back(std::move(o));
    }
    return json::write(array);
}

namespace {

// Reads a listing straight from the parser's events into entries, without a
// document tree (a listing of thousands of entries is read on every sweep).
// It answers exactly as reading the tree would: a member named twice counts
// by its last value, unknown members of any shape are passed over.
class ListingReader final : public json::Value::json_sax_t {
public:
    std::vector<MeshEntry> entries;

    bool null() override { return value(Kind::null); }
    bool boolean(bool) override { return value(Kind::other); }
    bool number_integer(std::int64_t v) override {
        integer_ = v;
        return value(Kind::integer);
    }
    bool number_unsigned(std::uint64_t v) override {
        // The parser reports non-negative integers here. One beyond the signed 64-bit range must
        // not wrap to a negative number, so it counts as a wrong type: it spoils a known field but
        // is ignored under an unknown key.
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return value(Kind::other);
        integer_ = static_cast<std::int64_t>(v);
        return value(Kind::integer);
    }
    bool number_float(double, const std::string&) override { return value(Kind::other); }
    bool string(std::string& v) override {
        // The pointer is good only during this callback; value() moves the text out before
        // returning if a text field wants it.
        text_ = &v;
        return value(Kind::text);
    }
    bool binary(json::Value::binary_t&) override { return value(Kind::other); }
    bool start_object(std::size_t) override {
        // An object directly inside the list begins an entry. All slots are emptied, so nothing
        // from the previous entry can fill a field that this one lacks.
        if (depth_ == 1) {
            ++depth_;
            fields_ = {};
            field_ = unknown;
            return true;
        }
        return nested();
    }
    bool key(std::string& k) override {
        // Keys of deeper objects are ignored; otherwise an "id" inside an unknown member would
        // redirect values to the entry's own id.
        if (depth_ == 2) field_ = fieldOf(k);
        return true;
    }
    bool end_object() override {
        // Going from depth 3 to 2 only leaves a nested object. Going from 2 to 1 closes an entry,
        // which is then checked.
        if (--depth_ != 1) return true;
        return finishEntry();
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) {
            depth_ = 1;
            return true;
        }
        return nested();
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    // Returning false makes the parse report failure, so malformed JSON ends like a refused value.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Kind { null, integer, text, other };
    // The order carries meaning: the required fields run from id to size, and unknown comes last
    // because it serves as both the slot count and the loop bound.
    enum Field { id, title, kind, size, artwork, series, season, episode, episodeTitle, unknown };
    struct Slot {
        enum class State { absent, null, good, bad } state = State::absent;
        std::string text;
        std::int64_t integer = 0;
    };

    static Field fieldOf(std::string_view k) {
        static constexpr std::pair<std::string_view, Field> names[] = {
            {"id", id},         {"title", title},   {"kind", kind},       {"size", size},
            {"artwork", artwork}, {"series", series}, {"season", season}, {"episode", episode},
            {"episodeTitle", episodeTitle}};
        for (auto& [name, f] : names)
            if (name == k) return f;
        return unknown;
    }
    static bool isText(Field f) { return f == id || f == title || f == kind || f == artwork || f == series || f == episodeTitle; }

    // A value at the top is no listing, an element of the list must be an
    // object; inside an entry the value lands in its field's slot.
    bool value(Kind k) {
        // Returning false aborts the parse, so both 5 and [5] are refused as listings.
        if (depth_ <= 1) return false;
        if (depth_ > 2 || field_ == unknown) return true;
        Slot& slot = fields_[field_];
        // Clearing first lets a repeated key replace its earlier value entirely: a size of "x"
        // followed by a size of 5 ends as good with 5, while a good title followed by null ends as
        // null.
        slot = {};
        if (k == Kind::null) {
            slot.state = Slot::State::null;
        } else if (isText(field_) ? k == Kind::text : k == Kind::integer) {
            slot.state = Slot::State::good;
            if (k == Kind::text) slot.text = std::move(*text_);
            slot.integer = integer_;
        } else {
            slot.state = Slot::State::bad;
        }
        return true;
    }
    // An object or a list inside an entry: wrong for every known field.
    bool nested() {
        if (depth_ <= 1) return false;
        // The field is marked before descending. Values inside the nested object or list arrive at
        // depth 3 or more and cannot alter the slot again.
        if (depth_ == 2 && field_ != unknown) fields_[field_] = {Slot::State::bad, {}, 0};
        ++depth_;
        return true;
    }
    bool finishEntry() {
        // A wrong type fails the entry in any known field. Null or absence fails only the required
        // ones, so a null season passes and a null title does not.
        for (int f = id; f < unknown; ++f) {
            auto state = fields_[f].state;
            if (state == Slot::State::bad || (f <= size && state != Slot::State::good)) return false;
        }
        auto text = [&](Field f) {
            return fields_[f].state == Slot::State::good ? std::optional<std::string>(std::move(fields_[f].text))
                                                         : std::nullopt;
        };
        auto integer = [&](Field f) {
            return fields_[f].state == Slot::State::good ? std::optional<std::int64_t>(fields_[f].integer) : std::nullopt;
        };
        MeshEntry e;
        e.id = std::move(fields_[id].text);
        e.title = std::move(fields_[title].text);
        e.kind = std::move(fields_[kind].text);
        e.size = fields_[size].integer;
        e.artwork = text(artwork);
        e.series = text(series);
        e.season = integer(season);
        e.episode = integer(episode);
        e.episodeTitle = text(episodeTitle);
        entries.push_back(std::move(e));
        return true;
    }

    int depth_ = 0;  // 1 inside the list, 2 inside an entry
    Field field_ = unknown;
    std::array<Slot, unknown> fields_{};
    std::string* text_ = nullptr;
    std::int64_t integer_ = 0;
};

}  // namespace

std::optional<std::vector<MeshEntry>> MeshWire::decode(std::string_view text) {
    ListingReader reader;
    // Parsing is strict to the end of the input, so text after the closing bracket also fails. An
    // empty list "[]" succeeds with no entries, which callers can tell apart from failure.
    if (!json::Value::sax_parse(text.begin(), text.end(), &reader)) return std::nullopt;
    return std::move(reader.entries);
}

}  // namespace orlen
