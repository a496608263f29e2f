#pragma once
// Turns the rows of a library store that were never looked up into
// confident identities (a TMDB film, a TMDB episode, a MusicBrainz
// recording) with artwork, or into a refusal note that says why nothing was
// filed. A row whose service did not answer keeps no mark and comes back in
// the next run. Also the three manual-naming operations of the attention
// sheet: candidates for a typed query, filing a picked candidate, and
// artwork for a title the user typed.
//
// Everything blocks on the network on the caller's (background) thread; a
// run looks up episodes and audio rows on threads of their own beside the
// films, one row at a time on each. An enricher is made for one run or one action; the
// store and the clients it is given outlive it.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaLibrary/MediaItem.hpp"
#include "MediaMetadata/EpisodeResolver.hpp"
#include "MediaMetadata/MusicBrainz.hpp"
#include "MediaMetadata/Recording.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaMetadata/TitleProposer.hpp"
#include "Platform/StopFlag.hpp"

namespace orlen {

class HttpClient;

class Enricher {
public:
    struct Summary {
        long matched = 0;
        long refused = 0;
        long matchedByModel = 0;
        long matchedEpisodes = 0;
        long matchedBySound = 0;
        long unreachable = 0;
        long skipped = 0;
        long artworkCached = 0;
        bool operator==(const Summary&) const = default;
        Summary& operator+=(const Summary& other);
        // "matched N, refused N, unreachable N, artwork N".
        std::string text() const;
    };

    // The notes shown beside a row.
    struct Note {
        static constexpr const char* noSignal =
            "The filename says nothing we could search for, so nothing was asked. Rename the file, or name it here.";
        static constexpr const char* noPoster = "Matched, but TMDB has no poster on file for it.";
        static constexpr const char* noScan = "Matched, but nobody has uploaded cover art for this release.";
        static constexpr const char* namedNoArt = "Named. We looked for a picture under that title and found none.";
        static constexpr const char* namedNotReached =
            "Named. We could not reach the artwork service just now; it will be tried again.";
        static constexpr const char* pickedNoArt = "You picked this one. There is no artwork published for it.";
        static constexpr const char* namedBySound = "Named by matching the audio\u2019s fingerprint in AcoustID.";
        static constexpr const char* namedNoKey = "Named. Add a TMDB key in Settings and we can look for a poster.";
    };

    // One choice offered when the user names a row by hand.
    struct Candidate {
        std::string id;  // "tmdb-<movie id>" or the recording's MBID
        std::string title;
        std::optional<std::string> year;
        std::string detail;  // parts joined with " · "
        std::string source;  // "tmdb" or "musicbrainz"
        std::optional<std::string> posterURL;
        std::optional<std::int64_t> confidence;  // recordings: the search score
        bool operator==(const Candidate&) const = default;
    };

    // A candidate search that failed; what() is the sentence to show.
    class CandidateError : public std::exception {
    public:
        enum class Kind { unreachable, noFilmService };
        static CandidateError unreachable(std::string sentence) { return {Kind::unreachable, std::move(sentence)}; }
        static CandidateError noFilmService() {
            return {Kind::noFilmService, "Add a TMDB key in Settings and we can search for films."};
        }
        Kind kind() const { return kind_; }
        const std::string& text() const { return text_; }
        const char* what() const noexcept override { return text_.c_str(); }

    private:
        CandidateError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
        Kind kind_;
        std::string text_;
    };

    // What tests and callers may replace; everything absent takes the default.
    struct Options {
        std::shared_ptr<HttpClient> session;            // artwork downloads; one of the enricher's own
        std::optional<ServiceBase> coverArtBase;         // the public Cover Art Archive
        std::optional<std::string> contact;              // MusicBrainz::projectPage()
        std::function<void(std::string_view)> log;       // Log::line
        double artworkWait = 25.0;                        // one download's whole limit
        // Once raised, a download under way ends and a run looks at no
        // further row (those left come back in the next run); the TMDB and
        // MusicBrainz clients take it through their own setStop. None: never.
        std::shared_ptr<const StopFlag> stop;
    };

    static constexpr int defaultLimit = 400;
    static constexpr std::size_t largestArtwork = 20u << 20;

    // Creates `artworkDir` (a failure only makes every download fail to save).
    // `tmdb` may be null (no film or television service).
    Enricher(LibraryStore& store, std::filesystem::path artworkDir, TMDB* tmdb, MusicBrainz& brainz,
             std::shared_ptr<TitleProposer> proposer, std::shared_ptr<RecordingIdentifier> identifier,
             Options options);
    Enricher(LibraryStore& store, std::filesystem::path artworkDir, TMDB* tmdb, MusicBrainz& brainz,
             std::shared_ptr<TitleProposer> proposer, std::shared_ptr<RecordingIdentifier> identifier)
        : Enricher(store, std::move(artworkDir), tmdb, brainz, std::move(proposer), std::move(identifier),
                   Options{}) {}
    ~Enricher();
    Enricher(const Enricher&) = delete;
    Enricher& operator=(const Enricher&) = delete;

    bool filmMatchingAvailable() const { return tmdb_ != nullptr; }

    // Files up to `limit` rows that need a match (only among `only` when
    // given; an empty set gives none). `progress` gets each row's file name
    // before it is resolved, one call at a time but from whichever thread
    // looks the row up. Nothing escapes.
    Summary run(int limit, const std::optional<std::set<std::string>>& only = std::nullopt,
                const std::function<void(const std::string&)>& progress = nullptr);
    // Reopens episode files refused as films (not the episode resolver's
    // own refusals, not the no-signal ones); the count reopened, 0 when the
    // store fails.
    static std::int64_t retryEpisodeRefusals(LibraryStore& store,
                                             const std::optional<std::set<std::string>>& only = std::nullopt);

    // The artwork file for an image address under an artwork id, downloaded
    // when it is not there yet; none when no usable image was had or the id
    // could name a place outside the folder.
    std::optional<std::string> cacheArtwork(const std::string& url, const std::string& id);

    // Manual naming. Films for video, recordings for audio; throws CandidateError.
    std::vector<Candidate> candidates(const std::string& query, MediaKind kind, int limit);
    // Files the candidate on the row; true when the store took it.
    bool apply(const Candidate& candidate, const std::string& path, MediaKind kind);
    // Artwork for a title the user named the row with; true only when artwork was stored.
    bool illustrate(const std::string& path, const std::string& title, MediaKind kind);

    // The Cover Art Archive front images of a recording with their artwork
    // ids ("caa-" and the release's or release group's MBID).
    struct CoverArt {
        std::string url;
        std::string id;
    };
    std::vector<CoverArt> coverArt(const Recording& recording) const;

private:
    void resolveFilm(const MediaItem& row, const std::string& name, EpisodeResolver::Cache& episodes,
                     Summary& summary);
    void resolveEpisode(const MediaItem& row, const SeriesInfo& info, EpisodeResolver::Cache& cache,
                        Summary& summary);
    void resolveRecording(const MediaItem& row, const std::string& name, Summary& summary);
    // Files a recording with the first cover obtained; false when the store failed.
    bool applyRecording(const Recording& recording, const MediaItem& row, const char* provenance, Summary& summary);
    // Writes a refusal; counts it refused, or unreachable when the write failed.
    void refuse(const MediaItem& row, const std::string& note, Summary& summary);
    // The first cover of the recording that could be saved.
    std::optional<std::string> firstCover(const Recording& recording);
    void log(const std::string& line) const;

    LibraryStore& store_;
    std::filesystem::path artworkDir_;
    TMDB* tmdb_;
    MusicBrainz& brainz_;
    std::shared_ptr<TitleProposer> proposer_;
    std::shared_ptr<RecordingIdentifier> identifier_;
    Options options_;
    std::string userAgent_;
    mutable std::mutex logLock_;  // the recording step logs from its own thread
};

}  // namespace orlen
