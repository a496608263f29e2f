#include <gtest/gtest.h>

#include "Rail/RailFocus.hpp"
#include "RailSelftest/RailFocusSelftest.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
using Key = std::optional<std::string>;

namespace {
std::vector<RailFocus::Row> rowsOf(std::vector<std::string> keys, std::vector<std::string>* log = nullptr) {
    std::vector<RailFocus::Row> rows;
    for (auto& k : keys)
        rows.push_back({k, "Title of " + k, [log, k] {
                            if (log) log->push_back(k);
                        }});
    return rows;
}
}  // namespace

TEST(RailFocus, SelftestHolds) { EXPECT_EQ(RailFocusSelftest::selftest(), std::vector<std::string>{}); }

TEST(RailFocus, WalkStopsAtTheEndsAndReturnOpensOnce) {
    RailFocus focus;
    std::vector<std::string> log;
    focus.offer(rowsOf({"a", "b", "c"}, &log));
    EXPECT_FALSE(focus.key.get());
    EXPECT_TRUE(focus.press("Down"));  // no focus yet: lands on the first row
    EXPECT_EQ(focus.key.get(), Key("a"));
    EXPECT_TRUE(focus.press("Down"));
    EXPECT_TRUE(focus.press("Down"));
    EXPECT_TRUE(focus.press("Down"));  // the last row answers true and stays
    EXPECT_EQ(focus.key.get(), Key("c"));
    for (const char* refused : {"Left", "Right", "Escape", "up", ""}) EXPECT_FALSE(focus.press(refused)) << refused;
    EXPECT_TRUE(focus.press("Return"));
    EXPECT_FALSE(focus.press("Return"));
    EXPECT_EQ(log, std::vector<std::string>{"c"});
    EXPECT_FALSE(focus.key.get());
}

TEST(RailFocus, RedrawsKeepOrMoveTheFocus) {
    RailFocus focus;
    focus.offer(rowsOf({"a", "b", "c", "d"}));
    ASSERT_TRUE(focus.enter());
    focus.press("Down");
    focus.press("Down");  // on "c", index 2
    focus.offer(rowsOf({"a", "b", "d"}));  // "c" hidden: lands on the row now at index 2
    EXPECT_EQ(focus.key.get(), Key("d"));
    focus.offer(rowsOf({"a"}));  // shorter: the last row
    EXPECT_EQ(focus.key.get(), Key("a"));
    focus.offer({});  // rows ran out: the walk ends
    EXPECT_FALSE(focus.key.get());
    EXPECT_FALSE(focus.enter());
    EXPECT_FALSE(focus.press("Down"));
    EXPECT_FALSE(focus.focusedTitle());
}

TEST(RailFocus, ReturnOnARowNoLongerOfferedRunsNothing) {
    RailFocus focus;
    std::vector<std::string> log;
    focus.offer(rowsOf({"a", "b"}, &log));
    focus.key = std::string("gone");
    EXPECT_FALSE(focus.press("Return"));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(focus.focusedTitle());
}

// The tool flag runs the walk's self-test without a display and ends with its status.
TEST(RailFocus, ToolFlagPrintsItsSummary) {
    auto env = test::instanceEnv(test::freshFolder("railfocus"));
    env["DISPLAY"] = std::nullopt;
    env["WAYLAND_DISPLAY"] = std::nullopt;
    auto r = test::run({test::playerBinary().string(), "--selftest-rail-focus"}, env, 30);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "rail-focus: PASS (0 failures)\n") << r.err;
}
