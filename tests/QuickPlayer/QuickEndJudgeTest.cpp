// Error ends of playlist entries: a refusal to open before a later entry is
// silent, a playlist that opened nothing says so with its first name, and an
// entry that did load and then failed is a play failure.
#include <gtest/gtest.h>

#include <set>

#include "OrlenApp/QuickPlayer/QuickEndJudge.hpp"

namespace orlen {
namespace {

TEST(QuickEndJudge, TellsARefusalToOpenFromAPlayFailure) {
    const std::vector<std::string> two{"notes.mp4", "film.mp4"};
    using V = QuickEndJudge::Verdict;
    {
        // [text file, good clip]: the first is refused, the second plays.
        QuickEndJudge judge;
        EXPECT_EQ(judge.errorEnd(0, two), std::nullopt);
        judge.loaded(1);
        EXPECT_EQ(judge.errorEnd(1, two), (V{QuickEndJudge::playFailure("film.mp4"), true}));
    }
    {
        // Both refused: the open text with the first name.
        QuickEndJudge judge;
        EXPECT_EQ(judge.errorEnd(0, two), std::nullopt);
        EXPECT_EQ(judge.errorEnd(1, two), (V{"Orlen couldn't open \u201Cnotes.mp4\u201D.", false}));
    }
    {
        // A truncated single file that loaded and then failed.
        QuickEndJudge judge;
        judge.loaded(0);
        EXPECT_EQ(judge.errorEnd(0, {"cut.mp4"}),
                  (V{"Orlen couldn't play \u201Ccut.mp4\u201D. The file may be damaged or in a format this player "
                     "doesn't read.",
                     true}));
    }
    {
        // The last entry refused after an earlier one played: nothing to show.
        QuickEndJudge judge;
        judge.loaded(0);
        EXPECT_EQ(judge.errorEnd(1, two), std::nullopt);
        // No names at all: "this file".
        QuickEndJudge empty;
        EXPECT_EQ(empty.errorEnd(0, {}), (V{QuickEndJudge::openFailure("this file"), false}));
    }
    {
        // Both refused, the first file's cause known: the open text names it.
        QuickEndJudge judge;
        EXPECT_EQ(judge.errorEnd(1, two, QuickEndJudge::OpenCause::missing),
                  (V{"Orlen couldn't open \u201Cnotes.mp4\u201D. The file isn\u2019t there any more: it may have "
                     "been moved, renamed or deleted.",
                     false}));
    }
}

// Each cause has its own sentence after the open text; an unknown one adds none.
TEST(QuickEndJudge, EachOpenCauseSaysWhy) {
    using C = QuickEndJudge::OpenCause;
    const std::string title = QuickEndJudge::openFailure("a.mkv");
    EXPECT_EQ(QuickEndJudge::openFailure("a.mkv", C::unknown), title);
    std::set<std::string> seen;
    for (C cause : {C::missing, C::unreadable, C::notMedia}) {
        const std::string text = QuickEndJudge::openFailure("a.mkv", cause);
        EXPECT_TRUE(text.starts_with(title + " ")) << text;
        EXPECT_TRUE(text.ends_with(".")) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace orlen
