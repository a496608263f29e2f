/*
 * Builds a plain text report of what TMDB and TVmaze currently say about a list of shows. parseIDs
 * reads the ids, report obtains one TMDB client and passes it to checkShow for each id in turn,
 * and write stores the text. A failed look-up of one show becomes text in the report, so the shows
 * after it are still checked. The IMDb id from TMDB is what tvmazeLine uses to find the show on
 * TVmaze.
 */
#include "UpNext/LiveCheck.hpp"

#include <charconv>
#include <exception>

#include "Core/Ascii.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen::LiveCheck {

namespace {

// The item type has to be spelled out at the call, since it cannot be deduced from a lambda or
// function passed as a std::function.
template <class T>
std::string bracketed(const std::vector<T>& items, const std::function<std::string(const T&)>& text) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + text(items[i]);
    return out + "]";
}

std::string number(const std::int64_t& n) { return std::to_string(n); }

template <class Episode>
std::string codeAndDate(const std::optional<Episode>& episode) {
    // Two dashes, one for the code and one for the date, keep the number of fields the same when
    // there is no episode.
    if (!episode) return "- -";
    return episode->code() + " " + episode->airDate.value_or("-");
}

std::string tvmazeLine(TVmaze& tvmaze, const std::optional<std::string>& imdb, double now) {
    if (!imdb) return "  tvmaze=unavailable (no IMDb id to find its schedule by)";
    std::optional<TVmaze::Show> show;
    try {
        show = tvmaze.lookup(*imdb, true);
    } catch (const std::exception& e) {
        return std::string("  tvmaze=FAILED (") + e.what() + ")";
    }
    if (!show) return "  tvmaze=unavailable (not on TVmaze)";
    auto upcoming = show->upcoming(60, now);
    return "  tvmaze=" + std::to_string(show->tvmazeID) + " outlet=" + show->outlet.value_or("-") +
           " kind=" + std::string(rawValue(show->kind)) + " last_aired=" + codeAndDate(show->lastAired(now)) +
           " upcoming=" + bracketed<TVmazeAiring>(upcoming, [](const TVmazeAiring& a) {
               return a.code() + " " + a.airDate.value_or("-");
           });
}

void checkShow(std::string& out, std::int64_t id, TMDB& tmdb, const Clients& clients) {
    TMDB::Series series;
    try {
        series = tmdb.tv(id);
    } catch (const std::exception& e) {
        out += "show=" + std::to_string(id) + " ERROR " + e.what() + "\n";
        return;
    }
    std::vector<std::int64_t> providers;
    try {
        providers = tmdb.streamingProviderIDs(id, "US");
    } catch (const std::exception&) {
        providers.clear();
    }
    out += "show=" + std::to_string(id) + " name=" + series.name + " status=" + series.status.value_or("?") +
           " tmdb_last=" + codeAndDate(series.last) + " tmdb_next=" + codeAndDate(series.next) +
           " providers=" + bracketed<std::int64_t>(providers, number) + "\n";
    auto tvmaze = clients.tvmaze();
    std::optional<std::string> imdb;
    try {
        imdb = tmdb.imdbID(id);
    } catch (const std::exception& e) {
        out += std::string("  tvmaze=FAILED (") + e.what() + ")\n";
        return;
    }
    out += tvmazeLine(*tvmaze, imdb, clients.now()) + "\n";
}

}  // namespace

std::vector<std::int64_t> parseIDs(std::string_view idList) {
    std::vector<std::int64_t> ids;
    std::size_t start = 0;
    // The start may equal the size, as after the comma in "5,"; the piece is then empty and is
    // skipped.
    while (start <= idList.size()) {
        auto comma = idList.find(',', start);
        auto length = comma == std::string_view::npos ? std::string_view::npos : comma - start;
        auto piece = Ascii::trim(idList.substr(start, length), Ascii::whiteSpace);
        if (!piece.empty()) {
            std::string_view digits = piece;
            // from_chars accepts a minus sign but no plus, so the plus is removed by hand. The
            // test below refuses "+-5", which would otherwise read as -5.
            if (digits.front() == '+') digits.remove_prefix(1);
            std::int64_t value = 0;
            auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // The whole piece must be a number that fits: "12a" and an overflowing value are left
            // out without a message, so "12, x, +7" gives 12 and 7.
            bool whole = error == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
                         !(piece.front() == '+' && digits.front() == '-');
            if (whole) ids.push_back(value);
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return ids;
}

std::string report(const std::vector<std::int64_t>& ids, const Clients& clients) {
    std::string out = "ids=" + bracketed<std::int64_t>(ids, number) + "\n";
    std::unique_ptr<TMDB> tmdb;
    // This text is used when the factory returns no client without throwing; a TMDB error replaces
    // it with its own description.
    std::string noClient = TMDB::Failures::describe(TMDB::Failures::Kind::noKey, "", 0);
    try {
        tmdb = clients.tmdb();
    } catch (const TMDB::Err& e) {
        noClient = e.description();
    }
    if (!tmdb) {
        out += "ERROR no TMDB client: " + noClient + "\n";
    } else {
        for (auto id : ids) checkShow(out, id, *tmdb, clients);
    }
    // The closing line is also written when there was no client, so it marks the end of the report
    // and not success.
    return out + "state=done\n";
}

bool write(const std::filesystem::path& path, const std::string& text) {
    AtomicFile::Options options;
    // Only the owner may read or write the report.
    options.mode = 0600;
    options.durable = false;
    options.createFolders = false;
    return !AtomicFile::replace(path, text, options);
}

}  // namespace orlen::LiveCheck
