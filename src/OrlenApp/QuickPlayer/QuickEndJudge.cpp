/*
 * Turns an entry's error end into a card's text, or into nothing. Loads are recorded as they are
 * reported and error ends are read against that record, so loaded(i) has to come before
 * errorEnd(i) for the end to count as a play failure.
 */
#include "OrlenApp/QuickPlayer/QuickEndJudge.hpp"

namespace orlen {

namespace {
// An index past the list or an empty name gives the fallback, so even an empty playlist yields a
// whole sentence.
std::string nameAt(const std::vector<std::string>& names, std::size_t index) {
    return index < names.size() && !names[index].empty() ? names[index] : "this file";
}
}  // namespace

std::string QuickEndJudge::openFailure(const std::string& firstName) {
    return "Orlen couldn't open \u201C" + firstName + "\u201D.";
}

std::string QuickEndJudge::openFailure(const std::string& firstName, OpenCause cause) {
    std::string title = openFailure(firstName);
    switch (cause) {
        case OpenCause::unknown: return title;
        case OpenCause::missing:
            return title + " The file isn\u2019t there any more: it may have been moved, renamed or deleted.";
        case OpenCause::unreadable:
            return title + " This computer doesn\u2019t let Orlen read it: check the file\u2019s permissions.";
        case OpenCause::notMedia: return title + " It isn\u2019t a video or audio file this player reads.";
    }
    return title;
}

std::string QuickEndJudge::playFailure(const std::string& name) {
    return "Orlen couldn't play \u201C" + name +
           "\u201D. The file may be damaged or in a format this player doesn't read.";
}

void QuickEndJudge::loaded(std::size_t index) { loaded_.insert(index); }

std::optional<QuickEndJudge::Verdict> QuickEndJudge::errorEnd(std::size_t index, const std::vector<std::string>& names,
                                                              OpenCause firstCause) const {
    // Checked before the position: an entry that loaded gets its card even when others follow.
    if (loaded_.count(index)) return Verdict{playFailure(nameAt(names, index)), true};
    // A refusal to open: the engine goes on with the next entry by itself.
    if (index + 1 < names.size()) return std::nullopt;
    // Names entry 0, which firstCause describes, not the one that just ended: with three names and
    // nothing loaded, ends 0 and 1 give none and end 2 gives this card.
    if (loaded_.empty()) return Verdict{openFailure(nameAt(names, 0), firstCause), false};
    return std::nullopt;
}

}  // namespace orlen
