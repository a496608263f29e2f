#include "ChannelKeys/TelevisionScreenChoice.hpp"

namespace orlen {

std::optional<TelevisionScreenChoice::Display> TelevisionScreenChoice::choose(
    const std::vector<Display>& displays, const std::optional<std::string>& remembered) {
    const Display* first = nullptr;
    for (const auto& d : displays) {
        if (d.builtin) continue;
        if (remembered && d.name == *remembered) return d;
        if (!first) first = &d;
    }
    if (first) return *first;
    return std::nullopt;
}

bool TelevisionScreenChoice::shouldLeave(const std::string& currentName, const std::vector<Display>& available) {
    for (const auto& d : available)
        if (!d.builtin && d.name == currentName) return false;
    return true;
}

bool TelevisionScreenChoice::canStart(const std::vector<Display>& displays) {
    for (const auto& d : displays)
        if (!d.builtin) return true;
    return false;
}

bool TelevisionFullscreen::shouldFill(bool televisionOn, bool playing, double viewportShare, bool alreadyAsked) {
    return televisionOn && playing && !alreadyAsked && viewportShare > 0 && viewportShare < alreadyBigEnough;
}

std::vector<std::string> TelevisionScreenChoice::selftest() {
    const Display builtin{1, true, "Built-in Retina Display"};
    const Display dell{3, false, "DELL U2723QE"};
    const Display lg{7, false, "LG TV SSCR2"};
    std::vector<std::string> failures;
    auto expect = [&](bool ok, const char* line) {
        if (!ok) failures.emplace_back(line);
    };
    expect(choose({builtin, dell}, std::nullopt) == dell, "control: did not pick the only external display");
    expect(!choose({builtin}, std::nullopt), "decoy: picked the BUILT-IN display as the television");
    expect(choose({builtin, dell, lg}, "LG TV SSCR2") == lg, "decoy: the desk monitor beat the remembered television");
    expect(choose({builtin, dell}, "LG TV SSCR2") == dell, "decoy: a remembered-but-absent display stranded the choice");
    expect(choose({builtin, dell}, "Built-in Retina Display") == dell, "decoy: a remembered built-in was honoured");
    expect(shouldLeave("LG TV SSCR2", {builtin, dell}), "did not leave when the television disappeared");
    expect(!shouldLeave("LG TV SSCR2", {builtin, lg}), "left while the television was still attached");
    expect(shouldLeave("Built-in Retina Display", {builtin}), "decoy: treated the built-in display as a live television");
    expect(!choose({}, std::nullopt), "decoy: chose a display from an empty roster");
    return failures;
}

}  // namespace orlen
