/*
 * Answers questions about a finished feed and gives its nested values equality and hashes. An
 * entry holds either a shared episode or a shared list of films, and a null from the matching
 * accessor tells which, so its id, comparison and hash all branch on that. The hashes nest: a week
 * takes in its cells, a cell its day, a day its entries. Lookups return pointers into the feed's
 * own vectors, so they must not outlive the feed or a change to those vectors.
 */
#include "ComingSoon/ComingSoonFeed.hpp"

#include "ComingSoon/ComingSoonImages.hpp"
#include "ComingSoon/FeedHash.hpp"

namespace orlen {

std::optional<std::string> ComingSoonFeed::EpisodeItem::posterURL(const ServiceBase& imageServer) const {
    return ComingSoonImages::tmdb(posterPath, ComingSoonImages::posterWidth, imageServer);
}

std::string ComingSoonFeed::EpisodeItem::label() const { return isPremiere ? "Season premiere, " + code : code; }

std::string ComingSoonFeed::FilmItem::accessLabel() const { return offers.empty() ? std::string() : offers.front().accessLabel; }

ComingSoonFeed::Entry ComingSoonFeed::Entry::episode(std::shared_ptr<const EpisodeItem> item) {
    // Replacing null here lets a null from episodeItem() mean only that the entry holds films;
    // id(), equality and the hash dereference filmItems() on that basis.
    return Entry(Value(item ? std::move(item) : std::make_shared<const EpisodeItem>()));
}

const ComingSoonFeed::EpisodeItem* ComingSoonFeed::Entry::episodeItem() const {
    const auto* item = std::get_if<std::shared_ptr<const EpisodeItem>>(&value_);
    return item ? item->get() : nullptr;
}

const std::vector<ComingSoonFeed::FilmItem>* ComingSoonFeed::Entry::filmItems() const {
    const auto* items = std::get_if<SharedList<FilmItem>>(&value_);
    return items ? &items->list() : nullptr;
}

bool ComingSoonFeed::Entry::operator==(const Entry& other) const {
    if (value_.index() != other.value_.index()) return false;
    if (const EpisodeItem* item = episodeItem()) {
        const EpisodeItem* otherItem = other.episodeItem();
        // The indexes matched above, so `otherItem` is not null. Entries sharing one episode are
        // settled by the pointer test, without comparing fields.
        return item == otherItem || *item == *otherItem;
    }
    return std::get<SharedList<FilmItem>>(value_) == std::get<SharedList<FilmItem>>(other.value_);
}

std::string ComingSoonFeed::Entry::id() const {
    if (const EpisodeItem* item = episodeItem()) return item->id;
    const std::vector<FilmItem>& items = *filmItems();
    return items.empty() ? "films-" : "films-" + items.front().day.raw;
}

bool ComingSoonFeed::Week::hasAnything() const {
    for (const Cell& cell : cells)
        if (cell.day) return true;
    return false;
}

std::optional<std::string> ComingSoonFeed::ShowRow::posterURL(const ServiceBase& imageServer) const {
    return ComingSoonImages::tmdb(posterPath, ComingSoonImages::posterWidth, imageServer);
}

std::optional<unicode::ZoneCalendar> ComingSoonFeed::screenCalendar(std::string_view zoneId) {
    return unicode::ZoneCalendar::make(zoneId, "en_US_POSIX", 1);
}

const ComingSoonFeed::Day* ComingSoonFeed::day(const DayKey& key) const {
    for (const Day& d : days)
        if (d.key == key) return &d;
    return nullptr;
}

const ComingSoonFeed::ShowRow* ComingSoonFeed::show(std::int64_t showID) const {
    for (const ShowRow& row : shows)
        if (row.showID == showID) return &row;
    return nullptr;
}

// An episode after a films group fails at once; a second films group is caught only by the final
// count. Films followed by films reaches the end with 2 and gives false, while an empty day gives
// true.
bool ComingSoonFeed::episodesPrecedeFilms(const Day& day) {
    int filmGroups = 0;
    for (const Entry& entry : day.entries) {
        if (entry.filmItems()) ++filmGroups;
        else if (filmGroups > 0) return false;
    }
    return filmGroups < 2;
}

namespace {

void addEpisodeKey(FeedHash& hash, const std::optional<EpisodeKey>& key) {
    // The presence flag goes in first, so a missing key and a key of season 0, number 0 feed the
    // hash differently.
    hash.add(key.has_value());
    if (key) hash.add(key->season).add(key->number);
}

// Films take part by their ids.
void addFilms(FeedHash& hash, const std::vector<ComingSoonFeed::FilmItem>& films) {
    // The count marks where the films end, since a day adds its entries right after them.
    hash.add(films.size());
    for (const auto& film : films) hash.add(film);
}

}  // namespace

}  // namespace orlen

using orlen::ComingSoonFeed;
using orlen::FeedHash;

// Covers the same fields as the defaulted equality. A field left out here would only cost
// collisions, but hashing something equality ignores would give equal items different hashes.
std::size_t std::hash<ComingSoonFeed::EpisodeItem>::operator()(const ComingSoonFeed::EpisodeItem& e) const noexcept {
    FeedHash hash;
    hash.add(e.id).add(e.showID).add(e.showName).add(e.channelID).add(e.channelName).add(e.posterPath);
    hash.add(e.isAnime).add(e.imdbID);
    orlen::addEpisodeKey(hash, e.key);
    hash.add(e.code).add(e.title).add(e.day).add(e.instant).add(e.timeText).add(e.isBroadcast).add(e.outlet);
    hash.add(e.whereText).add(e.whenText).add(e.isPremiere).add(e.aired).add(e.seen);
    return hash.value();
}

std::size_t std::hash<ComingSoonFeed::FilmItem>::operator()(const ComingSoonFeed::FilmItem& f) const noexcept {
    // Equal films have equal ids, so this agrees with equality; two that differ only in `inQueue`
    // collide and are told apart by comparison.
    return std::hash<std::string>{}(f.id);
}

std::size_t std::hash<ComingSoonFeed::Entry>::operator()(const ComingSoonFeed::Entry& e) const noexcept {
    FeedHash hash;
    const auto* item = e.episodeItem();
    hash.add(std::size_t{item ? 0u : 1u});  // the alternative's index
    // Hashes the episode's contents, not its pointer, because entries holding separate but equal
    // episodes compare equal.
    if (item) hash.add(*item);
    else orlen::addFilms(hash, *e.filmItems());
    return hash.value();
}

std::size_t std::hash<ComingSoonFeed::Day>::operator()(const ComingSoonFeed::Day& d) const noexcept {
    FeedHash hash;
    hash.add(d.key).add(d.isToday).add(d.episodes);
    orlen::addFilms(hash, d.films);
    hash.add(d.entries).add(d.heading).add(d.summary);
    return hash.value();
}

std::size_t std::hash<ComingSoonFeed::Cell>::operator()(const ComingSoonFeed::Cell& c) const noexcept {
    return FeedHash().add(c.key).add(c.inWindow).add(c.isToday).add(c.day).value();
}

std::size_t std::hash<ComingSoonFeed::Week>::operator()(const ComingSoonFeed::Week& w) const noexcept {
    return FeedHash().add(w.start).add(w.label).add(w.cells).value();
}

std::size_t std::hash<ComingSoonFeed::ShowRow>::operator()(const ComingSoonFeed::ShowRow& r) const noexcept {
    // A row whose next episode or unwatched count changes keeps its hash, so only comparison
    // reveals the change.
    return std::hash<std::int64_t>{}(r.showID);
}
