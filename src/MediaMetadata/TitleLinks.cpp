/*
 * Builds the web addresses under which a title can be looked up on several film and series sites.
 * The hosts come from the settings or their defaults, and each is tested once for whether it gives
 * a valid URL. For each site that suits the kind, links prefers an address made from a known id
 * and falls back to a search for the escaped title. A site with neither, or with an unusable host,
 * is left out.
 */
#include "MediaMetadata/TitleLinks.hpp"

#include <initializer_list>

#include "Core/PercentEscape.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"
#include "Platform/ServiceBase.hpp"
#include "MediaMetadata/MediaMetadataSettings.hpp"

namespace orlen {

namespace {

// Characters with a meaning of their own in a query, such as "&", "=", "+", "#" and "%", are not
// in the list, so a title cannot end its parameter or start another. Bytes of non-ASCII characters
// are not kept either.
bool keptInQuery(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!$'()*,-.:;@_~").find(static_cast<char>(c)) != std::string_view::npos;
}

// "tt" and at least one ASCII digit, nothing else.
bool isIMDbTitleID(const std::optional<std::string>& id) {
    if (!id || id->size() < 3 || !id->starts_with("tt")) return false;
    for (char c : std::string_view(*id).substr(2))
        if (c < '0' || c > '9') return false;
    return true;
}

// Writes to `host` only when the stored text is accepted, so on every other path the caller's
// default stands. The text must equal its own origin: "a.example:8443" does, while "a.example/x"
// does not, as an origin has no path.
void hostSetting(const Defaults& settings, const Setting<std::string>& setting, std::string& host) {
    auto text = setting.stored(settings);
    if (!text || text->empty()) return;
    // A host with an optional port: exactly what an https origin holds.
    if (auto base = ServiceBase::parse("https://" + *text); base && base->origin() == "https://" + *text) {
        host = *text;
        return;
    }
    Log::line(std::string("ORLEN_METADATA ignores the host in the setting ") + setting.key() + "; the default stays");
}

}  // namespace

TitleLinks::Hosts TitleLinks::Hosts::configured(const Defaults& settings) {
    Hosts hosts;
    hostSetting(settings, MediaMetadataSettings::imdbHost, hosts.imdb);
    hostSetting(settings, MediaMetadataSettings::rottenTomatoesHost, hosts.rottenTomatoes);
    hostSetting(settings, MediaMetadataSettings::letterboxdHost, hosts.letterboxd);
    hostSetting(settings, MediaMetadataSettings::traktHost, hosts.trakt);
    hostSetting(settings, MediaMetadataSettings::aniListHost, hosts.aniList);
    hostSetting(settings, MediaMetadataSettings::myAnimeListHost, hosts.myAnimeList);
    return hosts;
}

std::string TitleLinks::query(std::string_view title) {
    // The empty result counts as no title in links, which then offers only addresses made from
    // ids.
    if (!unicode::isValidUTF8(title)) return {};
    return percentEscaped(unicode::trimWhiteSpace(title), keptInQuery);
}

namespace {

// Every address begins its path with "/" and a letter after the host (an
// empty host makes that word the host, as before), so one such address
// stands for them all.
bool parses(const std::string& host) { return HttpClient::isValidURL("https://" + host + "/x"); }

}  // namespace

// The values are matched by position, so they must keep the order in which UsableHosts declares
// its members. The result depends on the hosts alone and can be reused for many titles.
TitleLinks::UsableHosts TitleLinks::UsableHosts::of(const Hosts& hosts) {
    return {parses(hosts.imdb),  parses(hosts.rottenTomatoes), parses(hosts.letterboxd),
            parses(hosts.trakt), parses(hosts.aniList),        parses(hosts.myAnimeList)};
}

std::vector<TitleLinks::Link> TitleLinks::links(std::string_view title, Kind kind, std::optional<std::int64_t> tmdbID,
                                                const std::optional<std::string>& imdbID, const Hosts& hosts) {
    return links(title, kind, tmdbID, imdbID, hosts, UsableHosts::of(hosts));
}

std::vector<TitleLinks::Link> TitleLinks::links(std::string_view title, Kind kind, std::optional<std::int64_t> tmdbID,
                                                const std::optional<std::string>& imdbID, const Hosts& hosts,
                                                const UsableHosts& usable) {
    const std::string q = query(title);
    const bool searchable = !q.empty();
    // A missing id, zero and negative numbers all count as no id.
    const std::int64_t tmdb = tmdbID.value_or(0);
    const bool hasTMDB = tmdb >= 1;
    const std::string tmdbText = hasTMDB ? std::to_string(tmdb) : std::string();
    std::vector<Link> out;
    out.reserve(5);  // the most a kind gets
    // Each address is made in one piece: "https://", the host, then the parts.
    auto add = [&](const char* site, const std::string& host, bool hostUsable,
                   std::initializer_list<std::string_view> rest) {
        if (!hostUsable) return;
        std::string url;
        std::size_t size = 8 + host.size();
        for (std::string_view part : rest) size += part.size();
        url.reserve(size);
        url.append("https://").append(host);
        for (std::string_view part : rest) url.append(part);
        out.push_back({site, std::move(url)});
    };

    // A well-formed id leads straight to the title's page, "tt1234567" to "/title/tt1234567/". A
    // malformed one is treated like a missing id and falls back to the search.
    if (isIMDbTitleID(imdbID))
        add("IMDb", hosts.imdb, usable.imdb, {"/title/", *imdbID, "/"});
    else if (searchable)
        add("IMDb", hosts.imdb, usable.imdb, {"/find/?q=", q});
    if (searchable) add("Rotten Tomatoes", hosts.rottenTomatoes, usable.rottenTomatoes, {"/search?search=", q});
    if (kind == Kind::film) {
        if (hasTMDB)
            add("Letterboxd", hosts.letterboxd, usable.letterboxd, {"/tmdb/", tmdbText, "/"});
        else if (searchable)
            add("Letterboxd", hosts.letterboxd, usable.letterboxd, {"/search/films/", q, "/"});
    }
    // TMDB numbers films and series separately, so the type must go with the id. Anime is asked
    // for as a show, like any kind that is not a film.
    if (hasTMDB)
        add("Trakt", hosts.trakt, usable.trakt,
            {"/search/tmdb/", tmdbText, "?id_type=", kind == Kind::film ? "movie" : "show"});
    else if (searchable)
        add("Trakt", hosts.trakt, usable.trakt, {"/search?query=", q});
    // Neither id is used for these two sites, so without a title they get no link.
    if (kind == Kind::anime && searchable) {
        add("AniList", hosts.aniList, usable.aniList, {"/search/anime?search=", q});
        add("MyAnimeList", hosts.myAnimeList, usable.myAnimeList, {"/anime.php?q=", q, "&cat=anime"});
    }
    return out;
}

}  // namespace orlen
