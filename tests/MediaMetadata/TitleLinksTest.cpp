/*
 * Checks the links to film and series sites that TitleLinks builds from a title, a kind, optional
 * TMDB and IMDb ids and a set of hosts. A usable id gives a direct page on the sites that take it,
 * and otherwise the title becomes a search address. Links whose address would not parse are left
 * out. The expected lists are written out in full because the order of the sites is part of the
 * result.
 */
#include <gtest/gtest.h>

#include "MediaMetadata/TitleLinks.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/HttpClient.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using Kind = TitleLinks::Kind;
using Link = TitleLinks::Link;

// Passes default hosts, so the expected addresses name the public sites.
std::vector<Link> linksOf(std::string_view title, Kind kind, std::optional<std::int64_t> tmdb = {},
                          std::optional<std::string> imdb = {}) {
    return TitleLinks::links(title, kind, tmdb, imdb, {});
}

// Keeps only the site names, for checks where it matters which links exist but not where they
// lead.
std::vector<std::string> sites(const std::vector<Link>& links) {
    std::vector<std::string> out;
    for (auto& l : links) out.push_back(l.site);
    return out;
}

TEST(TitleLinks, TheQueryText) {
    // The title is trimmed and then percent-encoded byte by byte in UTF-8, so é becomes %C3%A9,
    // while the signs in the second row pass unchanged. A title of nothing but white space, the
    // ideographic space included, gives an empty query, as does one that is not valid UTF-8.
    std::vector<std::pair<std::string, std::string>> cases{
        {"  Fast & Furious?/+=#\n", "Fast%20%26%20Furious%3F%2F%2B%3D%23"},
        {"AZaz09!$'()*,-.:;@_~", "AZaz09!$'()*,-.:;@_~"},
        {"Am\u00E9lie %", "Am%C3%A9lie%20%25"},
        {"\u3000\t", ""},
        {"bad \xff", ""},
    };
    for (auto& [title, query] : cases) EXPECT_EQ(TitleLinks::query(title), query) << title;
}

TEST(TitleLinks, EveryKindInOrder) {
    const std::string q = "Up%20%26%20Away%3F%2F%2B%3D";
    const std::string title = " Up & Away?/+= ";
    // With both ids, three links go straight to the title; Rotten Tomatoes takes neither id and
    // stays a search.
    EXPECT_EQ(linksOf(title, Kind::film, 603, "tt0133093"),
              (std::vector<Link>{{"IMDb", "https://www.imdb.com/title/tt0133093/"},
                                 {"Rotten Tomatoes", "https://www.rottentomatoes.com/search?search=" + q},
                                 {"Letterboxd", "https://letterboxd.com/tmdb/603/"},
                                 {"Trakt", "https://trakt.tv/search/tmdb/603?id_type=movie"}}));
    EXPECT_EQ(linksOf(title, Kind::film),
              (std::vector<Link>{{"IMDb", "https://www.imdb.com/find/?q=" + q},
                                 {"Rotten Tomatoes", "https://www.rottentomatoes.com/search?search=" + q},
                                 {"Letterboxd", "https://letterboxd.com/search/films/" + q + "/"},
                                 {"Trakt", "https://trakt.tv/search?query=" + q}}));
    // A series has no Letterboxd link. The TMDB id is used by Trakt with the type show, while
    // IMDb, lacking its own id, falls back to a search.
    EXPECT_EQ(linksOf(title, Kind::series, 1399),
              (std::vector<Link>{{"IMDb", "https://www.imdb.com/find/?q=" + q},
                                 {"Rotten Tomatoes", "https://www.rottentomatoes.com/search?search=" + q},
                                 {"Trakt", "https://trakt.tv/search/tmdb/1399?id_type=show"}}));
    EXPECT_EQ(linksOf(title, Kind::anime),
              (std::vector<Link>{{"IMDb", "https://www.imdb.com/find/?q=" + q},
                                 {"Rotten Tomatoes", "https://www.rottentomatoes.com/search?search=" + q},
                                 {"Trakt", "https://trakt.tv/search?query=" + q},
                                 {"AniList", "https://anilist.co/search/anime?search=" + q},
                                 {"MyAnimeList", "https://myanimelist.net/anime.php?q=" + q + "&cat=anime"}}));
    // An id changes where the Trakt link leads, not which sites are listed.
    EXPECT_EQ(sites(linksOf("X", Kind::anime, 5)),
              (std::vector<std::string>{"IMDb", "Rotten Tomatoes", "Trakt", "AniList", "MyAnimeList"}));
}

TEST(TitleLinks, IdsThatDoNotCountAndBlankTitles) {
    // Zero and negative ids count as absent, so all four links remain, as searches.
    for (std::int64_t id : {0, -7}) {
        auto links = linksOf("Film", Kind::film, id);
        ASSERT_EQ(links.size(), 4u);
        EXPECT_EQ(links[2].url, "https://letterboxd.com/search/films/Film/") << id;
        EXPECT_EQ(links[3].url, "https://trakt.tv/search?query=Film") << id;
    }
    // An IMDb id must be a lower-case tt followed by ASCII digits and nothing else. Arabic digits
    // are refused, and so is "tt12/../x", which would otherwise change the path of the address.
    for (const char* id : {"tt", "tt12a", "0133093", "TT0133093", "tt\u0661\u0662\u0663", "tt12/../x"})
        EXPECT_EQ(linksOf("Film", Kind::film, {}, std::string(id))[0].url, "https://www.imdb.com/find/?q=Film") << id;

    for (Kind kind : {Kind::film, Kind::series, Kind::anime}) {
        // A blank title leaves nothing to search for, so only links made from a valid id can
        // remain.
        EXPECT_TRUE(linksOf(" \n", kind).empty());
        EXPECT_TRUE(linksOf("", kind, 0, "tt1x").empty());
        EXPECT_EQ(linksOf("  ", kind, {}, "tt0133093"),
                  (std::vector<Link>{{"IMDb", "https://www.imdb.com/title/tt0133093/"}}));
    }
    // Both ids give their direct links even without a title; the AniList and MyAnimeList searches
    // drop out.
    EXPECT_EQ(linksOf("\t", Kind::anime, 42, "tt7"),
              (std::vector<Link>{{"IMDb", "https://www.imdb.com/title/tt7/"},
                                 {"Trakt", "https://trakt.tv/search/tmdb/42?id_type=show"}}));
}

TEST(TitleLinks, HostsFromTheSettings) {
    Defaults settings("links", test::freshFolder("title-links"), Defaults::Mode::Memory);
    // A port is accepted as part of a host. A path, a query or a user name is not, and the default
    // host is kept for that site alone.
    settings.set("orlen.titleLinks.imdbHost", "imdb.example.org:8443");
    settings.set("orlen.titleLinks.traktHost", "evil.example/x?y=");
    settings.set("orlen.titleLinks.aniListHost", "user@anilist.example");
    auto hosts = TitleLinks::Hosts::configured(settings);
    EXPECT_EQ(hosts.imdb, "imdb.example.org:8443");
    EXPECT_EQ(hosts.trakt, "trakt.tv") << "a value that is no host is passed over";
    EXPECT_EQ(hosts.aniList, "anilist.co");
    auto links = TitleLinks::links("A", Kind::anime, {}, {}, hosts);
    EXPECT_EQ(links[0].url, "https://imdb.example.org:8443/find/?q=A");

    TitleLinks::Hosts broken;
    // Set directly, this host has not passed through configured(), so links() has to refuse it
    // itself.
    broken.rottenTomatoes = "bad host";
    EXPECT_EQ(sites(TitleLinks::links("A", Kind::series, {}, {}, broken)),
              (std::vector<std::string>{"IMDb", "Trakt"})) << "an address that does not parse is left out";
}

TEST(TitleLinks, TheHostAloneDecidesWhetherALinkIsMade) {
    // Links are made with each host checked once; every address they give
    // up must parse whole, and no address that would parse is dropped.
    const std::vector<std::string> hostTable{"bad host", "", "a:99999", "[::1]:8443", "x.example/path", "h#frag",
                                             "h?q=1",    "user@h", "h:", "example.org:8443", "\u00E9t\u00E9.example",
                                             "tab\there"};
    // Once without ids and once with both, so that search and direct addresses are both tried with
    // each host.
    const std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::string>>> ids{
        {std::nullopt, std::nullopt}, {603, "tt0133093"}};
    for (const std::string& host : hostTable)
        for (Kind kind : {Kind::film, Kind::series, Kind::anime})
            for (const auto& [tmdb, imdb] : ids) {
                // The same host is given to every site, so the value under test decides about each
                // link.
                TitleLinks::Hosts hosts{host, host, host, host, host, host};
                const auto made = TitleLinks::links(" Up & Away?/+=! $'()*,-.:;@_~ ", kind, tmdb, imdb, hosts);
                // The public hosts give every link; each with this host
                // instead is expected when that whole address parses.
                const auto all = TitleLinks::links(" Up & Away?/+=! $'()*,-.:;@_~ ", kind, tmdb, imdb, {});
                std::vector<std::string> expected;
                for (const Link& link : all) {
                    const std::string rest = link.url.substr(link.url.find('/', std::string("https://").size()));
                    if (HttpClient::isValidURL("https://" + host + rest)) expected.push_back(link.site);
                }
                // This catches errors in both directions: a link that should have been dropped and
                // one dropped without need.
                EXPECT_EQ(sites(made), expected) << host;
                for (const Link& link : made) EXPECT_TRUE(HttpClient::isValidURL(link.url)) << link.url;
            }
}

}  // namespace
}  // namespace orlen
