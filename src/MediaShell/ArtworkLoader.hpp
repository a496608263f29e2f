#pragma once
// The one artwork loader of the library views (tiles, the now-playing bar, the
// attention sheet): pictures from http(s) addresses through the HTTP client
// and from local "file://" addresses, decoded off the main loop at the size
// they are shown, and handed over as textures on the main loop.
//
// At most `maxInFlight` loads run at once, on workers made as loads wait for
// one (a loader nothing is asked of holds no thread), and one address is fetched once
// however many views wait for it. A body above the cap, a picture wider or
// taller than `maxSide` pixels (refused as soon as its header is read, before
// any pixel is decoded), a non-regular or oversized local file and any failed
// answer end the load; the waiting views keep their glyph. Decoded textures
// are kept, least recently used first out, within a byte budget, and behind
// them each picture compressed again at the size it was shown, within a
// second budget, which is all a picture needs to be shown again; a texture
// put out of the budget while a view still shows it is found again for its
// address as long as it lives, so a picture on screen is never fetched or
// held twice. Addresses that serve the same bytes share one texture for each
// size (and radius) asked for, decoded once (a load that finds its picture
// being decoded for another waits for that texture), counted once in the
// budget. A view that goes away drops its ticket, and with the last ticket
// the load is dropped unless it already runs: a running load finishes, and
// what it brings back is kept for the view that asks again. The workers run at a
// background priority, and only a few decode at once: drawing frames comes
// before decoding pictures.
//
// A view that draws its picture with rounded corners asks for it rounded: the
// worker cuts the covered middle at the view's exact size and rounds its
// corners, so the main loop only draws it, with no clip. Such a picture is
// kept apart from the plain one of the same address (one per size and
// radius).
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gdkmm/pixbuf.h>
#include <gdkmm/texture.h>

namespace orlen {

class HttpClient;

class ArtworkLoader {
public:
    struct Options {
        // Decoded textures: about 390 pictures of a 168 × 252 tile (each
        // 124 KB, or 165 KB rounded), several screens of them at any scale.
        std::size_t byteBudget = 64u << 20;
        // The second tier: pictures compressed again at the size they were
        // shown (a 168 × 252 poster takes some 5–20 KB), kept after their
        // texture left the first, so a view scrolled back to decodes them
        // again without a fetch. 0 keeps none.
        std::size_t smallBudget = 32u << 20;
        int maxInFlight = 8;
        // Pictures decoded at once, out of the loads in flight: decoding
        // takes whole cores, and a grid scrolling in new rows starts a load
        // for each tile, so the rest are left to the frames being drawn.
        int maxDecoding = 2;
        std::size_t maxBytes = 20u << 20;
        int maxSide = 16384;
        double totalLimit = 30;
    };

    // Called on the main loop with the texture, or null after a failure.
    using Done = std::function<void(const Glib::RefPtr<Gdk::Texture>&)>;

    // Keeps a view's interest in one load; dropping it (on the main loop)
    // withdraws the view.
    class Ticket {
    public:
        struct Waiter;
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        ~Ticket();

    private:
        friend class ArtworkLoader;
        explicit Ticket(std::shared_ptr<Waiter> waiter) : waiter_(std::move(waiter)) {}
        std::shared_ptr<Waiter> waiter_;
    };

    ArtworkLoader(HttpClient& http, Options options);
    explicit ArtworkLoader(HttpClient& http) : ArtworkLoader(http, Options{}) {}
    ~ArtworkLoader();
    ArtworkLoader(const ArtworkLoader&) = delete;
    ArtworkLoader& operator=(const ArtworkLoader&) = delete;

    // A kept texture for the address, without loading.
    Glib::RefPtr<Gdk::Texture> cached(const std::string& url);
    // Loads the picture at `url` for a view of `pixelWidth` × `pixelHeight`
    // (scaled while decoding to cover that size, never enlarged). A kept
    // texture is handed to `done` at once and no ticket is given.
    std::unique_ptr<Ticket> load(const std::string& url, int pixelWidth, int pixelHeight, Done done);
    // As `load`, the picture cover-filled into exactly `pixelWidth` ×
    // `pixelHeight` with its corners rounded at `radius` pixels (premultiplied,
    // 4 bytes a pixel). A picture that would have to be enlarged to cover the
    // size comes plain, at its own size, and is never exactly that size.
    std::unique_ptr<Ticket> loadRounded(const std::string& url, int pixelWidth, int pixelHeight, double radius,
                                        Done done);

    // What the budget holds (pictures only views keep are not counted): the
    // bytes of its distinct textures, the addresses it keeps, and the
    // distinct textures behind them.
    std::size_t cachedBytes() const;
    std::size_t cachedCount() const;
    std::size_t cachedTextures() const;
    // The second tier: the bytes and number of pictures kept compressed.
    std::size_t compressedBytes() const;
    std::size_t compressedCount() const;
    // Loads waiting or running now (main loop).
    std::size_t pending() const;
    // Loads that have come back to the main loop, withdrawn ones included.
    std::size_t finished() const;

    // The decoded pixels behind a texture this loader made (shared, not
    // copied), null for any other texture.
    static Glib::RefPtr<Gdk::Pixbuf> pixelsOf(const Glib::RefPtr<Gdk::Texture>& texture);

    // Decodes `bytes` scaled to cover `width` × `height` (0 keeps the size);
    // null with the reason in `why` for a picture that cannot be read or is
    // larger than `maxSide` on a side.
    static Glib::RefPtr<Gdk::Pixbuf> decode(std::string_view bytes, int width, int height, int maxSide,
                                            std::string* why = nullptr);

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace orlen
