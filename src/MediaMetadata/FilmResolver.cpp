/*
 * Sorts a file name into a film, a set-aside film, an inconclusive answer or nothing, trying the
 * name rules before the model. The parsed title is searched first, and a hit is weighed by its
 * votes, its release tag and the shape of the name; doubtful hits go to `decideHit`. Only when
 * that search finds nothing is the model asked for titles, which are then searched in turn. The
 * two model questions lie on separate branches, so one call never waits for both.
 */
#include "MediaMetadata/FilmResolver.hpp"

#include "MediaMetadata/ModelTerms.hpp"

namespace orlen {

// `reason` maps these sentences back by exact comparison, so rewording one makes text that carries
// the earlier wording unreadable.
const char* FilmResolver::rawValue(SetAsideReason reason) {
    switch (reason) {
        case SetAsideReason::nobodyRated:
            return "nobody on TMDB has rated it and the name carries no release tag";
        case SetAsideReason::looksPersonal:
            return "the name reads like a personal recording";
        case SetAsideReason::modelPersonal:
            return "the on-device model read the name as a personal recording";
    }
    return "";
}

std::optional<FilmResolver::SetAsideReason> FilmResolver::reason(std::string_view raw) {
    for (auto r : {SetAsideReason::nobodyRated, SetAsideReason::looksPersonal, SetAsideReason::modelPersonal})
        if (raw == rawValue(r)) return r;
    return std::nullopt;
}

namespace {

using Outcome = FilmResolver::Outcome;

// What a doubtful hit becomes when the model is absent or declines.
struct Fallback {
    bool take = false;  // file the hit; otherwise set it aside as looking personal
};

// A yes from the model files the hit and a no sets it aside as `modelPersonal`. Without a
// proposer, or when it declines, the caller's fallback decides.
Outcome decideHit(const TMDB::ParsedName& parsed, const Film& hit, Fallback fallback,
                  const std::string& fileName, const std::shared_ptr<TitleProposer>& proposer) {
    auto withFallback = [&] {
        if (fallback.take) return Outcome(parsed, hit);
        Outcome out(parsed);
        out.setAside = FilmResolver::SetAside{hit, FilmResolver::SetAsideReason::looksPersonal};
        return out;
    };
    if (!proposer) return withFallback();
    // The lambda holds its own copies of the proposer and the name, because the model's thread may
    // still run after the wait has timed out.
    auto answer = BlockingModel::run<bool>(FilmResolver::modelTimeout,
                                           [proposer, fileName](std::stop_token stop) {
                                               return proposer->isRelease(fileName, stop);
                                           });
    switch (answer.kind()) {
        case ModelAnswer<bool>::Kind::answer:
            if (answer.value()) return Outcome(parsed, hit);
            {
                Outcome out(parsed);
                out.setAside = FilmResolver::SetAside{hit, FilmResolver::SetAsideReason::modelPersonal};
                return out;
            }
        case ModelAnswer<bool>::Kind::declined:
            return withFallback();
        case ModelAnswer<bool>::Kind::failed:
            break;
    }
    // A failed question says nothing about the hit, so the hit is neither filed nor set aside;
    // only the failure text is kept.
    Outcome out(parsed);
    out.inconclusive = answer.text();
    return out;
}

}  // namespace

FilmResolver::Outcome FilmResolver::resolve(std::string_view name, TMDB& tmdb,
                                            const std::shared_ptr<TitleProposer>& proposer) {
    const std::string fileName(name);
    const TMDB::ParsedName parsed = TMDB::parseFilename(fileName);
    if (ModelTerms::isCameraName(fileName)) return Outcome(parsed);

    if (auto hit = tmdb.bestMatch(parsed.title, parsed.year, minVotes)) {
        const bool tagged = ModelTerms::hasReleaseTag(fileName);
        const std::int64_t votes = hit->voteCount;
        // Zero votes without a tag is settled here and never reaches the model. With a tag it goes
        // on to the rules below.
        if (votes == 0 && !tagged) {
            Outcome out(parsed);
            out.setAside = SetAside{*hit, SetAsideReason::nobodyRated};
            return out;
        }
        // This stands before the tag and vote shortcuts, so such text makes even a tagged,
        // much-voted hit doubtful.
        if (!ModelTerms::untaggedAfterYear(fileName).empty())
            return decideHit(parsed, *hit, Fallback{false}, fileName, proposer);
        // With 12 votes, a tagged name is filed at once; an untagged one needs the model's yes and
        // is set aside without it.
        if (votes <= 49) {
            if (tagged) return Outcome(parsed, std::move(hit));
            return decideHit(parsed, *hit, Fallback{false}, fileName, proposer);
        }
        // From 50 votes on, a tag, a year or three bare title words is enough. Otherwise the model
        // may still refuse, but its silence keeps the film.
        if (tagged || ModelTerms::year(fileName, std::nullopt) || ModelTerms::bareWords(parsed.title).size() >= 3)
            return Outcome(parsed, std::move(hit));
        return decideHit(parsed, *hit, Fallback{true}, fileName, proposer);
    }

    if (!proposer || !ModelTerms::untaggedAfterYear(fileName).empty()) return Outcome(parsed);
    auto answer = BlockingModel::run<std::vector<TitleCandidate>>(
        modelTimeout, [proposer, fileName](std::stop_token stop) { return proposer->propose(fileName, stop); });
    if (answer.kind() == ModelAnswer<std::vector<TitleCandidate>>::Kind::declined) return Outcome(parsed);
    if (answer.kind() == ModelAnswer<std::vector<TitleCandidate>>::Kind::failed) {
        Outcome out(parsed);
        out.inconclusive = answer.text();
        return out;
    }
    const std::string parsedForm = TMDB::comparisonForm(parsed.title);
    const auto& candidates = answer.value();
    for (std::size_t c = 0; c < candidates.size() && c < 2; ++c) {
        for (const auto& query : ModelTerms::queries(candidates[c], fileName)) {
            auto nameYear = ModelTerms::year(fileName, query.title);
            // A year the query carries wins over the one read from the name.
            auto searchYear = query.year ? query.year : nameYear;
            // This same title and year found nothing in the first search, so asking again would
            // only repeat it.
            if (TMDB::comparisonForm(query.title) == parsedForm && searchYear == parsed.year) continue;
            auto found = tmdb.bestMatch(query.title, searchYear, minVotes);
            // The film is judged against the year in the name, not `searchYear`, so a year only
            // the query carried is not passed off as the name's own.
            if (found && ModelTerms::accepts(found->year, found->voteCount, nameYear))
                return Outcome(parsed, std::move(found), query.title);
        }
    }
    return Outcome(parsed);
}

}  // namespace orlen
