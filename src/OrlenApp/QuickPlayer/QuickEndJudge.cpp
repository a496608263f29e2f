#include "OrlenApp/QuickPlayer/QuickEndJudge.hpp"

namespace orlen {

namespace {
std::string nameAt(const std::vector<std::string>& names, std::size_t index) {
    return index < names.size() && !names[index].empty() ? names[index] : "this file";
}
}  // namespace

std::string QuickEndJudge::openFailure(const std::string& firstName) {
    return "Orlen couldn't open \u201C" + firstName + "\u201D.";
}

std::string QuickEndJudge::playFailure(const std::string& name) {
    return "Orlen couldn't play \u201C" + name +
           "\u201D. The file may be damaged or in a format this player doesn't read.";
}

void QuickEndJudge::loaded(std::size_t index) { loaded_.insert(index); }

std::optional<QuickEndJudge::Verdict> QuickEndJudge::errorEnd(std::size_t index,
                                                              const std::vector<std::string>& names) const {
    if (loaded_.count(index)) return Verdict{playFailure(nameAt(names, index)), true};
    // A refusal to open: the engine goes on with the next entry by itself.
    if (index + 1 < names.size()) return std::nullopt;
    if (loaded_.empty()) return Verdict{openFailure(nameAt(names, 0)), false};
    return std::nullopt;
}

}  // namespace orlen
