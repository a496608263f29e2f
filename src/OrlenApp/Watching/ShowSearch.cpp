/*
 * Runs TMDB searches off the main loop and keeps only the newest answer. `search` takes a new
 * token and posts a job; `run` puts results or a caught error into an Answer; the answer is posted
 * back, and `answered` stores it if its token is still current. The changed callback follows a
 * start, an accepted answer and a change of kind.
 */
#include "Watching/ShowSearch.hpp"

#include <exception>

#include "Platform/MainQueue.hpp"
#include "Platform/SerialQueue.hpp"
#include "Watching/ShowsSettingsText.hpp"

namespace orlen {

ShowSearch::ShowSearch(SerialQueue& queue, MakeTMDB tmdb, std::function<void()> changed)
    : queue_(queue), tmdb_(std::move(tmdb)), changed_(std::move(changed)) {}

ShowSearch::~ShowSearch() { *alive_ = false; }

bool ShowSearch::canSearch() const { return !searching_ && !ShowsSettingsText::trimmed(query).empty(); }

void ShowSearch::search() {
    const std::string q = ShowsSettingsText::trimmed(query);
    if (q.empty()) return;
    searching_ = true;
    note.reset();
    const bool films = kind_ == Kind::films;
    const int token = ++token_;
    // The job works on copies and carries `this` only to hand it on: the object may be gone by the
    // time the job runs, so `alive` is read on the main loop before `this` is used.
    queue_.post([make = tmdb_, films, q, token, alive = alive_, this] {
        Answer answer = run(make, films, q);
        MainQueue::post([alive, this, token, films, q, answer = std::move(answer)]() mutable {
            if (*alive) answered(token, films, q, std::move(answer));
        });
    });
    if (changed_) changed_();
}

ShowSearch::Answer ShowSearch::run(const MakeTMDB& make, bool films, const std::string& query) {
    Answer answer;
    try {
        auto tmdb = make ? make() : nullptr;
        if (!tmdb) {
            answer.failure = ShowsSettingsText::needsKey;
            return answer;
        }
        if (films) {
            answer.films = tmdb->search(query, std::nullopt, limit);
            return answer;
        }
        answer.shows = tmdb->searchTV(query, limit);
        // Each suggestion costs a further call, so eight shows found give five look-ups and three
        // shows without a suggestion.
        for (std::size_t i = 0; i < answer.shows.size() && i < suggested; ++i) {
            const auto id = answer.shows[i].tmdbID;
            try {
                if (auto channel = ShowsSettingsText::suggestion(tmdb->streamingProviderIDs(id, region)))
                    answer.suggestions[id] = *channel;
            } catch (const std::exception&) {
                // A failed look-up loses only this show's suggestion.
            }
        }
    } catch (const TMDB::Err& e) {
        // The error may come after a list was filled; emptying both keeps an answer either results
        // or a failure.
        answer.shows.clear();
        answer.films.clear();
        answer.failure = e.kind() == TMDB::Failures::Kind::noKey ? std::string(ShowsSettingsText::needsKey)
                                                                  : ShowsSettingsText::failed(e.description());
    } catch (const std::exception& e) {
        answer.shows.clear();
        answer.films.clear();
        answer.failure = ShowsSettingsText::failed(e.what());
    }
    return answer;
}

void ShowSearch::answered(int token, bool films, const std::string& query, Answer answer) {
    // After two searches `token_` is 2: answer 1 is dropped here and leaves `searching_` set for
    // answer 2.
    if (token != token_) return;
    searching_ = false;
    if (answer.failure) {
        results_.clear();
        filmResults_.clear();
        note = answer.failure;
    } else if (films) {
        filmResults_ = std::move(answer.films);
        results_.clear();
        note = filmResults_.empty() ? std::optional(ShowsSettingsText::noMatch(true, query)) : std::nullopt;
    } else {
        results_ = std::move(answer.shows);
        filmResults_.clear();
        providerChannel_ = std::move(answer.suggestions);
        note = results_.empty() ? std::optional(ShowsSettingsText::noMatch(false, query)) : std::nullopt;
    }
    if (changed_) changed_();
}

void ShowSearch::setKind(Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    // Makes an answer under way stale. `answered` will then return early, so `searching_` has to
    // be cleared here.
    ++token_;
    searching_ = false;
    results_.clear();
    filmResults_.clear();
    note.reset();
    if (changed_) changed_();
}

std::string ShowSearch::selection(std::int64_t tmdbID) const {
    // A pick of "" is still a pick and hides the suggestion.
    if (auto it = pick.find(tmdbID); it != pick.end()) return it->second;
    return suggestionFor(tmdbID).value_or("");
}

std::optional<std::string> ShowSearch::suggestionFor(std::int64_t tmdbID) const {
    auto it = providerChannel_.find(tmdbID);
    return it == providerChannel_.end() ? std::nullopt : std::optional(it->second);
}

}  // namespace orlen
