#pragma once
// The outside reference pages of a film, a show or an anime: IMDb, Rotten
// Tomatoes, Letterboxd, Trakt, AniList and MyAnimeList, each a labelled https
// address. Nothing is opened or fetched here; callers show the list and open
// the chosen address in the browser.
//
// The six hosts are settings (the public sites by default); paths and query
// keys are fixed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

class Defaults;

struct TitleLinks {
    enum class Kind { film, series, anime };

    struct Link {
        std::string site;  // "IMDb", "Rotten Tomatoes", "Letterboxd", "Trakt", "AniList", "MyAnimeList"
        std::string url;
        const std::string& id() const { return site; }
        bool operator==(const Link&) const = default;
    };

    // Host names, each with an optional port.
    struct Hosts {
        std::string imdb = "www.imdb.com";
        std::string rottenTomatoes = "www.rottentomatoes.com";
        std::string letterboxd = "letterboxd.com";
        std::string trakt = "trakt.tv";
        std::string aniList = "anilist.co";
        std::string myAnimeList = "myanimelist.net";

        // The settings' hosts over the public ones; a value that is not a
        // host (with an optional port) is logged and passed over.
        static Hosts configured(const Defaults& settings);
    };

    // The title trimmed of white space, then percent-encoded as UTF-8 leaving
    // only ASCII letters, digits and ! $ ' ( ) * , - . : ; @ _ ~ (a blank is
    // %20); empty for text that is not UTF-8.
    static std::string query(std::string_view title);

    // IMDb (the title page for "tt" and ASCII digits, else a search), Rotten
    // Tomatoes, Letterboxd (films only), Trakt, then AniList and MyAnimeList
    // (anime only), in this order; a search link needs a title that is not
    // blank, and a TMDB id counts only from 1. An address that does not parse
    // is left out.
    static std::vector<Link> links(std::string_view title, Kind kind, std::optional<std::int64_t> tmdbID,
                                   const std::optional<std::string>& imdbID, const Hosts& hosts);

    // Which of the hosts make addresses that parse. Past the host, every
    // address `links` makes holds only what a path or query may hold (the
    // escaped title, an IMDb id of "tt" and digits, a number), so the host
    // alone decides: a caller making many lists checks the hosts once.
    struct UsableHosts {
        bool imdb = false;
        bool rottenTomatoes = false;
        bool letterboxd = false;
        bool trakt = false;
        bool aniList = false;
        bool myAnimeList = false;

        static UsableHosts of(const Hosts& hosts);
    };
    // The same as above with the hosts already checked (`usable` made from
    // `hosts`).
    static std::vector<Link> links(std::string_view title, Kind kind, std::optional<std::int64_t> tmdbID,
                                   const std::optional<std::string>& imdbID, const Hosts& hosts,
                                   const UsableHosts& usable);
};

}  // namespace orlen
