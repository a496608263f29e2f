/*
 * Runs a labelled set of file names through the film or the episode resolver, scores each result
 * against its label and returns a text report with a code. Code 0 is a pass, 1 a failed
 * measurement and 3 one that could not be completed. `run` decodes the set and picks the
 * measurement by its kind; each measurement then gives every row a verdict, tallies them and
 * derives the code from the totals. Film rows are resolved by the rules alone and, given a
 * proposer, again with the model, since the question there is whether the model makes things
 * worse.
 */
#include "MediaMetadata/MetaEvaluation.hpp"

#include <array>
#include <cmath>

#include "Core/Json.hpp"
#include "I18n/Folding.hpp"
#include "I18n/Normalization.hpp"
#include "MediaLibrary/SeriesParser.hpp"
#include "MediaMetadata/EpisodeResolver.hpp"
#include "MediaMetadata/FilmResolver.hpp"
#include "MediaMetadata/ModelTerms.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen {

namespace {

using Verdict = MetaEvaluation::Verdict;

constexpr const char* openQuote = "\u201C";
constexpr const char* closeQuote = "\u201D";

// A count per verdict.
struct Tally {
    // Slots are indexed by the verdict's numeric value, so the enumerators must stay within 0 to
    // 3; a fifth verdict needs a larger array.
    std::array<long, 4> counts{};
    void add(Verdict v) { ++counts[static_cast<std::size_t>(v)]; }
    long operator[](Verdict v) const { return counts[static_cast<std::size_t>(v)]; }
    std::string line(const std::string& mode) const {
        return mode + ": correct " + std::to_string((*this)[Verdict::correct]) + ", missed " +
               std::to_string((*this)[Verdict::missed]) + ", false matches " +
               std::to_string((*this)[Verdict::falseMatch]) + ", unreachable " +
               std::to_string((*this)[Verdict::unreachable]);
    }
};

// Newlines go only between lines, with none at the end. An empty entry therefore shows as a blank
// line, which the reports use to set off their summary.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// ---- Strict decoding ----

// A member that is absent or null reads as none; `ok` turns false for a value of another type.
const json::Value* optionalMember(const json::Value& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Absent, null and wrongly typed all come back as none, and the callers then reject the whole row.
// An empty string passes.
std::optional<std::string> requiredString(const json::Value& object, const char* key) {
    auto* v = optionalMember(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::int64_t> requiredInteger(const json::Value& object, const char* key) {
    auto* v = optionalMember(object, key);
    if (!v) return std::nullopt;
    return json::strictInt(*v);
}

// One malformed part rejects the row, and with it the set. Both labels may be absent or null, and
// that has a meaning of its own: the name must stay unfiled.
std::optional<MetaEvaluation::Row> decodeRow(const json::Value& value) {
    if (!value.is_object()) return std::nullopt;
    MetaEvaluation::Row row;
    auto name = requiredString(value, "name");
    if (!name) return std::nullopt;
    row.name = std::move(*name);
    if (auto* expect = optionalMember(value, "expect")) {
        if (!expect->is_object()) return std::nullopt;
        auto title = requiredString(*expect, "title");
        auto year = requiredString(*expect, "year");
        if (!title || !year) return std::nullopt;
        row.expect = MetaEvaluation::Expect{std::move(*title), std::move(*year)};
    }
    if (auto* show = optionalMember(value, "show")) {
        if (!show->is_object()) return std::nullopt;
        MetaEvaluation::ShowExpect label;
        auto showName = requiredString(*show, "name");
        auto season = requiredInteger(*show, "season");
        auto episode = requiredInteger(*show, "episode");
        if (!showName || !season || !episode) return std::nullopt;
        label.name = std::move(*showName);
        label.season = *season;
        label.episode = *episode;
        // A show's year may be left out, unlike a film's, and is then not compared. A year that is
        // present but not a string still rejects the row.
        if (auto* year = optionalMember(*show, "year")) {
            if (!year->is_string()) return std::nullopt;
            label.year = year->get<std::string>();
        }
        row.show = std::move(label);
    }
    return row;
}

// ---- Texts ----

std::string filmText(const std::optional<Film>& film) {
    if (!film) return "none";
    return film->title + " (" + film->year.value_or("?") + ", " + std::to_string(film->voteCount) + " votes)";
}

// Prints the searches a proposal leads to, not just the proposal, so the report shows whether a
// miss came from the reading or from the search. A candidate that yields no query was never
// searched.
std::string candidateText(const TitleCandidate& candidate, const std::string& name) {
    std::string out = openQuote + candidate.title + closeQuote + " " + candidate.year.value_or("-") + " -> ";
    auto queries = ModelTerms::queries(candidate, name);
    if (queries.empty()) return out + "not in the name";
    out += "searched ";
    for (std::size_t i = 0; i < queries.size(); ++i) {
        if (i) out += ", ";
        out += openQuote + queries[i].title + closeQuote + " " + queries[i].year.value_or("-");
    }
    return out;
}

// What the model reads in a name, asked directly.
std::string modelRead(const std::string& name, const std::shared_ptr<TitleProposer>& proposer) {
    auto answer = BlockingModel::run<std::vector<TitleCandidate>>(
        MetaEvaluation::modelReadTimeout,
        [proposer, name](std::stop_token stop) { return proposer->propose(name, stop); });
    using Kind = ModelAnswer<std::vector<TitleCandidate>>::Kind;
    switch (answer.kind()) {
        case Kind::answer: {
            if (answer.value().empty()) return "\n    model read: not a release";
            std::string out = "\n    model read: ";
            for (std::size_t i = 0; i < answer.value().size(); ++i) {
                if (i) out += "; ";
                out += candidateText(answer.value()[i], name);
            }
            return out;
        }
        case Kind::declined: return "\n    model read: declined (" + answer.text() + ")";
        case Kind::failed: break;
    }
    return "\n    model read: could not ask (" + answer.text() + ")";
}

// Scores every film name twice, by the rules and by the rules with the model, and charges the
// model only for the difference between the two verdicts.
MetaEvaluation::Result measureFilms(const MetaEvaluation::EvalSet& set, TMDB& tmdb,
                                    const std::shared_ptr<TitleProposer>& proposer) {
    Tally rulesTally, modelTally;
    long modelMatches = 0, rulesSetAside = 0, modelSetAside = 0, falseAdded = 0, correctLost = 0;
    std::vector<std::string> couldNotAnswer;
    std::vector<std::string> lines;

    for (const auto& row : set.films) {
        std::string text = row.name;
        std::optional<FilmResolver::Outcome> rules, model;
        try {
            // Both resolutions share one try block: if either throws, the row is unreachable in
            // both tallies, so the two always cover the same rows.
            rules = FilmResolver::resolve(row.name, tmdb, nullptr);
            if (proposer) model = FilmResolver::resolve(row.name, tmdb, proposer);
        } catch (const std::exception& e) {
            rulesTally.add(Verdict::unreachable);
            modelTally.add(Verdict::unreachable);
            lines.push_back(text + "\n    unreachable: " + e.what());
            continue;
        }
        // Without a proposer the model column repeats the rules, so neither kind of damage below
        // can be counted.
        if (!model) model = rules;

        const Verdict rv = MetaEvaluation::judge(rules->film(), row.expect);
        const Verdict mv = MetaEvaluation::judge(model->film(), row.expect);
        rulesTally.add(rv);
        modelTally.add(mv);
        if (model->modelTerms()) ++modelMatches;
        if (rules->setAside) ++rulesSetAside;
        const bool modelPersonal =
            model->setAside && model->setAside->reason == FilmResolver::SetAsideReason::modelPersonal;
        if (modelPersonal) ++modelSetAside;
        // A false match the rules made already is not held against the model. If the rules miss
        // and the model files a wrong film, `falseAdded` rises; if the rules are correct and the
        // model misses, `correctLost` rises. A name that must stay unfiled but is filed through
        // the model raises both.
        if (rv != Verdict::falseMatch && mv == Verdict::falseMatch) ++falseAdded;
        if (rv == Verdict::correct && mv != Verdict::correct) ++correctLost;

        text += "\n    rules: " + filmText(rules->film()) + " [" + MetaEvaluation::word(rv) + "]";
        if (rules->setAside)
            text += " (set aside " + filmText(rules->setAside->film) + ": " +
                    FilmResolver::rawValue(rules->setAside->reason) + ")";
        // The row already has its verdict in the tally, judged as if no film was found. Recording
        // it here forces code 3 below, which outranks any loss that verdict was counted as.
        // Leaving now also spares a second question to the model.
        if (model->inconclusive) {
            couldNotAnswer.push_back(row.name);
            text += "   model: COULD NOT ASK (" + *model->inconclusive + ")";
            lines.push_back(std::move(text));
            continue;
        }
        if (modelPersonal) {
            text += "   model set aside: " + filmText(model->setAside->film) + " [" + MetaEvaluation::word(mv) + "]";
        } else if (model->modelTerms() || mv != rv) {
            text += "   model: " + filmText(model->film()) + " via " + openQuote + model->modelTerms().value_or("-") +
                    closeQuote + " [" + MetaEvaluation::word(mv) + "]";
        }
        if (mv == Verdict::missed && proposer) text += modelRead(row.name, proposer);
        lines.push_back(std::move(text));
    }

    const long total = static_cast<long>(set.films.size());
    long labelled = 0;
    for (const auto& row : set.films)
        if (row.expect) ++labelled;
    lines.emplace_back();
    lines.push_back("set: " + std::to_string(total) + " names (" + std::to_string(labelled) + " films, " +
                    std::to_string(total - labelled) + " that must stay unfiled)");
    lines.push_back(rulesTally.line("rules"));
    lines.push_back(modelTally.line("rules+model"));
    lines.push_back("rules: matches set aside by the rules themselves " + std::to_string(rulesSetAside));
    lines.push_back(std::string("model: ") +
                    (proposer ? "on-device model available" : "NOT MEASURED (on-device model unavailable)") +
                    ", matches found through it " + std::to_string(modelMatches) + ", rules matches it set aside " +
                    std::to_string(modelSetAside) + ", false matches it added " + std::to_string(falseAdded) +
                    ", correct films it lost " + std::to_string(correctLost) + ", rows it could not answer " +
                    std::to_string(couldNotAnswer.size()));

    // The order of these branches matters: an incomplete run is reported before a bad one. With
    // two unreachable names and one added false match the code is 3, so 1 and 0 are given only
    // when a proposer was there and every row was answered.
    int code = 0;
    if (long unreachable = rulesTally[Verdict::unreachable]; unreachable > 0) {
        lines.push_back("NOT MEASURED: " + std::to_string(unreachable) + " of " + std::to_string(total) +
                        " names never reached TMDB");
        code = 3;
    } else if (!couldNotAnswer.empty()) {
        lines.push_back("NOT MEASURED: the model could not answer for " + std::to_string(couldNotAnswer.size()) +
                        " names");
        code = 3;
    } else if (!proposer) {
        // No closing line is needed here, as the model line above already says it was not
        // measured.
        code = 3;
    } else if (falseAdded > 0 || correctLost > 0) {
        lines.push_back("FAIL: the model path made something worse than the rules alone");
        code = 1;
    } else {
        lines.push_back("PASS: the model path added no false match and lost no correct film");
    }
    return {joinedLines(lines), code};
}

}  // namespace

const char* MetaEvaluation::word(Verdict verdict) {
    switch (verdict) {
        case Verdict::correct: return "correct";
        case Verdict::missed: return "missed";
        case Verdict::falseMatch: return "FALSE MATCH";
        case Verdict::unreachable: return "unreachable";
    }
    return "";
}

// Any malformed row or member discards the set instead of being skipped, so the totals never
// describe fewer names than the set holds. An empty film list is refused too, as a run over no
// rows has nothing to fail on.
std::optional<MetaEvaluation::EvalSet> MetaEvaluation::EvalSet::decode(std::string_view text) {
    auto root = json::parse(text);
    if (!root || !root->is_object()) return std::nullopt;
    EvalSet set;
    auto* films = optionalMember(*root, "films");
    if (!films || !films->is_array() || films->empty()) return std::nullopt;
    for (const auto& value : *films) {
        auto row = decodeRow(value);
        if (!row) return std::nullopt;
        set.films.push_back(std::move(*row));
    }
    if (auto* kind = optionalMember(*root, "kind")) {
        if (!kind->is_string()) return std::nullopt;
        set.kind = kind->get<std::string>();
    }
    if (auto* share = optionalMember(*root, "minCorrectShare")) {
        if (!share->is_number()) return std::nullopt;
        double value = share->get<double>();
        // A floor outside 0 to 1 could not be told in whole percent.
        if (!(value >= 0 && value <= 1)) return std::nullopt;
        set.minCorrectShare = value;
    }
    return set;
}

std::string MetaEvaluation::fold(std::string_view text) {
    return ModelTerms::letters(unicode::foldDiacriticsAndCase(text));
}

// Normalising both sides makes a composed "é" equal to an "e" followed by a combining accent.
bool MetaEvaluation::same(std::string_view a, std::string_view b) { return unicode::nfc(a) == unicode::nfc(b); }

// No film is correct exactly when no label expects one. With both present, the folded title and
// the year must match: a film of 1998 against a label of 1999 is a false match, not a miss, and so
// is a film without a year.
Verdict MetaEvaluation::judge(const std::optional<Film>& film, const std::optional<Expect>& expect) {
    if (!film) return expect ? Verdict::missed : Verdict::correct;
    if (!expect) return Verdict::falseMatch;
    if (same(fold(film->title), fold(expect->title)) && film->year && same(*film->year, expect->year))
        return Verdict::correct;
    return Verdict::falseMatch;
}

// Every failure, thrown or not, ends as a result with code 3, so the caller can tell "not
// measured" from a poor score.
MetaEvaluation::Result MetaEvaluation::run(const std::string& setPath, TMDB* tmdb,
                                           const std::shared_ptr<TitleProposer>& proposer) {
    try {
        auto bytes = AtomicFile::read(setPath);
        // An unreadable file and one that does not decode end in the same message.
        std::optional<EvalSet> set = bytes ? EvalSet::decode(*bytes) : std::nullopt;
        if (!set) return {"NOT MEASURED: no evaluation set at " + setPath, 3};
        if (!tmdb) return {"NOT MEASURED: no TMDB key", 3};
        // This comes before either measurement, because `measureFilms` resolves the same name
        // twice when there is a proposer.
        tmdb->memoizeSearches();
        // Only the exact text "episodes" selects this path; any other kind is measured as films.
        // The proposer plays no part in episodes.
        if (set->kind == "episodes") return runEpisodes(*set, *tmdb);
        return measureFilms(*set, *tmdb, proposer);
    } catch (const std::exception& e) {
        return {std::string("NOT MEASURED: ") + e.what(), 3};
    }
}

// Scores each name by the parser and the episode resolver together, so a miss can come from
// either; `notRead` counts those the parser caused.
MetaEvaluation::Result MetaEvaluation::runEpisodes(const EvalSet& set, TMDB& tmdb) {
    Tally tally;
    long filedRight = 0, keptUnfiled = 0, notRead = 0;
    // One cache serves the whole set, so rows of the same show share its pick and its season
    // lists.
    EpisodeResolver::Cache cache;
    std::vector<std::string> lines;

    for (const auto& row : set.films) {
        std::string text = row.name;
        auto info = SeriesParser::parse(row.name);
        // A name the parser refuses never reaches TMDB. That is right for an unlabelled row and a
        // miss for a labelled one.
        if (!info) {
            Verdict v = row.show ? Verdict::missed : Verdict::correct;
            if (row.show)
                ++notRead;
            else
                ++keptUnfiled;
            tally.add(v);
            lines.push_back(text + "\n    not an episode to the parser [" + word(v) + "]");
            continue;
        }
        std::optional<EpisodeResolver::Outcome> outcome;
        try {
            // The row's name also serves as the path, so folders can count as television context
            // only if the set writes them into the name.
            outcome = EpisodeResolver::resolve(*info, row.name, tmdb, cache);
        } catch (const std::exception& e) {
            tally.add(Verdict::unreachable);
            lines.push_back(text + "\n    unreachable: " + e.what());
            continue;
        }
        Verdict v;
        if (!outcome->show) {
            v = row.show ? Verdict::missed : Verdict::correct;
        } else if (!row.show) {
            v = Verdict::falseMatch;
        } else {
            const auto& label = *row.show;
            const auto& show = *outcome->show;
            // Season and episode are compared as the parser read them, so the right show with a
            // wrong number is a false match. The year counts only when the label gives one, and
            // then a show without a first-air year fails.
            const bool right = same(fold(show.name), fold(label.name)) &&
                               (!label.year || (show.firstAirYear && same(*show.firstAirYear, *label.year))) &&
                               info->season == label.season && info->episode == label.episode;
            // The right show and numbers are still a miss when TMDB has no name for the episode.
            v = !right ? Verdict::falseMatch : outcome->episodeName ? Verdict::correct : Verdict::missed;
        }
        tally.add(v);
        // Correct covers two different successes, which are counted apart because only filed
        // episodes count towards the set's floor.
        if (v == Verdict::correct) {
            if (row.show)
                ++filedRight;
            else
                ++keptUnfiled;
        }
        text += "\n    ";
        if (!outcome->show) {
            text += "none";
        } else {
            const auto& show = *outcome->show;
            text += show.name + " (" + show.firstAirYear.value_or("?") + ", " + std::to_string(show.voteCount) +
                    " votes) S" + std::to_string(info->season) + " E" + std::to_string(info->episode) + ": " +
                    openQuote + outcome->title().value_or("") + closeQuote;
        }
        text += std::string(" [") + word(v) + "]";
        lines.push_back(std::move(text));
    }

    const long total = static_cast<long>(set.films.size());
    long labelled = 0;
    for (const auto& row : set.films)
        if (row.show) ++labelled;
    lines.emplace_back();
    lines.push_back("set: " + std::to_string(total) + " names (" + std::to_string(labelled) + " episodes, " +
                    std::to_string(total - labelled) + " that must stay unfiled)");
    std::string counts = "episodes: correct " + std::to_string(tally[Verdict::correct]) + " (" +
                         std::to_string(filedRight) + " filed under the right show, " + std::to_string(keptUnfiled) +
                         " kept unfiled as they should be), missed " + std::to_string(tally[Verdict::missed]);
    if (notRead >= 1) counts += " (" + std::to_string(notRead) + " not read as episodes)";
    counts += ", false matches " + std::to_string(tally[Verdict::falseMatch]) + ", unreachable " +
              std::to_string(tally[Verdict::unreachable]);
    lines.push_back(std::move(counts));

    // A set without a floor gets 0, which no result can fall below.
    const double share = set.minCorrectShare.value_or(0);
    int code = 0;
    // Unlike the film report, a false match fails the run even when other rows were unreachable:
    // one wrong filing is already proof, while a shortfall could be due to the unreachable rows.
    if (tally[Verdict::falseMatch] >= 1) {
        lines.push_back("FAIL: the episode matcher filed something under the wrong show");
        code = 1;
    } else if (tally[Verdict::unreachable] >= 1) {
        lines.push_back("NOT MEASURED: " + std::to_string(tally[Verdict::unreachable]) + " unreachable");
        // Reaching the floor exactly passes: a share of 0.75 over 8 labelled rows needs 6, so 5
        // fails and 6 does not. Unlabelled rows count on neither side.
        code = 3;
    } else if (labelled > 0 && share * static_cast<double>(labelled) > static_cast<double>(filedRight)) {
        // The percentage is cut to a whole number for the message only, so 0.755 reads as 75%; the
        // comparison above uses the full share.
        const auto percent = static_cast<std::int64_t>(std::trunc(share * 100));
        lines.push_back("FAIL: " + std::to_string(filedRight) + " of " + std::to_string(labelled) +
                        " episodes filed, under the set's floor of " + std::to_string(percent) + "%");
        code = 1;
    } else {
        lines.push_back("PASS: no false matches; " + std::to_string(filedRight) + " of " + std::to_string(labelled) +
                        " episodes filed with TMDB's episode name");
    }
    return {joinedLines(lines), code};
}

}  // namespace orlen
