/*
 * Checks the verdict on whether protected video plays on an external display. The matrix first
 * tests conclude on bare readings, then the caller cases send whole sets of legs through
 * summarise, which must pick subject, control and decoy by itself. Verdicts are compared by a
 * fragment of their text, so the wording around that fragment may change but the fragment may not.
 */
#include "ChannelKeysSelftest/DisplayVerdictSelftest.hpp"

namespace orlen {

using R = DisplayVerdict::Reading;

std::vector<std::string> DisplayVerdictSelftest::selftest() {
    std::vector<std::string> failures;
    // An empty verdict fails too, since no wanted fragment is empty.
    auto expect = [&](const std::string& name, const std::string& verdict, const std::string& wanted) {
        if (verdict.find(wanted) == std::string::npos)
            failures.push_back(name + ": got \"" + verdict + "\", wanted it to contain \"" + wanted + "\"");
    };
    const std::optional<Reading> none;
    // The subject is the reading under test, the control shows that the same content can play at
    // all, and the decoy is DRM-free video on the external display. An absent decoy means that leg
    // was not run, which differs from one that stalled.
    struct Matrix {
        const char* name;
        Reading subject, control;
        std::optional<Reading> decoy;
        const char* wanted;
    };
    // A playing subject proves survival by itself, with or without the other two legs. A stalled
    // subject proves a refusal only when control and decoy both played: a failed control or a
    // stalled decoy gives "NOT MEASURED", and a missing decoy leaves the cause open. The refusal
    // row wants a longer fragment so that the DRM-free clause has to be there as well.
    const Matrix matrix[] = {
        {"matrix, everything plays", R::playing, R::playing, R::playing, "SURVIVES"},
        {"matrix, the real refusal", R::stalled, R::playing, R::playing, "REFUSES ON THE EXTERNAL DISPLAY (DRM-free"},
        {"matrix, DRM-free also stalled", R::stalled, R::playing, R::stalled, "NOT MEASURED"},
        {"matrix, control never played", R::stalled, R::stalled, R::playing, "NOT MEASURED"},
        {"matrix, control was occluded", R::stalled, R::occluded, R::playing, "NOT MEASURED"},
        {"matrix, subject was occluded", R::occluded, R::playing, R::playing, "NOT MEASURED"},
        {"matrix, no decoy ran", R::stalled, R::playing, none, "cause unseparated"},
        {"matrix, a positive stands without a control", R::playing, R::notPlaced, R::playing, "SURVIVES"},
        {"matrix, a positive stands with no decoy either", R::playing, R::notPlaced, none, "SURVIVES"},
        {"matrix, a negative still needs its control", R::stalled, R::notPlaced, R::playing, "NOT MEASURED"},
    };
    for (const auto& m : matrix) expect(m.name, conclude(m.subject, m.control, m.decoy), m.wanted);

    // Returns the conclusion for one channel. The fallback text contains none of the wanted
    // fragments, so a channel missing from the summary shows up as a failure.
    auto row = [](const std::vector<LegRow>& legs, const std::string& channel) -> std::string {
        for (const auto& r : summarise(legs))
            if (r.channel == channel) return r.conclusion;
        return "(no row)";
    };
    // A leg holds the channel, whether it ran on the external display, whether the content was
    // protected, and the reading. In the first case the legs read as netflix subject, netflix
    // control and youtube decoy, in that order.
    struct Caller {
        const char* name;
        std::vector<LegRow> legs;
        const char* channel;
        const char* wanted;
    };
    const Caller callers[] = {
        {"caller, real refusal",
         {{"netflix", true, true, R::stalled}, {"netflix", false, true, R::playing}, {"youtube", true, false, R::playing}},
         "netflix",
         "REFUSES"},
        {"caller, decoy also stalled",
         {{"netflix", true, true, R::stalled}, {"netflix", false, true, R::playing}, {"youtube", true, false, R::stalled}},
         "netflix",
         "NOT MEASURED"},
        {"caller, no control leg",
         {{"netflix", true, true, R::stalled}, {"youtube", true, false, R::playing}},
         "netflix",
         "NOT MEASURED"},
        {"caller, everything plays",
         {{"netflix", true, true, R::playing}, {"netflix", false, true, R::playing}, {"youtube", true, false, R::playing}},
         "netflix",
         "SURVIVES"},
        {"caller, the decoy is not a subject",
         {{"youtube", true, false, R::playing}, {"youtube", false, false, R::playing}},
         "youtube",
         "NO PROTECTED CONTENT REACHED"},
    };
    for (const auto& c : callers) expect(c.name, row(c.legs, c.channel), c.wanted);

    // An unprotected video that plays says nothing about protected playback. Leaving the channel
    // out of the summary also passes, and the empty test must come first because front() needs an
    // element.
    auto trailer = summarise({{"disneyplus", true, false, R::playing}});
    if (!trailer.empty() && trailer.front().conclusion.find("SURVIVES") != std::string::npos)
        failures.emplace_back("caller: an unprotected trailer was read as protected playback surviving");
    // Three legs fold into two rows, one for netflix and one for youtube, so the decoy's channel
    // keeps a row of its own.
    if (summarise({{"netflix", true, true, R::stalled},
                   {"netflix", false, true, R::playing},
                   {"youtube", true, false, R::playing}})
            .size() != 2)
        failures.emplace_back("caller: a channel vanished from the summary");
    if (scope("DELL U2723QE").find("DELL U2723QE") == std::string::npos)
        failures.emplace_back("scope: does not name the display it measured");
    return failures;
}

}  // namespace orlen
