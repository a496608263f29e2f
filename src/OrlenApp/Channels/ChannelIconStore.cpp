/*
 * Finds a channel's pictures in stages and hands them out as textures. The lookups on the main
 * loop answer from memory or by reading a file at once; when that fails, the icon and television
 * lookups post a search to the serial queue and return null. The search asks the lookup service,
 * the local app or the channel's pages, decodes and checks what it gets, writes it to the cache
 * and posts the result back to the main loop. The published dictionaries and the bookkeeping sets
 * are touched on the main loop only, so they carry no lock. Requests all pass through one gate
 * that checks the permitted origins.
 */
#include "Channels/ChannelIconStore.hpp"

#include <algorithm>
#include <cctype>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "ChannelKeys/AccountRail.hpp"
#include "Channels/ChannelArtPage.hpp"
#include "Channels/ResourceFolder.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"
#include "Channels/ChannelsSettings.hpp"

namespace orlen {
namespace fs = std::filesystem;

namespace {

// Owns one reference to a pixbuf, or none. The pointer constructor takes over the caller's
// reference without adding one, so it suits results of calls that return a new reference; a
// borrowed pointer would be released once too often.
struct PixbufRef {
    GdkPixbuf* p = nullptr;
    PixbufRef() = default;
    explicit PixbufRef(GdkPixbuf* adopt) : p(adopt) {}
    // A copy takes a reference of its own, so both holders release independently and the pixels
    // are shared, not duplicated.
    PixbufRef(const PixbufRef& o) : p(o.p ? GDK_PIXBUF(g_object_ref(o.p)) : nullptr) {}
    PixbufRef& operator=(const PixbufRef&) = delete;
    ~PixbufRef() {
        if (p) g_object_unref(p);
    }
    explicit operator bool() const { return p != nullptr; }
};

// "scheme://host[:port]" of an http(s) address; empty for any other.
std::string originOf(const std::string& url) {
    // Text that does not parse as an absolute address gives null here and so an empty origin,
    // which callers read as "refused".
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return {};
    std::string out;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    if (scheme && host && *host && (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0)) {
        std::string s = scheme;
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string h = host;
        if (h.find(':') != std::string::npos) h = "[" + h + "]";
        out = s + "://" + h;
        if (int port = g_uri_get_port(uri); port > 0) out += ":" + std::to_string(port);
    }
    g_uri_unref(uri);
    return out;
}

// Collects the "artworkUrl512" texts in the order of the results, passing over entries that are
// not objects or lack the text. The order matters: the icon search takes the first one.
std::vector<std::string> stringsOf(const nlohmann::json& results) {
    std::vector<std::string> out;
    for (auto& r : results)
        if (r.is_object())
            if (auto it = r.find("artworkUrl512"); it != r.end() && it->is_string()) out.push_back(it->get<std::string>());
    return out;
}

// Checked on a fetched page before it is searched for links; a page in another encoding is treated
// as having none.
bool utf8(const std::string& text) { return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr); }

}  // namespace

// The picture at most `side` pixels on its longer side (a new reference).
GdkPixbuf* fitted(GdkPixbuf* image, int side) {
    int w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
    // Capping the scale at 1 keeps small pictures as they are. With side 512, 1024x768 gives 0.5
    // and so 512x384, while 300x200 stays 300x200.
    double scale = std::min(static_cast<double>(side) / std::max(w, h), 1.0);
    // The cut to whole pixels could reach 0 for a very thin picture: 2000x1 at side 512 has scale
    // 0.256, so its height would be 0 and is held at 1.
    int tw = std::max(1, static_cast<int>(w * scale)), th = std::max(1, static_cast<int>(h * scale));
    // An unchanged size still returns a new reference, so the caller releases the result the same
    // way in both cases.
    if (tw == w && th == h) return GDK_PIXBUF(g_object_ref(image));
    return gdk_pixbuf_scale_simple(image, tw, th, GDK_INTERP_HYPER);
}

// Statics ---------------------------------------------------------------------

std::vector<std::string> ChannelIconStore::iconHrefs(std::string_view html) { return ChannelArtPage::iconHrefs(html); }

std::optional<std::string> ChannelIconStore::metaContent(std::string_view html, std::string_view property) {
    return ChannelArtPage::metaContent(html, property);
}

std::optional<std::string> ChannelIconStore::png(GdkPixbuf* image, int maxSide) {
    if (!image) return std::nullopt;
    if (gdk_pixbuf_get_width(image) <= 0 || gdk_pixbuf_get_height(image) <= 0) return std::nullopt;
    // The scaled picture may be null when memory for it cannot be had, hence the test that
    // follows.
    PixbufRef scaled(fitted(image, maxSide));
    if (!scaled) return std::nullopt;
    gchar* buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(scaled.p, &buffer, &size, "png", nullptr, nullptr)) return std::nullopt;
    std::string out(buffer, size);
    g_free(buffer);
    return out;
}

// The caller owns the returned reference. Works on bytes in memory and touches no member, so it
// can run on the queue.
GdkPixbuf* ChannelIconStore::decode(std::string_view bytes) {
    if (bytes.empty()) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool refused = false;
    // The signal fires inside a write call once the header has given the size, before the pixel
    // buffer is made. That is why the handler can still shrink the picture, and why a flag on this
    // stack frame is enough to carry the verdict to the loop below.
    g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer flag) {
                         if (w > maxDecodedSide || h > maxDecodedSide || w <= 0 || h <= 0) {
                             *static_cast<bool*>(flag) = true;
                             gdk_pixbuf_loader_set_size(l, 1, 1);  // nothing of the real size is decoded
                         }
                     }),
                     &refused);
    bool ok = true;
    // In pieces, so a refused size stops the reading early.
    const std::size_t piece = 64 * 1024;
    for (std::size_t at = 0; ok && !refused && at < bytes.size(); at += piece) {
        std::size_t n = std::min(piece, bytes.size() - at);
        ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at), n, nullptr);
    }
    // The close call stands first so that it runs even after a failed write; a loader must be
    // closed before its last reference goes. Joining it with the earlier result keeps a write
    // failure from being lost, and a truncated picture is reported here.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* image = nullptr;
    // The loader owns its pixbuf, so a reference is taken before the loader is released.
    if (ok && !refused)
        if (GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader)) image = GDK_PIXBUF(g_object_ref(p));
    g_object_unref(loader);
    return image;
}

std::optional<IconColor> ChannelIconStore::edgeColor(GdkPixbuf* image) {
    // The samples below are read as one byte per component in red, green, blue order, which holds
    // only for this format.
    if (!image || gdk_pixbuf_get_colorspace(image) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(image) != 8)
        return std::nullopt;
    int w = gdk_pixbuf_get_width(image), h = gdk_pixbuf_get_height(image);
    // Sample points lie 3 pixels in from each side; the minimum of 9 pixels keeps them inside the
    // picture and opposite ones apart.
    if (w <= 8 || h <= 8) return std::nullopt;
    int channels = gdk_pixbuf_get_n_channels(image), stride = gdk_pixbuf_get_rowstride(image);
    bool alpha = gdk_pixbuf_get_has_alpha(image);
    const guchar* pixels = gdk_pixbuf_read_pixels(image);
    // The middle of the top, bottom, left and right edges. For 512x512 these are (256,3),
    // (256,508), (3,256) and (508,256).
    const int points[4][2] = {{w / 2, 3}, {w / 2, h - 4}, {3, h / 2}, {w - 4, h / 2}};
    double r = 0, g = 0, b = 0;
    int counted = 0;
    for (auto& p : points) {
        // Rows are found by the stride, not by width times channels, because rows may carry
        // padding at their end.
        const guchar* px = pixels + static_cast<std::size_t>(p[1]) * stride + static_cast<std::size_t>(p[0]) * channels;
        double a = alpha ? px[3] / 255.0 : 1.0;
        // Translucent samples, such as those beside rounded shapes, do not count: an alpha byte of
        // 230 (0.902) does, 229 (0.898) does not.
        if (a <= 0.9) continue;
        r += px[0] / 255.0;
        g += px[1] / 255.0;
        b += px[2] / 255.0;
        ++counted;
    }
    // Without an opaque sample there is no mean, and the division below would be by zero.
    if (!counted) return std::nullopt;
    return IconColor{r / counted, g / counted, b / counted};
}

std::optional<std::string> ChannelIconStore::resolve(const std::string& base, const std::string& href) {
    gchar* joined = g_uri_resolve_relative(base.c_str(), href.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!joined) return std::nullopt;
    std::string out = joined;
    g_free(joined);
    if (originOf(out).empty()) return std::nullopt;  // http(s) with a host only
    return out;
}

// Setting up ------------------------------------------------------------------

ChannelIconStore::Setup ChannelIconStore::standardSetup(const Defaults& defaults, const AccountRail& rail,
                                                        const std::vector<Channel>& catalogue,
                                                        const std::filesystem::path& support) {
    Setup s;
    s.bundle = ResourceFolder::path() / "ChannelArt";
    s.cache = support / "channel-icons";
    // Kept as an optional because the sealed case below must tell a preference that was set from
    // the default address.
    const std::optional<std::string> named = ChannelsSettings::artLookupURL.stored(defaults);
    s.lookupBase = named.value_or(defaultLookup);
    while (!s.lookupBase.empty() && s.lookupBase.back() == '/') s.lookupBase.pop_back();
    if (rail.kind() == AccountRail::Kind::sealed) {
        // A test instance stays off the network unless its preferences name a
        // lookup service; then only that and the start pages are asked.
        if (!named || s.lookupBase.empty()) {
            s.network = false;
        } else {
            std::set<std::string> origins;
            if (auto o = originOf(s.lookupBase); !o.empty()) origins.insert(o);
            for (auto& c : catalogue) {
                if (auto o = originOf(c.startURL); !o.empty()) origins.insert(o);
                // A hub's brand icon lies on its service's own site.
                if (c.brandIconURL)
                    if (auto o = originOf(*c.brandIconURL); !o.empty()) origins.insert(o);
            }
            // Leaving the set absent, as for an ordinary account rail, means no limit by origin; a
            // present but empty set would refuse every address.
            s.origins = std::move(origins);
        }
    }
    return s;
}

// The client's options are read from `setup_`, which works because `setup_` is declared before
// `http_` and so is already filled. Changing the order of those members would break this.
ChannelIconStore::ChannelIconStore(Setup setup)
    : setup_(std::move(setup)), http_([this] {
          HttpClient::Options options;
          options.extraCAFile = setup_.extraCAFile;
          return options;
      }()) {
    std::error_code ec;
    fs::create_directories(setup_.cache, ec);  // a failure shows as failed writes later
    if (!setup_.localIcon) {
        setup_.localIcon = [](const Channel& c) -> std::optional<fs::path> {
            auto entry = c.safariWebAppURL();
            if (!entry) return std::nullopt;
            GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry->c_str());
            if (!info) return std::nullopt;
            std::optional<fs::path> out;
            GIcon* gicon = g_app_info_get_icon(G_APP_INFO(info));
            // Without a display there is no icon theme to ask, and the channel counts as having no
            // local icon.
            GdkDisplay* display = gdk_display_get_default();
            if (gicon && display) {
                GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
                GtkIconPaintable* paintable =
                    gtk_icon_theme_lookup_by_gicon(theme, gicon, iconSide, 1, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0));
                if (paintable) {
                    // The paintable may have no file, and the file may have no local path; either
                    // way the result stays empty. Each object obtained here is a reference of ours
                    // and is released on the way out.
                    if (GFile* file = gtk_icon_paintable_get_file(paintable)) {
                        if (char* path = g_file_get_path(file)) {
                            out = fs::path(path);
                            g_free(path);
                        }
                        g_object_unref(file);
                    }
                    g_object_unref(paintable);
                }
            }
            g_object_unref(info);
            return out;
        };
    }
}

ChannelIconStore::~ChannelIconStore() {
    // The queue (the last member) finishes what it holds without asking the
    // network and is joined first; what it posts to the main loop after that
    // finds the store gone.
    stopping_ = true;
}

bool ChannelIconStore::allowed(const std::string& url) const {
    if (!setup_.network) return false;
    std::string origin = originOf(url);
    // Addresses other than http(s) with a host are refused even when no origin set limits the
    // requests.
    if (origin.empty()) return false;
    return !setup_.origins || setup_.origins->count(origin);
}

HttpClient::Response ChannelIconStore::fetch(const std::string& url, bool page, std::size_t cap) {
    // A refusal looks like an empty answer, so callers need no separate case for it: they test the
    // status or the body as for any failed request.
    if (stopping_ || !allowed(url)) return {};
    HttpClient::Request request{url, {}, requestLimit, cap};
    if (page) request.headers.emplace_back("User-Agent", userAgent);
    auto answer = http_.get(request);
    // Redirects stay on http(s) in the client; the final place must be allowed too.
    if (!answer.url.empty() && !allowed(answer.url)) return {};
    return answer;
}

void ChannelIconStore::onMain(std::function<void()> job) {
    // The job usually captures the store's `this`. The weak pointer is tested when the job runs,
    // not when it is posted, so a job that outlives the store is dropped without touching it.
    std::weak_ptr<int> life = life_;
    MainQueue::post([life, job = std::move(job)] {
        if (!life.expired()) job();
    });
}

Glib::RefPtr<Gdk::Texture> ChannelIconStore::fromFile(const fs::path& file, std::optional<IconColor>* color) {
    // The size from the header first: a picture over 4096 pixels a side is
    // never decoded. (A whole-file load skips the incremental loader's
    // clearing of every new picture, a third of the time of a cached icon.)
    int w = 0, h = 0;
    if (!gdk_pixbuf_get_file_info(file.c_str(), &w, &h) || w <= 0 || h <= 0 || w > maxDecodedSide ||
        h > maxDecodedSide)
        return {};
    // The header can be readable while the rest is damaged, so the load is tested again; a broken
    // cache file then counts as missing and leads to a new search.
    PixbufRef image(gdk_pixbuf_new_from_file(file.c_str(), nullptr));
    if (!image) return {};
    if (color) *color = edgeColor(image.p);
    return Glib::wrap(gdk_texture_new_for_pixbuf(image.p));
}

void ChannelIconStore::publishIcon(const std::string& id, GdkPixbuf* image) {
    // The colour is settled before the icon is replaced, and an old one is removed when the new
    // picture yields none, so a ground colour never belongs to an earlier picture.
    if (auto color = edgeColor(image))
        grounds_[id] = *color;
    else
        grounds_.erase(id);
    // The dictionary is copied, changed and assigned as a whole, since assigning to the published
    // value is what makes the change known.
    auto next = icons.get();
    next[id] = Glib::wrap(gdk_texture_new_for_pixbuf(image));
    icons = std::move(next);
}

void ChannelIconStore::publishArtwork(const std::string& id, GdkPixbuf* image) {
    auto next = artwork.get();
    next[id] = Glib::wrap(gdk_texture_new_for_pixbuf(image));
    artwork = std::move(next);
}

// Lookups ---------------------------------------------------------------------

Glib::RefPtr<Gdk::Texture> ChannelIconStore::icon(const Channel& channel) {
    const std::string& id = channel.id;
    if (auto it = icons->find(id); it != icons->end()) return it->second;
    std::optional<IconColor> color;
    if (auto shipped = fromFile(setup_.bundle / (id + "-icon.png"), &color)) {
        if (color) grounds_[id] = *color;
        auto next = icons.get();
        next[id] = shipped;
        icons = std::move(next);
        return shipped;
    }
    // Tested before the cache is read, so that the main loop leaves the channel's file alone while
    // a search may still be producing it.
    if (inFlight_.count(id)) return {};  // one search at a time per channel
    if (auto cached = fromFile(iconFile(id), &color)) {
        if (color) grounds_[id] = *color;
        auto next = icons.get();
        next[id] = cached;
        icons = std::move(next);
        return cached;
    }
    // A channel with a parent and no App Store id has its own route through the search. Its id
    // stays in the set whether or not a picture is found, while other channels may search again
    // after one that found nothing.
    if (channel.parentID && !channel.appStoreID) {
        // A hub's own icon is fetched once per process.
        if (!iconRequested_.insert(id).second) return {};
    }
    startSearch(channel);
    return {};
}

void ChannelIconStore::startSearch(const Channel& channel) {
    // Marked before the work is posted, so a further lookup in the meantime starts no second
    // search. The mark is removed by a job posted after the search's own publishing job.
    inFlight_.insert(channel.id);
    // The local app's icon comes from the icon theme, which only the main
    // loop may ask.
    std::optional<fs::path> local;
    if (!(channel.parentID && !channel.appStoreID)) local = setup_.localIcon(channel);
    // The channel and the local path are captured by value, as the caller's reference may be gone
    // when the queue gets to them. The plain `this` holds because the queue is joined before the
    // members it uses are destroyed.
    queue_.post([this, channel, local] {
        search(channel, local);
        onMain([this, id = channel.id] { inFlight_.erase(id); });
    });
}

void ChannelIconStore::search(const Channel& channel, std::optional<fs::path> local) {
    const std::string& id = channel.id;
    const fs::path file = iconFile(id);
    if (channel.parentID && !channel.appStoreID) {
        if (channel.brandIconURL)
            download({*channel.brandIconURL}, id, file);
        else
            fetchOGImage(channel, file);
        return;
    }
    if (channel.appStoreID) {
        auto found = lookupArtwork(*channel.appStoreID, false);
        // The address comes from the service's answer, so it must prove to be http(s) before it is
        // used; otherwise the search goes on with the local app.
        if (!found.empty() && resolve(found.front(), found.front())) {
            download({found.front()}, id, file);  // its failure ends the search
            return;
        }
    }
    // No App Store id, or its lookup found nothing: the local app, else the start page.
    if (local && useLocal(id, *local, file)) return;
    fetchTouchIcon(channel, file);
}

std::vector<std::string> ChannelIconStore::lookupArtwork(std::int64_t appID, bool tv) {
    if (setup_.lookupBase.empty()) return {};
    std::string url = setup_.lookupBase + "/lookup?id=" + std::to_string(appID) +
                      (tv ? "&entity=tvSoftware&country=us" : "&country=us");
    auto answer = fetch(url, false, pageCap);
    if (answer.status != 200 || answer.body.empty()) return {};
    // With exceptions turned off, malformed JSON yields a discarded value, which is not an object
    // and ends at the next test.
    auto body = nlohmann::json::parse(answer.body, nullptr, false);
    if (!body.is_object()) return {};
    auto results = body.find("results");
    if (results == body.end() || !results->is_array()) return {};
    return stringsOf(*results);
}

bool ChannelIconStore::useLocal(const std::string& id, const fs::path& icon, const fs::path& file) {
    // Loads to fit a 512 pixel square with the proportions kept. Unlike `fitted`, this also
    // enlarges, so a small or vector icon comes out at full size.
    GdkPixbuf* raw = gdk_pixbuf_new_from_file_at_size(icon.c_str(), iconSide, iconSide, nullptr);
    if (!raw) return false;
    PixbufRef image(raw);
    if (auto bytes = png(image.p, iconSide)) AtomicFile::replace(file, *bytes, {.mode = 0644});
    // Held through a shared pointer so that the job, which must be copyable for std::function,
    // keeps the pixels alive until it has run on the main loop.
    auto held = std::make_shared<PixbufRef>(image);
    onMain([this, id, held] { publishIcon(id, held->p); });
    return true;
}

bool ChannelIconStore::download(const std::vector<std::string>& urls, const std::string& id, const fs::path& file) {
    // The addresses are in order of preference and the first usable picture wins; a failed
    // request, undecodable bytes or a width under 64 pixels just moves on to the next.
    for (auto& url : urls) {
        auto answer = fetch(url, true, imageCap);
        if (answer.status != 200 || answer.body.empty()) continue;
        PixbufRef image(decode(answer.body));
        if (!image || gdk_pixbuf_get_width(image.p) < minimumIconWidth) continue;
        // What the views get is what the cache keeps: at most 512 pixels a side.
        auto held = std::make_shared<PixbufRef>(fitted(image.p, iconSide));
        if (!*held) continue;
        auto bytes = png(held->p, iconSide);
        AtomicFile::replace(file, bytes ? *bytes : answer.body, {.mode = 0644});  // a failed write keeps it in memory only
        onMain([this, id, held] { publishIcon(id, held->p); });
        return true;
    }
    return false;
}

bool ChannelIconStore::fetchTouchIcon(const Channel& channel, const fs::path& file) {
    auto page = fetch(channel.startURL, true, pageCap);
    if (page.body.empty() || !utf8(page.body)) return false;
    // After a redirect, relative links belong to the final address, not to the start address.
    std::string base = page.url.empty() ? channel.startURL : page.url;
    std::vector<std::string> candidates;
    for (auto& href : iconHrefs(page.body))
        if (auto url = resolve(base, href)) candidates.push_back(*url);
    if (auto fallback = resolve(base, "/apple-touch-icon.png")) candidates.push_back(*fallback);
    return download(candidates, channel.id, file);
}

bool ChannelIconStore::fetchOGImage(const Channel& channel, const fs::path& file) {
    auto page = fetch(channel.startURL, true, pageCap);
    if (page.body.empty() || !utf8(page.body)) return false;
    auto content = metaContent(page.body, "og:image");
    if (!content) return false;
    auto url = resolve(page.url.empty() ? channel.startURL : page.url, *content);
    if (!url) return false;
    // There is just this one candidate, so a failure ends the search, and no minimum width is
    // asked of it as in `download`.
    auto answer = fetch(*url, false, imageCap);
    if (answer.status != 200 || answer.body.empty()) return false;
    PixbufRef image(decode(answer.body));
    if (!image) return false;
    auto held = std::make_shared<PixbufRef>(fitted(image.p, iconSide));
    if (!*held) return false;
    if (auto bytes = png(held->p, iconSide)) AtomicFile::replace(file, *bytes, {.mode = 0644});
    onMain([this, id = channel.id, held] { publishIcon(id, held->p); });
    return true;
}

Glib::RefPtr<Gdk::Texture> ChannelIconStore::tvArtwork(const Channel& channel) {
    const std::string& id = channel.id;
    if (auto it = artwork->find(id); it != artwork->end()) return it->second;
    // Stores the texture in the published dictionary and passes it on, so later calls end at the
    // first lookup.
    auto remember = [&](Glib::RefPtr<Gdk::Texture> t) {
        auto next = artwork.get();
        next[id] = t;
        artwork = std::move(next);
        return t;
    };
    if (auto shipped = fromFile(setup_.bundle / (id + "-tv.png"), nullptr)) return remember(shipped);
    if (!channel.appStoreID) return {};
    // The mark is set before the cache is read and never removed, so neither the file nor the
    // network is tried a second time, even after a failure.
    if (!artworkRequested_.insert(id).second) return {};  // once per process
    if (auto cached = fromFile(tvFile(id), nullptr)) return remember(cached);
    queue_.post([this, channel] { tvSearch(channel); });
    return {};
}

void ChannelIconStore::tvSearch(const Channel& channel) {
    // Reading the id without a test relies on `tvArtwork`, which returns early for channels that
    // have none.
    auto found = lookupArtwork(*channel.appStoreID, true);
    auto wide = std::find_if(found.begin(), found.end(), [](auto& u) { return u.find(".lsr/") != std::string::npos; });
    if (wide == found.end()) return;
    std::string url = *wide;
    auto at = url.find("/512x512bb.jpg");
    if (at == std::string::npos) return;
    // Asks for a larger, wide rendering by changing only the end of the address:
    // ".../512x512bb.jpg" becomes ".../1600x960bb.png". An address without that ending was dropped
    // above.
    url.replace(at, std::string_view("/512x512bb.jpg").size(), "/1600x960bb.png");
    if (!resolve(url, url)) return;
    auto answer = fetch(url, false, imageCap);
    if (answer.status != 200 || answer.body.empty()) return;
    PixbufRef image(decode(answer.body));
    // A square picture is refused as well, since the width must exceed the height: 1600x960
    // passes, 512x512 does not.
    if (!image || gdk_pixbuf_get_width(image.p) <= gdk_pixbuf_get_height(image.p)) return;  // landscape only
    // The received bytes are cached as they are, without scaling or encoding anew, and only after
    // they have decoded. Reading them back goes by content, not by the file's extension.
    AtomicFile::replace(tvFile(channel.id), answer.body, {.mode = 0644});
    auto held = std::make_shared<PixbufRef>(image);
    onMain([this, id = channel.id, held] { publishArtwork(id, held->p); });
}

Glib::RefPtr<Gdk::Texture> ChannelIconStore::background(const Channel& channel) {
    if (auto it = backgrounds_.find(channel.id); it != backgrounds_.end()) return it->second;
    // Backgrounds come from the shipped pictures alone. Only a found one is remembered, so a
    // channel without one has its file looked for on each call.
    auto shipped = fromFile(setup_.bundle / (channel.id + "-bg.png"), nullptr);
    if (shipped) backgrounds_[channel.id] = shipped;
    return shipped;
}

std::optional<IconColor> ChannelIconStore::groundColor(const Channel& channel) const {
    // Answers only for an icon already in memory and starts no search; callers get a colour once
    // `icon` or a finished search has supplied the picture.
    if (!icons->count(channel.id)) return std::nullopt;
    auto it = grounds_.find(channel.id);
    if (it == grounds_.end()) return std::nullopt;
    return it->second;
}

}  // namespace orlen
