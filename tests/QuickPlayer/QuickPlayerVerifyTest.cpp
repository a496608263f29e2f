// The Quick Player's switches as the root reads them: which values arm each
// and what they make of the player (the rest is in the controller's tests).
#include <gtest/gtest.h>

#include "OrlenApp/QuickPlayer/QuickGLSession.hpp"
#include "QuickPlayerVerify/QuickPlayerVerify.hpp"

using namespace orlen;

TEST(QuickPlayerVerify, EachSwitchArmsOnlyOnItsOwnRule) {
    const auto none = QuickPlayerVerify::read({});
    EXPECT_FALSE(none.bench() || none.silent() || none.muted() || none.headless || none.verificationRun);
    EXPECT_EQ(none.onScreenGrace(), QuickGLSession::standardGrace);

    // Exactly "1".
    for (const char* value : {"", "0", "true", " 1"}) {
        auto v = QuickPlayerVerify::read({{"ORLEN_VERIFY_HEADLESS", value},
                                          {"ORLEN_VERIFY_UNDRAWN", "1"},
                                          {"ORLEN_VERIFY_BACKSTOP_OFF", value},
                                          {"ORLEN_QUICK_FLOAT", value}});
        EXPECT_FALSE(v.headless || v.undrawn || v.floating || v.backstopOff) << '"' << value << '"';
        EXPECT_EQ(v.onScreenGrace(), QuickGLSession::standardGrace);
        EXPECT_TRUE(v.verificationRun) << "any verification variable marks a test instance";
    }
    auto armed = QuickPlayerVerify::read({{"ORLEN_VERIFY_HEADLESS", "1"},
                                          {"ORLEN_VERIFY_UNDRAWN", "1"},
                                          {"ORLEN_VERIFY_BACKSTOP_OFF", "1"},
                                          {"ORLEN_QUICK_FLOAT", "1"}});
    EXPECT_TRUE(armed.headless && armed.undrawn && armed.floating);
    EXPECT_EQ(armed.onScreenGrace(), QuickGLSession::backstopOffGrace);
    EXPECT_FALSE(QuickPlayerVerify::read({{"ORLEN_VERIFY_UNDRAWN", "1"}}).undrawn) << "undrawn only with headless";

    // Present, whatever the value; a report or a log only when not empty.
    auto timing = QuickPlayerVerify::read({{"ORLEN_QUICK_TIMING", ""}, {"ORLEN_QUICK_MPVLOG", ""}});
    EXPECT_TRUE(timing.timingBench && timing.bench() && timing.muted());
    EXPECT_FALSE(timing.silent() || timing.verificationRun);
    EXPECT_FALSE(timing.timingReport || timing.engineLog);
    auto reports = QuickPlayerVerify::read({{"ORLEN_QUICK_TIMING", "/r/t.txt"}, {"ORLEN_QUICK_MPVLOG", "/r/mpv.log"}});
    EXPECT_EQ(reports.timingReport, std::filesystem::path("/r/t.txt"));
    EXPECT_EQ(reports.engineLog, std::string("/r/mpv.log"));

    auto keys = QuickPlayerVerify::read({{"ORLEN_QUICK_VERIFY", ""}, {"ORLEN_QUICK_VIEWTREE", ""}});
    EXPECT_TRUE(keys.keyCheckReport && keys.viewTree && keys.bench() && keys.silent());
    EXPECT_FALSE(keys.muted());

    // A probe variable is no verification run for the player.
    EXPECT_FALSE(QuickPlayerVerify::read({{"ORLEN_PROBE_BATTERY", "5"}}).verificationRun);
}
