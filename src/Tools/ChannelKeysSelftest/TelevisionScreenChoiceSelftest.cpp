/*
 * Checks two sets of rules with fixed cases: which display counts as the television and when to
 * leave it, and when a video should be asked to fill it. Each function keeps its own failure list
 * and shares nothing with the other.
 */
#include "ChannelKeysSelftest/TelevisionScreenChoiceSelftest.hpp"

namespace orlen {

std::vector<std::string> TelevisionScreenChoiceSelftest::selftest() {
    // The members are an id, whether the display is built in, and its name. The remembered
    // television is looked up by that name.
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
    // A remembered name that matches no attached display must not end the search: the Dell is the
    // one external display left, so it is chosen.
    expect(choose({builtin, dell}, "LG TV SSCR2") == dell, "decoy: a remembered-but-absent display stranded the choice");
    expect(choose({builtin, dell}, "Built-in Retina Display") == dell, "decoy: a remembered built-in was honoured");
    expect(shouldLeave("LG TV SSCR2", {builtin, dell}), "did not leave when the television disappeared");
    expect(!shouldLeave("LG TV SSCR2", {builtin, lg}), "left while the television was still attached");
    // The name is in the roster, yet leaving is wanted, because a built-in display never counts as
    // the television.
    expect(shouldLeave("Built-in Retina Display", {builtin}), "decoy: treated the built-in display as a live television");
    expect(!choose({}, std::nullopt), "decoy: chose a display from an empty roster");
    return failures;
}

std::vector<std::string> TelevisionFullscreenSelftest::selftest() {
    std::vector<std::string> failures;
    auto expect = [&](bool ok, const char* line) {
        if (!ok) failures.emplace_back(line);
    };
    // This case meets every condition, and the refusals below each change one argument of it, so a
    // failure names the condition that was ignored.
    expect(shouldFill(true, true, 0.5, false), "control: a half-screen video on the television was not asked to fill it");
    expect(shouldFill(true, true, alreadyBigEnough - 0.01, false), "control: a video just under the bound was not asked");
    // The bound itself is refused: a share equal to alreadyBigEnough is enough, and one lower by
    // 0.01 is not.
    expect(!shouldFill(true, true, alreadyBigEnough, false), "decoy: a video already at the bound was asked again");
    expect(!shouldFill(true, true, 1.0, false), "decoy: a full-screen video was asked to fill the screen");
    expect(!shouldFill(true, true, 0.0, false), "decoy: a video with no size on screen was asked to fill it");
    expect(!shouldFill(true, true, -0.2, false), "decoy: a negative share was taken as a small video");
    expect(!shouldFill(false, true, 0.5, false), "decoy: asked to fill while the television mode is off");
    expect(!shouldFill(true, false, 0.5, false), "decoy: asked to fill while nothing plays");
    expect(!shouldFill(true, true, 0.5, true), "decoy: asked a second time for the same video");
    return failures;
}

}  // namespace orlen
