// libFuzzer target: any bytes as a peer's listing body. The reader refuses or
// reads it without a fault, exactly as reading the whole document tree would;
// what it reads unifies into one item per entry, sorted, with stream
// addresses below the base and local-file artwork only from the loopback
// library.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Core/Json.hpp"
#include "I18n/Normalization.hpp"
#include "MediaServe/PeerLibrary.hpp"

namespace {

// The listing rules read off a whole document tree.
std::optional<std::vector<orlen::MeshEntry>> treeDecode(std::string_view text) {
    namespace json = orlen::json;
    auto doc = json::parse(text);
    // A listing is an array or nothing; a lone object is refused even if it would make a valid
    // entry.
    if (!doc || !doc->is_array()) return std::nullopt;
    std::vector<orlen::MeshEntry> out;
    for (const auto& o : *doc) {
        if (!o.is_object()) return std::nullopt;
        orlen::MeshEntry e;
        auto id = json::stringMember(o, "id");
        auto title = json::stringMember(o, "title");
        auto kind = json::stringMember(o, "kind");
        auto size = json::strictInt(o, "size");
        // These test presence, not value, so an empty title or a size of 0 passes.
        if (!id || !title || !kind || !size) return std::nullopt;
        e.id = *id;
        e.title = *title;
        e.kind = *kind;
        e.size = *size;
        // True means the entry may stand, not that the field was set: a missing or null member
        // leaves it empty, and a value of another type refuses the listing.
        auto text = [&](const char* key, std::optional<std::string>& field) {
            auto it = o.find(key);
            if (it == o.end() || it->is_null()) return true;
            if (!it->is_string()) return false;
            field = it->get<std::string>();
            return true;
        };
        auto integer = [&](const char* key, std::optional<std::int64_t>& field) {
            auto it = o.find(key);
            if (it == o.end() || it->is_null()) return true;
            field = json::strictInt(*it);
            return field.has_value();
        };
        if (!text("artwork", e.artwork) || !text("series", e.series) || !text("episodeTitle", e.episodeTitle) ||
            !integer("season", e.season) || !integer("episode", e.episode))
            return std::nullopt;
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlen;
    // The view borrows the fuzzer's buffer, which has no terminating zero, so readers must keep to
    // its length.
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto entries = MeshWire::decode(body);
    // Both readers must refuse, or both must accept with equal entries. Aborting is how a mismatch
    // is reported to libFuzzer.
    if (entries != treeDecode(body)) std::abort();
    if (!entries) return 0;
    // One base has no trailing slash and the other has one; both must give a single slash before
    // "stream/".
    PeerLibrary far{"Den", "http://192.168.1.5:7070", *entries};
    PeerLibrary near{"Dropbox", "http://127.0.0.1:7071/", *entries};
    auto items = MeshItems::unified({far, near});
    // The same entry from two peers stays two items, so 3 entries give 6.
    if (items.size() != entries->size() * 2) std::abort();
    std::string lastTitle, lastPeer;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        bool local = item.peer == "Dropbox";
        std::string_view prefix = local ? "http://127.0.0.1:7071/stream/" : "http://192.168.1.5:7070/stream/";
        if (item.streamURL.compare(0, prefix.size(), prefix) != 0) std::abort();
        // The rule runs one way: the loopback library may use file addresses but need not.
        if (!local && item.artworkURL && item.artworkURL->starts_with("file://")) std::abort();
        // Order is checked on the NFC form, since an accented letter can be one code point or a
        // letter plus a combining mark, and the raw bytes would sort differently.
        std::string title = orlen::unicode::nfc(item.entry.title), peer = orlen::unicode::nfc(item.peer);
        // Equal neighbours pass, because one listing may repeat a title.
        if (i > 0 && (title < lastTitle || (title == lastTitle && peer < lastPeer))) std::abort();
        lastTitle = std::move(title);
        lastPeer = std::move(peer);
    }
    return 0;
}
