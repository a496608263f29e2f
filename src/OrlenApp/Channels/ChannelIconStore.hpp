#pragma once
// The pictures the home screen and the sidebar show for a channel: a square
// icon, a wide television artwork, a background picture and a ground colour
// taken from the icon's edges. Looked for in memory, then among the shipped
// pictures (share/orlen-player/ChannelArt), then in the disk cache
// (<support>/channel-icons), and only then from a local web app's icon and
// the network: the App Store lookup service, the start page's touch icons,
// its Open Graph image, or a hub's brand icon address.
//
// The lookups are made on the main loop and return at once; a picture not
// yet there reads as missing and arrives later through the published
// dictionaries. Network work and decoding run on the serial queue
// "orlen.channel-icons"; results are written to the cache whole (atomic
// replace) and published on the main loop. One search per channel is under
// way at a time.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gdkmm/texture.h>

#include "ChannelModel/Channel.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Published.hpp"
#include "Platform/SerialQueue.hpp"

typedef struct _GdkPixbuf GdkPixbuf;

namespace orlen {

class AccountRail;

// A solid colour, components from 0 to 1.
struct IconColor {
    double r = 0, g = 0, b = 0;
    bool operator==(const IconColor&) const = default;
};

class ChannelIconStore : public Observable {
public:
    using Pictures = std::map<std::string, Glib::RefPtr<Gdk::Texture>>;

    struct Setup {
        std::filesystem::path bundle;  // the shipped pictures
        std::filesystem::path cache;   // created when the store is made
        // Origin of the App Store lookup service ("https://itunes.apple.com");
        // empty: no lookups.
        std::string lookupBase;
        // False: no request at all.
        bool network = true;
        // When present, the only origins ("scheme://host[:port]") asked.
        std::optional<std::set<std::string>> origins;
        // Authorities trusted beside the system's (tests' own).
        std::optional<std::filesystem::path> extraCAFile;
        // The icon file of the channel's installed web app; the default asks
        // the desktop entry the channel names and the icon theme at 512 px.
        std::function<std::optional<std::filesystem::path>(const Channel&)> localIcon;
    };

    static constexpr const char* defaultLookup = "https://itunes.apple.com";
    static constexpr const char* userAgent =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/26.6 "
        "Safari/605.1.15";
    static constexpr double requestLimit = 60;
    static constexpr std::size_t pageCap = 2u << 20;
    static constexpr std::size_t imageCap = 16u << 20;
    static constexpr int maxDecodedSide = 4096;
    static constexpr int iconSide = 512;
    static constexpr int minimumIconWidth = 64;

    // The program's: shipped pictures, the support folder's cache, the lookup
    // from the setting; on a sealed account rail (a test instance) nothing is
    // asked unless the preferences name a lookup service, and then only it
    // and the start pages.
    // The fetched pictures are cached under `support`.
    static Setup standardSetup(const Defaults& defaults, const AccountRail& rail,
                               const std::vector<Channel>& catalogue, const std::filesystem::path& support);

    explicit ChannelIconStore(Setup setup);
    ~ChannelIconStore() override;
    ChannelIconStore(const ChannelIconStore&) = delete;
    ChannelIconStore& operator=(const ChannelIconStore&) = delete;


    Published<Pictures> icons{this};
    Published<Pictures> artwork{this};

    Glib::RefPtr<Gdk::Texture> icon(const Channel& channel);
    Glib::RefPtr<Gdk::Texture> tvArtwork(const Channel& channel);
    Glib::RefPtr<Gdk::Texture> background(const Channel& channel);
    std::optional<IconColor> groundColor(const Channel& channel) const;
    // An icon search of the channel is under way.
    bool searching(const std::string& id) const { return inFlight_.count(id) > 0; }

    // The icon addresses of a page, best first, as written (touch icons in
    // page order, then the other icon links by size, largest first).
    static std::vector<std::string> iconHrefs(std::string_view html);
    // The content of the first <meta property="..."> of that name.
    static std::optional<std::string> metaContent(std::string_view html, std::string_view property);
    // PNG bytes of the picture at most `maxSide` pixels on its longer side
    // (never enlarged); nullopt when it cannot be encoded.
    static std::optional<std::string> png(GdkPixbuf* image, int maxSide);
    // A picture from encoded bytes; null when they do not decode or a side is
    // over 4096 pixels (refused before the pixels are decoded).
    static GdkPixbuf* decode(std::string_view bytes);
    // The mean of the opaque ones among four edge samples.
    static std::optional<IconColor> edgeColor(GdkPixbuf* image);
    // `href` resolved against `base`; nullopt unless the result is http(s).
    static std::optional<std::string> resolve(const std::string& base, const std::string& href);

private:
    bool allowed(const std::string& url) const;
    HttpClient::Response fetch(const std::string& url, bool page, std::size_t cap);
    void startSearch(const Channel& channel);
    // On the queue.
    void search(const Channel& channel, std::optional<std::filesystem::path> local);
    bool download(const std::vector<std::string>& urls, const std::string& id, const std::filesystem::path& file);
    bool fetchTouchIcon(const Channel& channel, const std::filesystem::path& file);
    bool fetchOGImage(const Channel& channel, const std::filesystem::path& file);
    bool useLocal(const std::string& id, const std::filesystem::path& icon, const std::filesystem::path& file);
    std::vector<std::string> lookupArtwork(std::int64_t appID, bool tv);
    void tvSearch(const Channel& channel);
    // On the main loop.
    void publishIcon(const std::string& id, GdkPixbuf* image);
    void publishArtwork(const std::string& id, GdkPixbuf* image);
    void onMain(std::function<void()> job);
    Glib::RefPtr<Gdk::Texture> fromFile(const std::filesystem::path& file, std::optional<IconColor>* color);
    std::filesystem::path iconFile(const std::string& id) const { return setup_.cache / (id + ".png"); }
    std::filesystem::path tvFile(const std::string& id) const { return setup_.cache / (id + "-tv.png"); }

    Setup setup_;
    std::set<std::string> artworkRequested_;
    std::set<std::string> iconRequested_;
    std::set<std::string> inFlight_;
    std::map<std::string, Glib::RefPtr<Gdk::Texture>> backgrounds_;
    std::map<std::string, IconColor> grounds_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    // Set when the store goes: searches still queued then ask nothing more.
    std::atomic<bool> stopping_{false};
    HttpClient http_;
    SerialQueue queue_{"orlen.channel-icons"};  // after the client: joined before it goes
};

}  // namespace orlen
