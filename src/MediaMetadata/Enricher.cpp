/*
 * Finds titles, years and artwork for library items and writes them to the store. A run takes the
 * rows that need a match and splits them into films, episodes and recordings, which may be worked
 * on at the same time; each row ends as a match, a refusal with a note, or a count of unreachable
 * or skipped. Only a clear negative answer is stored as a refusal, while a service failure leaves
 * the row for a later run. Artwork is optional throughout: a match without it is stored with a
 * note. The manual path, from candidates through apply or illustrate, shares the same artwork
 * cache.
 */
#include "MediaMetadata/Enricher.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include "MediaLibrary/MediaKind.hpp"
#include "MediaLibrary/SeriesParser.hpp"
#include "MediaMetadata/FilmResolver.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {

constexpr const char* openQuote = "\u201C";
constexpr const char* closeQuote = "\u201D";

std::string curlyQuoted(std::string_view text) { return openQuote + std::string(text) + closeQuote; }

// The recording search of a phrase, as one quoted phrase of the query syntax.
std::string recordingQuery(std::string_view words) { return "recording:" + MusicBrainz::phrase(words); }

// The cast matters where char is signed: a byte such as 0xFF would otherwise compare as -1. Text
// shorter than the signature is no match.
bool startsWith(std::string_view text, std::initializer_list<unsigned char> magic) {
    if (text.size() < magic.size()) return false;
    std::size_t i = 0;
    for (unsigned char byte : magic)
        if (static_cast<unsigned char>(text[i++]) != byte) return false;
    return true;
}

// An id that names one file inside the artwork folder and nothing else.
bool safeArtworkId(std::string_view id) {
    return !id.empty() && id.find('/') == std::string_view::npos && id.find("..") == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

std::string joinedParts(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (const auto& p : parts) {
        // Empty parts are passed over so that no separator is left dangling: {"", "TMDB"} gives
        // "TMDB" alone.
        if (p.empty()) continue;
        if (!out.empty()) out += between;
        out += p;
    }
    return out;
}

}  // namespace

// The side steps of a run count into summaries of their own, which are added here; a counter left
// out of this list would lose what they counted.
Enricher::Summary& Enricher::Summary::operator+=(const Summary& other) {
    matched += other.matched;
    refused += other.refused;
    matchedByModel += other.matchedByModel;
    matchedEpisodes += other.matchedEpisodes;
    matchedBySound += other.matchedBySound;
    unreachable += other.unreachable;
    skipped += other.skipped;
    artworkCached += other.artworkCached;
    return *this;
}

std::string Enricher::Summary::text() const {
    return "matched " + std::to_string(matched) + ", refused " + std::to_string(refused) + ", unreachable " +
           std::to_string(unreachable) + ", artwork " + std::to_string(artworkCached);
}

// The store and the MusicBrainz client are held by reference and the TMDB client by plain pointer,
// so all three must outlive this object. A null `tmdb` is allowed: videos are then skipped by a
// run.
Enricher::Enricher(LibraryStore& store, std::filesystem::path artworkDir, TMDB* tmdb, MusicBrainz& brainz,
                   std::shared_ptr<TitleProposer> proposer, std::shared_ptr<RecordingIdentifier> identifier,
                   Options options)
    : store_(store),
      artworkDir_(std::move(artworkDir)),
      tmdb_(tmdb),
      brainz_(brainz),
      proposer_(std::move(proposer)),
      identifier_(std::move(identifier)),
      options_(std::move(options)) {
    if (!options_.session) options_.session = std::make_shared<HttpClient>();
    if (!options_.coverArtBase)
        options_.coverArtBase = *ServiceBase::parse(CoverArtArchive::defaultBase);
    userAgent_ = "OrlenMediaLibrary/0.1 ( " + options_.contact.value_or(MusicBrainz::projectPage()) + " )";
    std::error_code ignored;
    // A folder that cannot be made does not stop construction. Saving artwork then fails later,
    // and matches are stored without it.
    std::filesystem::create_directories(artworkDir_, ignored);
}

Enricher::~Enricher() = default;

void Enricher::log(const std::string& line) const {
    // Steps on several threads may log at once. The options' log function runs under this lock, so
    // it must not cause another call of this method.
    std::lock_guard g(logLock_);
    if (options_.log)
        options_.log(line);
    else
        Log::line(line);
}

// ---- The run ----

Enricher::Summary Enricher::run(int limit, const std::optional<std::set<std::string>>& only,
                                const std::function<void(const std::string&)>& progress) {
    EpisodeResolver::Cache cache;
    Summary summary;
    // Comes before the rows are read, so that a refusal reopened here is part of this very run.
    if (tmdb_) retryEpisodeRefusals(store_, only);

    LibraryStore::Result<std::vector<MediaItem>> rows;
    if (only) {
        std::vector<std::string> paths(only->begin(), only->end());
        rows = store_.needingMatch(paths, std::nullopt, limit);
    } else {
        rows = store_.needingMatch(std::nullopt, limit);
    }
    // A store that cannot be read gives a summary of zeros, not an exception.
    if (!rows) return summary;

    // Films and episodes go to TMDB, audio to MusicBrainz. MusicBrainz's own
    // spacing of seconds between requests would hold up every film behind it,
    // and the episodes' few searches and season listings wait on TMDB while
    // the films could be asking; so episodes and recordings are looked up on
    // threads of their own beside the films. Each step keeps what it alone
    // uses (the episode cache, the model, the identifier, its summary); the
    // store, the TMDB and MusicBrainz clients and the artwork session serve
    // several threads, and progress is reported one name at a time.
    std::vector<const MediaItem*> films, episodes, sounds;
    // The lists point into `rows`, which must stay unchanged until both side threads have ended.
    // Without a TMDB client episodes go to the films list too, where resolveFilm counts them as
    // skipped.
    for (const auto& row : *rows) {
        if (row.kind != MediaKind::video)
            sounds.push_back(&row);
        else if (tmdb_ && SeriesParser::parse(row.path))
            episodes.push_back(&row);
        else
            films.push_back(&row);
    }

    std::mutex reporting;
    auto step = [&](const std::vector<const MediaItem*>& items, Summary& into, auto&& resolve) {
        for (const MediaItem* row : items) {
            // Looked at between rows: a row under way is finished first, and the rows left over
            // are not counted anywhere.
            if (options_.stop && options_.stop->raised()) break;
            const std::string name(PathText::lastComponent(row->path));
            if (progress) {
                // The callback runs under the lock, so a slow one holds up the other steps when
                // they come to report.
                std::lock_guard g(reporting);
                try {
                    progress(name);
                } catch (...) {
                    // Reporting never stops the run.
                }
            }
            try {
                resolve(*row, name, into);
            } catch (...) {
                // A fault outside the services' own errors still costs only this row.
                ++into.unreachable;
            }
        }
    };
    // Serves films and episodes alike, and resolveFilm tells them apart with the same SeriesParser
    // test that filled the lists. That agreement keeps the unlocked `cache` to one thread: a row
    // in the films list never reaches resolveEpisode. Change both tests together.
    auto videoStep = [&](const std::vector<const MediaItem*>& items, Summary& into) {
        step(items, into, [&](const MediaItem& row, const std::string& name, Summary& s) {
            resolveFilm(row, name, cache, s);
        });
    };
    auto episodeStep = [&](Summary& into) { videoStep(episodes, into); };
    auto recordingStep = [&](Summary& into) {
        step(sounds, into, [&](const MediaItem& row, const std::string& name, Summary& s) {
            resolveRecording(row, name, s);
        });
    };

    // A step beside the films when there is something to overlap; without a
    // thread to be had it follows the films instead.
    auto beside = [&](bool wanted, auto& work, Summary& into) {
        // An empty thread is the answer both for "not wanted" and for "could not start"; `finish`
        // reads it as work still to be done.
        std::jthread thread;
        if (!wanted) return thread;
        try {
            thread = std::jthread([&work, &into] { work(into); });
        } catch (const std::system_error&) {
        }
        return thread;
    };
    // Counts the non-empty lists. Films and recordings without episodes give 2, so the recordings
    // get a thread; recordings alone give 1 and run on the calling thread.
    const bool overlap = (!films.empty()) + (!episodes.empty()) + (!sounds.empty()) > 1;
    // Declared before the threads that write to them: if the function is left by an exception, the
    // jthreads are destroyed first and join while the summaries still exist.
    Summary episodeSummary, recordingSummary;
    std::jthread episodeThread = beside(overlap && !episodes.empty(), episodeStep, episodeSummary);
    std::jthread recordingThread = beside(overlap && !sounds.empty(), recordingStep, recordingSummary);
    videoStep(films, summary);
    auto finish = [](std::jthread& thread, auto& work, Summary& into) {
        // Either way the step runs exactly once: on its own thread, awaited here, or now on the
        // calling thread. An empty list makes it a step with nothing to do.
        if (thread.joinable())
            thread.join();
        else
            work(into);
    };
    finish(episodeThread, episodeStep, episodeSummary);
    finish(recordingThread, recordingStep, recordingSummary);
    // Both steps have ended by now, so the counts can be added without a lock.
    summary += episodeSummary;
    summary += recordingSummary;
    return summary;
}

std::int64_t Enricher::retryEpisodeRefusals(LibraryStore& store, const std::optional<std::set<std::string>>& only) {
    const std::vector<std::string> keep{EpisodeResolver::refusalNotePattern, Note::noSignal};
    // The predicate lets a path through only if it belongs to `only`, when that is given, and
    // still reads as an episode. The notes in `keep` go along because asking again about those
    // refusals would bring nothing new to search with.
    auto reopened = store.clearRefusals(keep, [&](const std::string& path) {
        if (only && !only->contains(path)) return false;
        return SeriesParser::parse(path).has_value();
    });
    return reopened ? *reopened : 0;
}

void Enricher::refuse(const MediaItem& row, const std::string& note, Summary& summary) {
    // A refusal that was not written is no refusal: the row stays unlooked-up
    // and comes back next run.
    if (store_.setMatchFailed(row.path, note))
        ++summary.refused;
    else
        ++summary.unreachable;
}

void Enricher::resolveFilm(const MediaItem& row, const std::string& name, EpisodeResolver::Cache& episodes,
                           Summary& summary) {
    // This return also guards resolveEpisode, which uses the TMDB client without testing it.
    if (!tmdb_) {
        ++summary.skipped;
        return;
    }
    if (auto info = SeriesParser::parse(row.path)) {
        resolveEpisode(row, *info, episodes, summary);
        return;
    }
    // The parsed title serves the signal test and the refusal note; the resolver is given the
    // whole name.
    const TMDB::ParsedName parsed = TMDB::parseFilename(name);
    if (!MusicBrainz::queryHasSignal(parsed.title)) {
        refuse(row, Note::noSignal, summary);
        return;
    }
    std::optional<FilmResolver::Outcome> outcome;
    try {
        outcome = FilmResolver::resolve(name, *tmdb_, proposer_);
    } catch (const TMDB::Err&) {
        // No note is written, so the failure costs only this run.
        ++summary.unreachable;
        return;
    }
    if (outcome->modelTerms()) ++summary.matchedByModel;
    // Tested before the missing film below: an undecided search must not be stored as a refusal.
    if (outcome->inconclusive) {
        ++summary.unreachable;
        return;
    }
    if (!outcome->film()) {
        std::string note;
        // A film that was found but set aside is named in the note with the reason, so the user
        // can tell it from a search that found nothing.
        if (outcome->setAside)
            note = "TMDB has " + curlyQuoted(outcome->setAside->film.title) + ", left unfiled because " +
                   FilmResolver::rawValue(outcome->setAside->reason) + ".";
        else
            note = "Searched for " + curlyQuoted(parsed.title) + " and TMDB had no confident match.";
        refuse(row, note, summary);
        return;
    }
    const Film& film = *outcome->film();
    std::optional<std::string> art;
    if (auto url = tmdb_->posterURL(film, "w500")) {
        art = cacheArtwork(*url, "tmdb-" + std::to_string(film.tmdbID));
        // Counts rows that have artwork, including those whose file was on disk already.
        if (art) ++summary.artworkCached;
    }
    std::vector<std::string> parts;
    if (outcome->modelTerms())
        parts.push_back("Found by searching " + curlyQuoted(*outcome->modelTerms()) +
                        ", cleaned from the file name on this computer.");
    if (!art) parts.push_back(Note::noPoster);
    std::string note = joinedParts(parts, " ");

    // The last field is the series name, empty for a film; resolveEpisode fills it with the show's
    // name.
    LibraryStore::Match match{film.title, film.year, art, "tmdb", std::to_string(film.tmdbID),
                              note.empty() ? std::nullopt : std::optional<std::string>(note), std::nullopt};
    if (store_.setMatch(row.path, match))
        ++summary.matched;
    else
        ++summary.unreachable;
}

void Enricher::resolveEpisode(const MediaItem& row, const SeriesInfo& info, EpisodeResolver::Cache& cache,
                              Summary& summary) {
    if (!MusicBrainz::queryHasSignal(info.series)) {
        refuse(row, Note::noSignal, summary);
        return;
    }
    std::optional<EpisodeResolver::Outcome> outcome;
    try {
        // The cache is handed on from row to row, so that episodes of one show can share what was
        // already asked.
        outcome = EpisodeResolver::resolve(info, row.path, *tmdb_, cache);
    } catch (const TMDB::Err&) {
        ++summary.unreachable;
        return;
    }
    auto title = outcome->title();
    // A show without a title for this episode is refused as well. The note must keep fitting
    // EpisodeResolver::refusalNotePattern, by which retryEpisodeRefusals recognises it.
    if (!outcome->show || !title) {
        refuse(row, EpisodeResolver::refusalNote(info.series), summary);
        return;
    }
    const TMDB::Series& show = *outcome->show;
    std::optional<std::string> art;
    if (auto url = tmdb_->posterURL(show, "w342")) {
        // The id is the show's, so its episodes share one file, and "tmdb-tv-" keeps show 42 apart
        // from film 42.
        art = cacheArtwork(*url, "tmdb-tv-" + std::to_string(show.tmdbID));
        if (art) ++summary.artworkCached;
    }
    std::string note = show.name + ", season " + std::to_string(info.season) + ", episode " +
                       std::to_string(info.episode) + ".";
    if (!art) note += std::string(" ") + Note::noPoster;
    // Show 42, season 1, episode 3 gives "tv:42:1:3".
    const std::string matchID = "tv:" + std::to_string(show.tmdbID) + ":" + std::to_string(info.season) + ":" +
                                std::to_string(info.episode);
    LibraryStore::Match match{*title, show.firstAirYear, art, "tmdb-tv", matchID, note, show.name};
    if (store_.setMatch(row.path, match)) {
        ++summary.matched;
        ++summary.matchedEpisodes;
    } else {
        ++summary.unreachable;
    }
}

void Enricher::resolveRecording(const MediaItem& row, const std::string& name, Summary& summary) {
    // The sound is tried first. Unless it settles the row, control falls out of the switch to the
    // search by file name below.
    if (identifier_) {
        RecordingIdentification result = identifier_->identify(row.path);
        using Kind = RecordingIdentification::Kind;
        switch (result.kind) {
            case Kind::matched:
                try {
                    // The identifier's text is a recording id here; for the other kinds that are
                    // logged it is a reason.
                    Recording recording = brainz_.recording(result.text);
                    if (applyRecording(recording, row, Note::namedBySound, summary))
                        ++summary.matchedBySound;
                    else
                        ++summary.unreachable;
                    return;
                } catch (const MusicBrainz::Err& e) {
                    // Only "not found" goes on to the file name. With any other error MusicBrainz
                    // did not settle the question, so the row is left open.
                    if (e.kind() != MusicBrainz::Err::Kind::notFound) {
                        ++summary.unreachable;
                        return;
                    }
                    log("ORLEN_ACOUSTID path=filename file=" + name + ": MusicBrainz has no recording " +
                        result.text);
                }
                break;
            case Kind::refused:
            case Kind::unreadable:
            case Kind::unavailable:
                log("ORLEN_ACOUSTID path=filename file=" + name + ": by sound, " + result.text);
                break;
            case Kind::notApplicable:
                break;
        }
    }

    const std::string q = MusicBrainz::queryFromFilename(PathText::withoutExtension(name));
    if (!MusicBrainz::queryHasSignal(q)) {
        refuse(row, Note::noSignal, summary);
        return;
    }
    try {
        auto results = brainz_.rawSearch(recordingQuery(q), 5);
        // Only the first result is weighed: a score of 90 is accepted, 89 is refused.
        if (!results.empty() && results.front().score >= 90) {
            // No provenance is passed, since the match came from the name; applyRecording has
            // already counted a success.
            if (!applyRecording(results.front(), row, nullptr, summary)) ++summary.unreachable;
            return;
        }
        refuse(row, "Searched for " + curlyQuoted(q) + " and MusicBrainz had no confident match.", summary);
    } catch (const MusicBrainz::Err& e) {
        if (e.kind() == MusicBrainz::Err::Kind::notFound)
            refuse(row, "Searched for " + curlyQuoted(q) + " and MusicBrainz had never heard of it.", summary);
        else
            ++summary.unreachable;
    }
}

std::vector<Enricher::CoverArt> Enricher::coverArt(const Recording& recording) const {
    // Each address is paired with the id it was made from: the id never comes
    // from address text, and only a UUID forms an address at all.
    std::vector<CoverArt> out;
    auto add = [&](const std::optional<std::string>& mbid, bool group) {
        if (!mbid) return;
        auto urls = group ? CoverArtArchive::frontURLs(std::nullopt, mbid, *options_.coverArtBase)
                          : CoverArtArchive::frontURLs(mbid, std::nullopt, *options_.coverArtBase);
        // Only the first address is kept, so a recording has at most two covers to try.
        if (!urls.empty()) out.push_back({urls.front(), "caa-" + *mbid});
    };
    // The release comes before its group, so the cover of the very release is preferred and the
    // group's is the fallback.
    add(recording.releaseMBID, false);
    add(recording.releaseGroupMBID, true);
    return out;
}

std::optional<std::string> Enricher::firstCover(const Recording& recording) {
    // Stops at the first cover that can be had; the group's address is requested only when the
    // release's gave nothing.
    for (const auto& cover : coverArt(recording))
        if (auto art = cacheArtwork(cover.url, cover.id)) return art;
    return std::nullopt;
}

// Returns false only when the store did not take the match. Success is counted here, the failure
// is left to the caller.
bool Enricher::applyRecording(const Recording& recording, const MediaItem& row, const char* provenance,
                              Summary& summary) {
    auto art = firstCover(recording);
    if (art) ++summary.artworkCached;
    std::vector<std::string> parts;
    if (provenance) parts.push_back(provenance);
    if (!art) parts.push_back(Note::noScan);
    std::string note = joinedParts(parts, " ");
    LibraryStore::Match match{recording.title, recording.year, art, "musicbrainz", recording.mbid,
                              note.empty() ? std::nullopt : std::optional<std::string>(note), std::nullopt};
    if (!store_.setMatch(row.path, match)) return false;
    ++summary.matched;
    return true;
}

// ---- Artwork ----

std::optional<std::string> Enricher::cacheArtwork(const std::string& url, const std::string& id) {
    // Gives the path of the stored picture, or none for whatever reason it could not be had;
    // callers treat them all as "no artwork". A file already present is returned without a
    // request, so a picture changed at the service is not fetched again under the same id.
    if (!safeArtworkId(id)) return std::nullopt;
    // The name ends in ".jpg" for both accepted picture formats, so the extension does not tell
    // the content.
    const std::filesystem::path destination = artworkDir_ / (id + ".jpg");
    std::error_code error;
    if (std::filesystem::exists(destination, error)) return destination.string();

    HttpClient::Request request;
    request.url = url;
    request.headers = {{"User-Agent", userAgent_}};
    request.totalLimit = options_.artworkWait;
    // Anything larger ends the download as a failure: nothing is kept.
    request.maxBody = largestArtwork;
    if (options_.stop) request.abandon = options_.stop->flag();
    HttpClient::Response response = options_.session->get(request);
    if (response.error || response.status != 200) return std::nullopt;
    const std::string& body = response.body;
    // A body of 512 bytes is refused, one of 513 goes on to the signature test. That test turns
    // away a text or HTML page sent with status 200.
    if (body.size() <= 512) return std::nullopt;
    if (!startsWith(body, {0xFF, 0xD8, 0xFF}) && !startsWith(body, {0x89, 0x50, 0x4E, 0x47})) return std::nullopt;
    // A true result means the write failed.
    if (AtomicFile::write(destination, body)) return std::nullopt;
    return destination.string();
}

// ---- Manual naming ----

std::vector<Enricher::Candidate> Enricher::candidates(const std::string& query, MediaKind kind, int limit) {
    std::vector<Candidate> out;
    if (kind == MediaKind::video) {
        // Unlike a run, which skips videos without a TMDB client, the manual search tells the user
        // by an exception.
        if (!tmdb_) throw CandidateError::noFilmService();
        std::vector<Film> films;
        try {
            // A negative limit becomes 0 before the cast; -1 would otherwise turn into a huge
            // unsigned number.
            films = tmdb_->search(query, std::nullopt, limit > 0 ? static_cast<std::size_t>(limit) : 0);
        } catch (const TMDB::Err&) {
            throw CandidateError::unreachable("TMDB did not answer just now.");
        }
        for (const auto& f : films) {
            Candidate c;
            // The same form as the artwork id in resolveFilm, so apply finds a poster that a run
            // has already stored.
            c.id = "tmdb-" + std::to_string(f.tmdbID);
            c.title = f.title;
            c.year = f.year;
            c.detail = joinedParts({f.year.value_or(""), "TMDB"}, " \u00B7 ");
            c.source = "tmdb";
            c.posterURL = tmdb_->posterURL(f, "w500");
            out.push_back(std::move(c));
        }
        return out;
    }
    std::vector<Recording> recordings;
    try {
        recordings = brainz_.rawSearch(recordingQuery(query), limit);
    } catch (const MusicBrainz::Err& e) {
        // The client tells an empty answer as not found: no results, no error.
        if (e.kind() == MusicBrainz::Err::Kind::notFound) return out;
        throw CandidateError::unreachable("MusicBrainz did not answer just now.");
    }
    for (const auto& r : recordings) {
        Candidate c;
        c.id = r.mbid;
        c.title = r.title;
        c.year = r.year;
        // An artist and a year without a release give the two joined by one dot, with no gap for
        // the release. No poster address is set for recordings, so apply has to look for the cover
        // itself.
        c.detail = joinedParts({r.artist, r.release.value_or(""), r.year.value_or("")}, " \u00B7 ");
        c.source = "musicbrainz";
        c.confidence = r.score;
        out.push_back(std::move(c));
    }
    return out;
}

bool Enricher::apply(const Candidate& candidate, const std::string& path, MediaKind kind) {
    std::optional<std::string> art;
    if (candidate.posterURL) art = cacheArtwork(*candidate.posterURL, candidate.id);
    // A recording's candidate carries no release ids, so the search is repeated by title and the
    // picked recording is found again by its id. If it is not among the six results, or the
    // service fails, the choice is stored without art.
    if (!art && kind == MediaKind::audio) {
        try {
            for (const auto& r : brainz_.rawSearch(recordingQuery(candidate.title), 6)) {
                if (r.mbid != candidate.id) continue;
                art = firstCover(r);
                break;
            }
        } catch (const MusicBrainz::Err&) {
        }
    }
    LibraryStore::Match match{candidate.title,
                              candidate.year,
                              art,
                              candidate.source,
                              candidate.id,
                              art ? std::nullopt : std::optional<std::string>(Note::pickedNoArt),
                              std::nullopt};
    // The result tells whether the name was stored, not whether artwork was found.
    return store_.setMatch(path, match).has_value();
}

bool Enricher::illustrate(const std::string& path, const std::string& title, MediaKind kind) {
    // Returns true only when artwork was stored; a note stored in its place gives false. If the
    // write fails, a second one tries to leave at least a note, and its result is not looked at.
    auto store = [&](std::optional<std::string> art, std::optional<std::string> note) {
        if (store_.setArtwork(path, art, note)) return art.has_value();
        (void)store_.setArtwork(path, std::nullopt, std::string(Note::namedNotReached));
        return false;
    };
    if (kind == MediaKind::video) {
        if (!tmdb_) return store(std::nullopt, std::string(Note::namedNoKey));
        std::optional<Film> film;
        try {
            film = tmdb_->bestMatch(title, std::nullopt, 5);
        } catch (const TMDB::Err&) {
            return store(std::nullopt, std::string(Note::namedNotReached));
        }
        // No film, no poster address and a failed download all end in the same note below.
        if (film) {
            if (auto url = tmdb_->posterURL(*film, "w500"))
                if (auto art = cacheArtwork(*url, "tmdb-" + std::to_string(film->tmdbID)))
                    return store(art, std::nullopt);
        }
        return store(std::nullopt, std::string(Note::namedNoArt));
    }
    std::vector<Recording> results;
    try {
        results = brainz_.rawSearch(recordingQuery(title), 5);
    } catch (const MusicBrainz::Err& e) {
        // "Not found" leaves the results empty and falls through to the note for missing art;
        // other errors say the service was not reached.
        if (e.kind() != MusicBrainz::Err::Kind::notFound)
            return store(std::nullopt, std::string(Note::namedNotReached));
    }
    // The same bar of 90 as in resolveRecording, so that a weak match does not lend its cover to
    // this title.
    if (!results.empty() && results.front().score >= 90)
        if (auto art = firstCover(results.front())) return store(art, std::nullopt);
    return store(std::nullopt, std::string(Note::namedNoArt));
}

}  // namespace orlen
