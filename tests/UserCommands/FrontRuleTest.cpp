// Which surface the input sources act on, from what the windows say.
#include <gtest/gtest.h>

#include "UserCommands/FrontRule.hpp"

namespace orlen {
namespace {

using S = FrontRule::Surface;
using L = FrontRule::LibraryItem;

// Runs FrontRule::choose over a table of window facts and expects one surface for each row. Rows
// that set several facts at once fix the order of precedence, so a change in that order fails a
// row named by its own text.
TEST(FrontRule, TheFocusedQuickPlayerThenThePageThenTheLibraryThenAQuickPlayerBehind) {
    struct Case {
        const char* what;
        FrontRule::Facts facts;
        S want;
    };
    // The last fact splits a library win in two: video gives libraryPlayer, audio gives music.
    // {false, true, true, none} still gives channelPage.
    const Case cases[] = {
        {"nothing plays", {}, S::none},
        {"a channel page alone", {false, false, true, L::none}, S::channelPage},
        {"a film of the library", {false, false, false, L::video}, S::libraryPlayer},
        {"music behind Home", {false, false, false, L::audio}, S::music},
        {"the page over music still playing", {false, false, true, L::audio}, S::channelPage},
        {"a Quick Player open behind the main window", {false, true, false, L::none}, S::quickPlayer},
        {"a Quick Player behind a channel page", {false, true, true, L::none}, S::channelPage},
        {"a Quick Player behind the library's film", {false, true, false, L::video}, S::libraryPlayer},
        {"a focused Quick Player over a page and music", {true, true, true, L::audio}, S::quickPlayer},
    };
    for (const Case& c : cases) EXPECT_EQ(FrontRule::choose(c.facts), c.want) << c.what;
}

}  // namespace
}  // namespace orlen
