#pragma once
// Decides which TMDB film the file name of one video (not a television
// episode) is, or that the film TMDB found is to be set aside and why, or that
// nothing can be said. It weighs the file-name rules of `ModelTerms`, TMDB's
// best match, and, when one is given, a title proposer asked through
// `BlockingModel` for at most 8 seconds. Nothing is kept between calls.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "MediaMetadata/Film.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaMetadata/TitleProposer.hpp"

namespace orlen {

struct FilmResolver {
    enum class SetAsideReason { nobodyRated, looksPersonal, modelPersonal };
    // The sentence the refusal note carries.
    static const char* rawValue(SetAsideReason reason);
    static std::optional<SetAsideReason> reason(std::string_view raw);

    struct SetAside {
        Film film;
        SetAsideReason reason;
        bool operator==(const SetAside&) const = default;
    };

    // What one name resolved to. At most one of film, setAside and
    // inconclusive is filled; modelTerms only with film. All empty: nothing
    // confident was found and there is nothing to say why.
    class Outcome {
    public:
        explicit Outcome(TMDB::ParsedName parsed, std::optional<Film> film = std::nullopt,
                         std::optional<std::string> modelTerms = std::nullopt)
            : parsed_(std::move(parsed)), film_(std::move(film)), modelTerms_(std::move(modelTerms)) {}
        // What TMDB::parseFilename read from the name.
        const TMDB::ParsedName& parsed() const { return parsed_; }
        // The film to file the item as.
        const std::optional<Film>& film() const { return film_; }
        // The title words, read by the model, whose search found `film`.
        const std::optional<std::string>& modelTerms() const { return modelTerms_; }

        std::optional<SetAside> setAside;
        // The failure text of a model question that got no usable answer.
        std::optional<std::string> inconclusive;

        bool operator==(const Outcome&) const = default;

    private:
        TMDB::ParsedName parsed_;
        std::optional<Film> film_;
        std::optional<std::string> modelTerms_;
    };

    static constexpr std::int64_t minVotes = 5;
    static constexpr double modelTimeout = 8.0;

    // Blocks for every TMDB request and at most once for the model. Throws
    // the TMDB::Err of whichever search failed, leaving no outcome. A
    // proposer is held by the model's thread until it ends.
    static Outcome resolve(std::string_view fileName, TMDB& tmdb,
                           const std::shared_ptr<TitleProposer>& proposer = nullptr);
};

}  // namespace orlen
