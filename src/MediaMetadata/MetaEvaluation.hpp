#pragma once
// The title matcher measured against a labelled set of file names, from the
// command line and without any library. A film set is read twice, by the
// file-name rules alone and by the rules with the on-device model, each
// reading judged against its label; an episode set ("kind": "episodes") goes
// through the series parser and the episode resolver. The result is a plain
// text report and a status: 0 passed, 1 failed, 3 not measured.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MediaMetadata/Film.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaMetadata/TitleProposer.hpp"

namespace orlen {

struct MetaEvaluation {
    struct Expect {
        std::string title;
        std::string year;
    };
    struct ShowExpect {
        std::string name;
        std::optional<std::string> year;
        std::int64_t season = 0;
        std::int64_t episode = 0;
    };
    struct Row {
        std::string name;
        std::optional<Expect> expect;   // the film it must be filed as; none: stay unfiled
        std::optional<ShowExpect> show;  // the episode it must be filed as (episode sets)
    };
    struct EvalSet {
        std::vector<Row> films;
        std::optional<std::string> kind;
        std::optional<double> minCorrectShare;

        // Strict: "films" a non-empty array of rows; "name", "expect.title",
        // "expect.year", "show.name" strings; "show.season" and
        // "show.episode" integers (1.0 is none); "minCorrectShare" a number
        // from 0 to 1. Other keys are ignored and a null optional is absent.
        // None for anything else.
        static std::optional<EvalSet> decode(std::string_view text);
    };

    enum class Verdict { correct, missed, falseMatch, unreachable };
    // "correct", "missed", "FALSE MATCH", "unreachable".
    static const char* word(Verdict verdict);

    struct Result {
        std::string report;
        int code = 3;
    };

    // Never throws. `tmdb` may be null (no key); its film searches are
    // memoised from here on.
    static Result run(const std::string& setPath, TMDB* tmdb, const std::shared_ptr<TitleProposer>& proposer);
    static Result runEpisodes(const EvalSet& set, TMDB& tmdb);

    static Verdict judge(const std::optional<Film>& film, const std::optional<Expect>& expect);
    // Case and diacritics folded, then only letters, marks and numbers.
    static std::string fold(std::string_view text);
    // Equal as Unicode canonical equivalents.
    static bool same(std::string_view a, std::string_view b);

    static constexpr double modelReadTimeout = 8.0;
};

}  // namespace orlen
