// libFuzzer target: any bytes as a peer's listing body. The reader refuses or
// reads it without a fault; what it reads unifies into one item per entry,
// sorted, with stream addresses below the base and local-file artwork only
// from the loopback library.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "I18n/Normalization.hpp"
#include "MediaServe/PeerLibrary.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlen;
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto entries = MeshWire::decode(body);
    if (!entries) return 0;
    PeerLibrary far{"Den", "http://192.168.1.5:7070", *entries};
    PeerLibrary near{"Dropbox", "http://127.0.0.1:7071/", *entries};
    auto items = MeshItems::unified({far, near});
    if (items.size() != entries->size() * 2) std::abort();
    std::string lastTitle, lastPeer;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        bool local = item.peer == "Dropbox";
        std::string_view prefix = local ? "http://127.0.0.1:7071/stream/" : "http://192.168.1.5:7070/stream/";
        if (item.streamURL.compare(0, prefix.size(), prefix) != 0) std::abort();
        if (!local && item.artworkURL && item.artworkURL->starts_with("file://")) std::abort();
        std::string title = orlen::unicode::nfc(item.entry.title), peer = orlen::unicode::nfc(item.peer);
        if (i > 0 && (title < lastTitle || (title == lastTitle && peer < lastPeer))) std::abort();
        lastTitle = std::move(title);
        lastPeer = std::move(peer);
    }
    return 0;
}
