// When a browse for household libraries may end before its window: once the
// daemon has given all it knows and every announcement has its answer.
#include <gtest/gtest.h>

#include "MediaServe/BrowseProgress.hpp"

namespace orlen {
namespace {

using A = BrowseProgress::Announcement;

TEST(BrowseProgress, EndsOnlyOnceTheDaemonIsDoneAndEveryAnnouncementAnswered) {
    BrowseProgress p;
    EXPECT_FALSE(p.complete()) << "a browse that has heard nothing yet";
    p.allForNow();
    EXPECT_TRUE(p.complete()) << "an empty household";

    BrowseProgress q;
    q.announced({"Attic", 2, 0});
    q.announced({"Attic", 2, 1});  // the same library over IPv6: resolved apart
    q.answered({"Attic", 2, 0});
    EXPECT_FALSE(q.complete()) << "the daemon may still hold more";
    q.allForNow();
    EXPECT_FALSE(q.complete()) << "the IPv6 announcement is unanswered";
    q.answered({"Attic", 2, 1});
    EXPECT_TRUE(q.complete());
}

TEST(BrowseProgress, APeerThatAnswersLateHoldsTheBrowseUntilItAnswers) {
    BrowseProgress p;
    p.announced({"Attic", 2, 0});
    p.announced({"Den", 3, 0});
    p.answered({"Attic", 2, 0});
    p.allForNow();
    p.answered({"Attic", 2, 0});  // a second answer of the same resolver
    EXPECT_FALSE(p.complete()) << "Den has not resolved yet";
    p.answered({"Den", 2, 0});  // another interface's answer is not Den's on 3
    EXPECT_FALSE(p.complete());
    p.answered({"Den", 3, 0});  // found or failed
    EXPECT_TRUE(p.complete());
    // One announced after the daemon's "all for now" is waited for too.
    p.announced({"Cellar", 3, 0});
    EXPECT_FALSE(p.complete());
    p.answered({"Cellar", 3, 0});
    EXPECT_TRUE(p.complete());
}

TEST(BrowseProgress, AnAnnouncementWithdrawnBeforeItResolvedHoldsNothing) {
    BrowseProgress p;
    p.announced({"Attic", 2, 0});
    p.announced({"Attic", 3, 0});
    p.allForNow();
    p.withdrawn({"Attic", 2, 0});
    EXPECT_FALSE(p.complete()) << "still announced on the other link";
    p.withdrawn({"Attic", 3, 0});
    EXPECT_TRUE(p.complete());
}

}  // namespace
}  // namespace orlen
