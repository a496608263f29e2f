#include "ChannelKeysSelftest/TelevisionScreenChoiceSelftest.hpp"

namespace orlen {

std::vector<std::string> TelevisionScreenChoiceSelftest::selftest() {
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
