/*
 * Holds the built-in channels and answers lookups by id. `make` joins the path of each row to a
 * host from a table and then adds the few extras that belong to single channels; `builtin` keeps
 * one list made from the default hosts. `channel` searches that list first and the user's own
 * sites second. `ChannelStores::identifier` follows a channel to the one whose sign-in it uses
 * before asking for the store's identifier.
 */
#include "ChannelModel/ChannelCatalog.hpp"

#include "ChannelModel/ChannelStorePartition.hpp"
#include "ChannelModel/CustomChannels.hpp"

namespace orlen {

// Keys name hosts, not channels: "amazon" serves both the primevideo and hidive rows, and
// "disneyplus" serves its own row and those of its hubs. The values end without a slash because
// the paths joined to them begin with one. The "marvel" and "nickelodeon" hosts are used for icons
// alone, as those two channels open on a page of their parent's host.
const ChannelCatalog::HostTable& ChannelCatalog::defaultHosts() {
    // Built on the first call and kept to the end of the program, so the returned reference stays
    // good.
    static const HostTable hosts = {
        {"netflix", "https://www.netflix.com"},
        {"disneyplus", "https://www.disneyplus.com"},
        {"hbomax", "https://play.hbomax.com"},
        {"paramountplus", "https://www.paramountplus.com"},
        {"peacock", "https://www.peacocktv.com"},
        {"crunchyroll", "https://www.crunchyroll.com"},
        {"amazon", "https://www.amazon.com"},
        {"appletv", "https://tv.apple.com"},
        {"youtube", "https://www.youtube.com"},
        {"spotify", "https://open.spotify.com"},
        {"applemusic", "https://music.apple.com"},
        {"amazonmusic", "https://music.amazon.com"},
        {"youtubemusic", "https://music.youtube.com"},
        {"suno", "https://suno.com"},
        {"udio", "https://www.udio.com"},
        {"soundcloud", "https://soundcloud.com"},
        {"tidal", "https://listen.tidal.com"},
        {"pandora", "https://www.pandora.com"},
        {"deezer", "https://www.deezer.com"},
        {"britbox", "https://www.britbox.com"},
        {"starz", "https://www.starz.com"},
        {"tubi", "https://tubitv.com"},
        {"marvel", "https://www.marvel.com"},
        {"nickelodeon", "https://www.nick.com"},
    };
    return hosts;
}

// Builds a fresh list on each call and changes nothing outside it, so a list made from another
// table does not touch the one `builtin` keeps.
std::vector<Channel> ChannelCatalog::make(const HostTable& hosts) {
    // A table passed in must hold each key used below, icons included: a missing one throws here
    // instead of leaving a channel with a path and no host. For example, "disneyplus" with
    // "/brand/pixar" gives the start page of the pixar channel.
    auto at = [&](const char* key, const std::string& path) { return hosts.at(key) + path; };
    using S = std::optional<std::string>;
    using I = std::optional<std::int64_t>;
    const S none;
    const I noApp;
    // Arguments go by position, and the two flags side by side are easy to swap without an error:
    // first whether full screen needs help, then whether the channel is hidden by default. In the
    // paramountplus row `true, false` means help and visible; in the natgeo row `false, true`
    // means no help and hidden.
    auto row = [](std::string id, std::string name, std::string category, S parent, std::uint32_t hex, bool help,
                  bool hidden, S webApp, I app, std::string start, std::string note) {
        Channel c;
        c.id = std::move(id);
        c.name = std::move(name);
        c.startURL = std::move(start);
        c.brandHex = hex;
        c.fullscreenNeedsHelp = help;
        c.safariWebApp = std::move(webApp);
        c.note = std::move(note);
        c.appStoreID = app;
        // Starts empty for each row; the loop after the list fills it in where a channel has one.
        c.injectedCSS = std::nullopt;
        c.blocksAdsByDefault = false;
        // False for each row made here, since these are the built-in channels and not the user's
        // sites.
        c.isCustom = false;
        // Nullopt gives the channel a store of its own; otherwise it shares the store of the named
        // channel.
        c.parentID = std::move(parent);
        c.hiddenByDefault = hidden;
        c.category = std::move(category);
        c.brandIconURL = std::nullopt;
        return c;
    };
    // The order here is the order `builtin` returns. A parent is the id of a row, not a host key:
    // hidive names "primevideo" though its host key is "amazon". The parents named here have no
    // parent themselves, and must not get one, because `storeChannelID` goes up a single step.
    // Category and parent are independent: amazonmusic is "music" and still uses the sign-in of
    // primevideo. Web app names are compared exactly, so the no-break space in the hbomax row
    // counts. Changing an id also changes what its store is looked up by.
    std::vector<Channel> list = {
        row("netflix", "Netflix", "video", none, 0xE50914, false, false, S("Netflix"), I(363590051),
            at("netflix", "/browse"), protectedNote),
        row("disneyplus", "Disney+", "video", none, 0x113CCF, false, false, S("Disney+"), I(1446075923),
            at("disneyplus", "/"), protectedNote),
        row("hbomax", "HBO Max", "video", none, 0x5822B4, false, false, S("HBO\u00A0Max"), I(1666653815),
            at("hbomax", "/"), protectedNote),
        row("paramountplus", "Paramount+", "video", none, 0x0064FF, true, false, S("Paramount+"), I(530168168),
            at("paramountplus", "/"), "The site ships no keyboard shortcuts; Orlen supplies all of them."),
        row("peacock", "Peacock", "video", none, 0x141414, false, false, S("Peacock"), I(1508186374),
            at("peacock", "/watch/home"), protectedNote),
        row("crunchyroll", "Crunchyroll", "video", none, 0xF47521, false, false, S("Crunchyroll"), I(329913454),
            at("crunchyroll", "/"), protectedNote),
        row("primevideo", "Prime Video", "video", none, 0x1399FF, false, false, none, I(545519333),
            at("amazon", "/gp/video/storefront"), protectedNote),
        row("appletv", "Apple TV", "video", none, 0x1C1C1E, false, false, none, I(1174078549), at("appletv", "/"),
            protectedNote),
        row("youtube", "YouTube", "video", none, 0xFF0000, false, false, none, I(544007664), at("youtube", "/"),
            "4K plays here. Native arrows seek 5 s; Orlen makes them 10 s."),
        row("hidive", "HIDIVE", "hub", S("primevideo"), 0x00AEEF, false, false, none, I(1233367570),
            at("amazon", "/gp/video/storefront?benefitId=hidiveus"),
            "Your HIDIVE subscription through Prime Video; uses the Prime Video sign-in."),
        row("anione", "Ani-One Asia", "hub", S("youtube"), 0xFF0000, false, true, none, noApp,
            at("youtube", "/@AniOneAsia/videos"),
            "Ani-One Asia, licensed anime free with ads on YouTube; uses the YouTube sign-in."),
        row("marvel", "Marvel", "hub", S("disneyplus"), 0xEC1D24, false, false, none, noApp,
            at("disneyplus", "/brand/marvel"), "The Marvel hub on Disney+; uses the Disney+ sign-in."),
        row("starwars", "Star Wars", "hub", S("disneyplus"), 0x111111, false, false, none, I(960108075),
            at("disneyplus", "/brand/star-wars"), "The Star Wars hub on Disney+; uses the Disney+ sign-in."),
        row("pixar", "Pixar", "hub", S("disneyplus"), 0x0F5AA8, false, false, none, noApp,
            at("disneyplus", "/brand/pixar"), "The Pixar hub on Disney+; uses the Disney+ sign-in."),
        row("natgeo", "National Geographic", "hub", S("disneyplus"), 0x1A1A1A, false, true, none, noApp,
            at("disneyplus", "/brand/national-geographic"),
            "The National Geographic hub on Disney+; uses the Disney+ sign-in."),
        row("hulu", "Hulu", "hub", S("disneyplus"), 0x1CE783, false, false, none, I(376510438),
            at("disneyplus", "/browse/hulu"),
            "The Hulu hub on Disney+; uses the Disney+ sign-in. Visible by default with Pixar and Star Wars "
            "(changed 2026-09-07: Hulu, Pixar and Star Wars added under Disney+)."),
        row("spotify", "Spotify", "music", none, 0x1DB954, true, false, none, I(324684580), at("spotify", "/"),
            "The Spotify web player."),
        row("applemusic", "Apple Music", "music", none, 0xFA243C, true, false, none, I(1108187390),
            at("applemusic", "/"), "Apple Music on the web."),
        row("amazonmusic", "Amazon Music", "music", S("primevideo"), 0x25D1DA, true, false, none, I(510855668),
            at("amazonmusic", "/"), "Amazon Music on the web; uses the Prime Video sign-in."),
        row("youtubemusic", "YouTube Music", "music", S("youtube"), 0xFF0000, true, false, none, I(1017492454),
            at("youtubemusic", "/"), "YouTube Music; uses the YouTube sign-in."),
        row("suno", "Suno", "music", none, 0x111111, true, false, none, I(6480136315), at("suno", "/"),
            "Suno, the AI music maker."),
        row("udio", "Udio", "music", none, 0x7C3AED, true, true, none, noApp, at("udio", "/"), "Udio, AI music."),
        row("soundcloud", "SoundCloud", "music", none, 0xFF5500, true, true, none, I(336353151),
            at("soundcloud", "/"), "SoundCloud."),
        row("tidal", "TIDAL", "music", none, 0x000000, true, true, none, I(913943275), at("tidal", "/"),
            "TIDAL web player."),
        row("pandora", "Pandora", "music", none, 0x3668FF, true, true, none, I(284035177), at("pandora", "/"),
            "Pandora."),
        row("deezer", "Deezer", "music", none, 0xA238FF, true, true, none, I(292738169), at("deezer", "/"),
            "Deezer."),
        row("showtime", "Showtime", "hub", S("paramountplus"), 0xB00020, true, true, none, noApp,
            at("paramountplus", "/brands/showtime/"),
            "The Showtime hub on Paramount+; uses the Paramount+ sign-in."),
        row("nickelodeon", "Nickelodeon", "hub", S("paramountplus"), 0xF57D0D, true, true, none, noApp,
            at("paramountplus", "/brands/nickelodeon/"),
            "The Nickelodeon hub on Paramount+; uses the Paramount+ sign-in."),
        row("peacock-nbcsports", "NBC Sports", "hub", S("peacock"), 0x0E4C92, false, true, none, noApp,
            at("peacock", "/sports"), "Sports on Peacock; uses the Peacock sign-in."),
        row("hbo-adultswim", "Adult Swim", "hub", S("hbomax"), 0x000000, false, true, none, noApp,
            at("hbomax", "/page/urn:hbo:page:adult-swim"),
            "Adult Swim on HBO Max; uses the HBO Max sign-in. Verify the hub URL on first open."),
        row("appletv-mls", "MLS Season Pass", "hub", S("appletv"), 0x0A3D62, false, true, none, noApp,
            at("appletv", "/us/channel/mls/tvs.sbd.7000"), "MLS Season Pass on Apple TV; uses the Apple TV sign-in."),
        row("britbox", "BritBox", "video", none, 0x1A1A1A, false, true, none, I(1206838907), at("britbox", "/us"),
            "BritBox on the web. Subscribed through Prime? Sign in with your Amazon account."),
        row("starz", "Starz", "video", none, 0x000000, false, true, none, I(550221096), at("starz", "/us/en/"),
            "Starz on the web. Subscribed through Prime? Sign in with your Amazon account."),
        row("tubi", "Tubi", "video", none, 0xFA382F, true, false, none, I(886445756), at("tubi", "/"),
            "Free, no account needed."),
    };
    // These extras have no argument in `row` and are matched by id. Renaming an id in the list
    // without changing it here drops the extra silently.
    for (auto& c : list) {
        // Hides the shop's navigation bars and footer around the video pages and takes away the
        // top padding of the player and the page. The `!important` marks let the rules win over
        // ordinary ones of the site. Only this channel gets them: a child such as hidive shares
        // the sign-in but does not inherit the style.
        if (c.id == "primevideo")
            c.injectedCSS =
                "#navbar, #nav-belt, #nav-main, #navbar-main, #skiplink, #nav-subnav, .nav-sprite-v1, #navFooter, "
                "#rhf, #navbar-backup-backup { display: none !important; } #dv-web-player, .av-page-desktop { "
                "padding-top: 0 !important; }";
        // The icon comes from the brand's own host, because the start page is on the parent's host
        // and would stand for the parent.
        if (c.id == "marvel") c.brandIconURL = at("marvel", "/assets/favicon/apple-touch-icon-180.png");
        if (c.id == "nickelodeon") c.brandIconURL = at("nickelodeon", "/apple-touch-icon.png");
    }
    return list;
}

const std::vector<Channel>& ChannelCatalog::builtin() {
    // Made once, on the first call, so later calls cost nothing and references into the list stay
    // valid.
    static const std::vector<Channel> list = make(defaultHosts());
    return list;
}

// Built-in channels are searched first, so a user's site with the same id cannot replace one. Ids
// must match exactly, including case; an unknown id gives nullopt. The caller gets a copy, which
// does not follow later changes.
std::optional<Channel> ChannelCatalog::channel(const std::string& id, const Defaults& defaults) {
    for (auto& c : builtin())
        if (c.id == id) return c;
    // Asked for again on each lookup that gets this far; no list of the user's sites is kept here.
    for (auto& c : CustomChannels::all(defaults))
        if (c.id == id) return c;
    return std::nullopt;
}

// The parent's id stands in for the channel's own when there is one. For hulu and pixar both,
// "disneyplus" is passed on, so they share one store and one sign-in; netflix has no parent and
// passes its own id.
std::string ChannelStores::identifier(const Channel& channel, bool verifyStores, Defaults& defaults) {
    return ChannelStorePartition::identifier(channel.storeChannelID(), verifyStores, defaults);
}

}  // namespace orlen
