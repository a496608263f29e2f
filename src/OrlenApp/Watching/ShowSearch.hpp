#pragma once
// The Watching pane's TMDB search: its query, its kind (shows or films), the
// number of the newest search, the answered results with the channel TMDB's
// US providers suggest for each of the first five shows, the channel the user
// picked per show, and the pane's status line. The TMDB work runs on the
// queue it is handed; each answer comes back on the main loop and is dropped
// unless it belongs to the newest search and the search object still lives.
// Nothing is cancelled: a dropped answer's requests run to their end. Main
// thread only, but for the jobs on the queue.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MediaMetadata/Film.hpp"
#include "MediaMetadata/TMDB.hpp"

namespace orlen {

class SerialQueue;

class ShowSearch {
public:
    enum class Kind { shows, films };
    static constexpr std::size_t limit = 8;
    static constexpr std::size_t suggested = 5;
    static constexpr const char* region = "US";

    // A TMDB client with the installed key, made on the queue for each
    // search; null (or a thrown TMDB::Err) without a key.
    using MakeTMDB = std::function<std::unique_ptr<TMDB>()>;

    // `changed` runs on the main loop after every change the search makes.
    ShowSearch(SerialQueue& queue, MakeTMDB tmdb, std::function<void()> changed);
    ~ShowSearch();
    ShowSearch(const ShowSearch&) = delete;
    ShowSearch& operator=(const ShowSearch&) = delete;

    std::string query;
    // The user's channel per show ("" is the picker's "Channel…").
    std::map<std::int64_t, std::string> pick;
    std::optional<std::string> note;

    Kind kind() const { return kind_; }
    bool searching() const { return searching_; }
    int token() const { return token_; }
    const std::vector<TMDB::Series>& results() const { return results_; }
    const std::vector<Film>& filmResults() const { return filmResults_; }
    const std::map<std::int64_t, std::string>& providerChannel() const { return providerChannel_; }

    // The search button is usable: no search runs and the trimmed query is not empty.
    bool canSearch() const;
    // Starts a search for the trimmed query of the kind in force; nothing
    // at all when the trimmed query is empty.
    void search();
    // A change of kind voids the answer in flight, stops `searching`, empties
    // both lists and the note; the query stays.
    void setKind(Kind kind);
    // The channel a show's picker shows: the pick, else the suggestion, else
    // "" ("Channel…").
    std::string selection(std::int64_t tmdbID) const;
    std::optional<std::string> suggestionFor(std::int64_t tmdbID) const;

private:
    struct Answer {
        std::vector<TMDB::Series> shows;
        std::vector<Film> films;
        std::map<std::int64_t, std::string> suggestions;
        std::optional<std::string> failure;
    };
    void answered(int token, bool films, const std::string& query, Answer answer);
    static Answer run(const MakeTMDB& make, bool films, const std::string& query);

    SerialQueue& queue_;
    MakeTMDB tmdb_;
    std::function<void()> changed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Kind kind_ = Kind::shows;
    bool searching_ = false;
    int token_ = 0;
    std::vector<TMDB::Series> results_;
    std::vector<Film> filmResults_;
    std::map<std::int64_t, std::string> providerChannel_;
};

}  // namespace orlen
