// The guards' switches as the root reads them: the values that arm each (the
// guards' own tests cover what they do once armed).
#include <gtest/gtest.h>

#include "TelevisionVerify/TelevisionVerify.hpp"

namespace orlen {
namespace {

TEST(TelevisionVerify, EachSwitchArmsOnlyOnItsOwnRule) {
    const auto none = TelevisionVerify::read({{"HOME", "/home/u"}});
    // The optionals count by presence, so a level or delay of 0 would fail this check just as a
    // real setting would.
    EXPECT_FALSE(none.testInstance || none.idleQuitSeconds || none.batteryLevel || none.noSleep ||
                 none.bigScreenProbe || none.tvSoundProbe);

    struct Seconds {
        const char* text;
        std::optional<double> seconds;
    };
    // The whole text has to be a finite number: "20 s" is refused outright, not read as 20, and
    // "inf" is refused though C++ can parse it as a double.
    for (const auto& c : {Seconds{"20", 20.0}, Seconds{"0.5", 0.5}, Seconds{"", std::nullopt},
                          Seconds{"20 s", std::nullopt}, Seconds{"inf", std::nullopt}, Seconds{"x", std::nullopt}})
        EXPECT_EQ(TelevisionVerify::read({{"ORLEN_VERIFY_IDLE_QUIT_SECONDS", c.text}}).idleQuitSeconds, c.seconds)
            << c.text;

    struct Level {
        const char* text;
        std::optional<int> level;
    };
    // A leading plus is allowed but needs digits after it. 99999999999 is beyond a 32-bit int and
    // gives no level, not a clamped one. -3 passes through, so reading sets no lower bound at
    // zero.
    for (const auto& c : {Level{"15", 15}, Level{"+7", 7}, Level{"-3", -3}, Level{"", std::nullopt},
                          Level{"+", std::nullopt}, Level{"9%", std::nullopt}, Level{"99999999999", std::nullopt}})
        EXPECT_EQ(TelevisionVerify::read({{"ORLEN_PROBE_BATTERY", c.text}}).batteryLevel, c.level) << c.text;

    // Being set is not enough for these two switches: "0" and even "yes" leave them off, while "1"
    // arms them below.
    for (const char* value : {"", "0", "yes"}) {
        auto v = TelevisionVerify::read(
            {{"ORLEN_PROBE_NOSLEEP", value}, {"ORLEN_PROBE_TVSOUND", value}, {"ORLEN_PROBE_BIGSCREEN", ""}});
        EXPECT_FALSE(v.noSleep || v.tvSoundProbe || v.bigScreenProbe) << value;
        EXPECT_TRUE(v.testInstance) << "any probe variable marks a test instance";
    }
    auto armed = TelevisionVerify::read(
        {{"ORLEN_PROBE_NOSLEEP", "1"}, {"ORLEN_PROBE_TVSOUND", "1"}, {"ORLEN_PROBE_BIGSCREEN", "roster"}});
    EXPECT_TRUE(armed.noSleep && armed.tvSoundProbe);
    EXPECT_EQ(armed.bigScreenProbe, std::string("roster"));
    // An empty value under a name no switch here uses still marks the instance.
    EXPECT_TRUE(TelevisionVerify::read({{"ORLEN_VERIFY_ANYTHING", ""}}).testInstance);
}

}  // namespace
}  // namespace orlen
