/*
 * Drives the router with hand-made reports and ticks at chosen instants and compares the outputs
 * and the state it is left in. Presses go in through event, while repeats, expiry, the end of
 * enrollment and the clean-up of lost releases come out of tick, so the order and instants of the
 * calls matter in each test. The early tests cover the enrollment prompt, the later ones who may
 * drive, what a mode change forgets and the ends of the clock. A random stream test at the end
 * checks rules that hold for any sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "ChannelKeys/SiriRemoteRouter.hpp"
#include "ChannelKeysSelftest/SiriRemoteRouterSelftest.hpp"
#include "SiriRemoteUsages.hpp"

using namespace orlen;
using Router = SiriRemoteRouter;
using Device = Router::Device;
using RouterOutput = Router::Output;
using Outputs = std::vector<RouterOutput>;
using Button = SiriRemoteMap::Button;
using Instant = Router::Instant;

namespace orlen {
// Readable failures for outputs and lists of them.
void PrintTo(const SiriRemoteRouter::Output& o, std::ostream* os) { *os << SiriRemoteRouter::describe(o); }
}  // namespace orlen

namespace {
using namespace test::siri;
// Instants count microseconds, so tick offsets such as 450'000 are fractions of this.
constexpr Instant second = 1'000'000;

// The two remotes differ only in their key, so a test that tells them apart shows that the key
// decides and not the model numbers.
const Device deviceA{"a4:83:e7:10:20:31", true, 0x004C, 0x0315};
const Device deviceB{"a4:83:e7:10:20:32", true, 0x004C, 0x0315};
const Device modelOnly{"model:004c:0315", false, 0x004C, 0x0315};

// The expected output for a button: repeated is false for the press itself, which event returns,
// and true for a repeat, which tick returns.
RouterOutput nav(Button b, const Device& d, bool repeated = false) { return Router::Nav{b, d.key, repeated}; }

// A router with no enrollment and a prompt already open, so whatever is enrolled later came from
// the answers in the test.
Router prompting(Instant promptAt) {
    Router r(std::nullopt);
    r.setMode(Router::Enrolling{promptAt});
    return r;
}
}  // namespace

TEST(SiriRemoteRouter, SelftestHolds) { EXPECT_EQ(SiriRemoteRouterSelftest::selftest(), std::vector<std::string>{}); }

TEST(SiriRemoteRouter, SelftestNamesABrokenRule) {
    // A settle of zero commits an enrollment at once. The expected line is searched for rather
    // than compared with the whole list, since one wrong timing may trip other checks too.
    auto noSettle = SiriRemoteRouterSelftest::selftest(0, Router::defaultWindow);
    EXPECT_NE(std::find(noSettle.begin(), noSettle.end(), "router decoy: enrollment committed before the settle"),
              noSettle.end())
        << testing::PrintToString(noSettle);
    auto shortWindow = SiriRemoteRouterSelftest::selftest(Router::defaultSettle, 60 * second);
    EXPECT_NE(std::find(shortWindow.begin(), shortWindow.end(), "router decoy: the prompt expired early"),
              shortWindow.end())
        << testing::PrintToString(shortWindow);
}

TEST(SiriRemoteRouter, DescribesModes) {
    EXPECT_EQ(Router::describe(Router::Normal{}), "normal");
    EXPECT_EQ(Router::describe(Router::Suspended{}), "suspended");
    // Modes print seconds with three decimals, rounded to the nearest millisecond with halves away
    // from zero: 12'345'499 gives 12.345, 12'345'500 gives 12.346 and -1'500 gives -0.002.
    EXPECT_EQ(Router::describe(Router::Enrolling{t0 + 250'000}), "enrolling at 1800000000.250");
    EXPECT_EQ(Router::describe(Router::Enrolling{12'345'499}), "enrolling at 12.345");
    EXPECT_EQ(Router::describe(Router::Enrolling{12'345'500}), "enrolling at 12.346");
    EXPECT_EQ(Router::describe(Router::Enrolling{0}), "enrolling at 0.000");
    EXPECT_EQ(Router::describe(Router::Enrolling{-1'500}), "enrolling at -0.002");
    // The lowest instant has no positive counterpart in 64 bits, so a formatter that negates first
    // and splits afterwards would overflow here.
    EXPECT_EQ(Router::describe(Router::Enrolling{std::numeric_limits<Instant>::min()}),
              "enrolling at -9223372036854.776");
}

// Which centre presses answer a prompt opened at t0: both ends of the window count.
TEST(SiriRemoteRouter, AnswerWindow) {
    const Instant window = Router::defaultWindow;
    struct Case {
        const char* name;
        Instant at;
        bool answers;
    } cases[] = {
        {"a microsecond before the prompt", t0 - 1, false},
        {"at the prompt", t0, true},
        {"at the window's end", t0 + window, true},
        {"a microsecond past the window", t0 + window + 1, false},
    };
    for (auto& c : cases) {
        // A fresh router for each row, so that an answer in one case cannot count in the next.
        auto r = prompting(t0);
        auto got = r.event(deviceA, desktop, centre, 1, c.at);
        EXPECT_EQ(got, c.answers ? Outputs{Router::Candidate{deviceA.key}} : Outputs{}) << c.name;
    }
}

TEST(SiriRemoteRouter, PromptExpiresOnlyPastTheWindow) {
    auto r = prompting(t0);
    EXPECT_TRUE(r.tick(t0 + Router::defaultWindow).empty());
    EXPECT_EQ(r.mode(), Router::Mode{Router::Enrolling{t0}});
    // The window's last microsecond still belongs to the prompt, so expiry comes one microsecond
    // later. It also ends the enrolling mode, after which nothing is left to tick for.
    EXPECT_EQ(r.tick(t0 + Router::defaultWindow + 1), Outputs{Router::Expired{}});
    EXPECT_EQ(r.mode(), Router::Mode{Router::Normal{}});
    EXPECT_FALSE(r.enrolled());
    EXPECT_FALSE(r.needsTicks());
}

TEST(SiriRemoteRouter, ASecondAnswerKeepsTheFirst) {
    auto r = prompting(t0);
    EXPECT_EQ(r.event(deviceA, desktop, centre, 1, t0 + 2 * second), Outputs{Router::Candidate{deviceA.key}});
    r.event(deviceA, desktop, centre, 0, t0 + 2 * second + 50'000);
    // The same remote answers again, under a different product: still the first value and instant.
    Device changed = deviceA;
    changed.productID = 0x026D;
    EXPECT_EQ(r.event(changed, desktop, centre, 1, t0 + 3 * second), Outputs{Router::Candidate{deviceA.key}});
    EXPECT_TRUE(r.tick(t0 + 3 * second + 499'999).empty());
    // The settle of 1.5 s counts from the first answer at 2 s, so it ends at 3.5 s. Had the second
    // answer at 3 s restarted it, this tick would still be empty.
    EXPECT_EQ(r.tick(t0 + 3 * second + 500'000), Outputs{Router::Enrolled{deviceA}});
    EXPECT_EQ(r.enrolled(), deviceA);
}

// An answer on the last instant of the window holds the prompt open until its settle ends. The
// tick one second later is past the window, yet must give neither Expired nor Enrolled.
TEST(SiriRemoteRouter, AnAnsweredPromptSettlesPastTheWindow) {
    auto r = prompting(t0);
    r.event(deviceA, desktop, centre, 1, t0 + Router::defaultWindow);
    EXPECT_TRUE(r.tick(t0 + Router::defaultWindow + second).empty());
    EXPECT_EQ(r.tick(t0 + Router::defaultWindow + 1'500'000), Outputs{Router::Enrolled{deviceA}});
}

TEST(SiriRemoteRouter, AmbiguousPromptKeepsTheEarlierEnrollment) {
    Router r(modelOnly);
    r.setMode(Router::Enrolling{t0});
    r.event(deviceA, desktop, centre, 1, t0 + second);
    r.event(deviceB, desktop, centre, 1, t0 + 2 * second);
    // The first answer came at 1 s, so the settle ends at 2.5 s, with two different remotes heard
    // by then. The router reports their number and enrolls neither.
    EXPECT_EQ(r.tick(t0 + 2'500'000), Outputs{Router::Ambiguous{2}});
    EXPECT_EQ(r.enrolled(), modelOnly);
    EXPECT_EQ(r.mode(), Router::Mode{Router::Normal{}});
}

// Presses arrive as c, a, b and as up, right, down, so output in order of arrival would fail. With
// nothing enrolled all three remotes may drive, and one tick 450 ms later owes one repeat for each
// of the nine held buttons.
TEST(SiriRemoteRouter, OneTickIsOrderedByKeyThenButton) {
    Router r(std::nullopt);
    const Device c{"c", false, 1, 2}, a{"a", false, 1, 2}, b{"b", false, 1, 2};
    for (const Device* d : {&c, &a, &b})
        for (auto usage : {menuUp, menuRight, menuDown}) r.event(*d, consumer, usage, 1, t0);
    Outputs want;
    for (const Device* d : {&a, &b, &c})
        for (Button btn : {Button::down, Button::right, Button::up}) want.push_back(nav(btn, *d, true));
    EXPECT_EQ(r.tick(t0 + 450'000), want);
}

TEST(SiriRemoteRouter, ARemoteThatMayNotDriveNeverRepeats) {
    Router r(deviceA);
    EXPECT_EQ(r.event(deviceB, consumer, menuRight, 1, t0), Outputs{Router::Ignored{deviceB.key}});
    // Two seconds of ticks at 50 ms would bring out a repeat if the hold counted, since a driving
    // remote repeats by 450 ms.
    for (Instant t = t0; t <= t0 + 2 * second; t += 50'000) EXPECT_TRUE(r.tick(t).empty());
    EXPECT_FALSE(r.holding());
    // Still ticked: its lost release is cleaned up.
    EXPECT_TRUE(r.needsTicks());
    // Eight seconds after the press the button is taken as released even though no release came,
    // and only then may ticking stop.
    r.tick(t0 + 8 * second);
    EXPECT_FALSE(r.needsTicks());
}

TEST(SiriRemoteRouter, EveryReportUpdatesTheRemote) {
    // The enrolled remote holds right, then an unmapped report names another product
    // at its address: it may no longer drive, so the hold stops repeating.
    Router r(deviceA);
    EXPECT_EQ(r.event(deviceA, consumer, menuRight, 1, t0), Outputs{nav(Button::right, deviceA)});
    EXPECT_TRUE(r.holding());
    Device elsewhere = deviceA;
    elsewhere.productID = 0x026D;
    // The usage 0xE9 is not mapped, so the report gives no output of its own. What it changes is
    // the stored device, whose product no longer matches the enrolled one.
    EXPECT_TRUE(r.event(elsewhere, consumer, 0xE9, 1, t0 + 100'000).empty());
    EXPECT_FALSE(r.holding());
    EXPECT_TRUE(r.tick(t0 + second).empty());
}

TEST(SiriRemoteRouter, ModeChangesForgetGesturesNotRemotes) {
    Router r(deviceA);
    r.event(deviceA, consumer, menuLeft, 1, t0);
    r.event(deviceA, desktop, appMenu, 1, t0);
    r.setMode(Router::Suspended{});
    // Nothing is held after the change although neither button was released, so there is no stuck
    // press left to clean up.
    EXPECT_FALSE(r.needsTicks());
    r.setMode(Router::Normal{});
    // The Back held across the change is forgotten: its release gives nothing.
    EXPECT_TRUE(r.event(deviceA, desktop, appMenu, 0, t0 + 100'000).empty());
    EXPECT_EQ(r.enrolled(), deviceA);
    // The earlier left press never saw a release. Had it survived the mode changes, this one would
    // not be a fresh press on an idle button.
    EXPECT_EQ(r.event(deviceA, consumer, menuLeft, 1, t0 + second), Outputs{nav(Button::left, deviceA)});
}

TEST(SiriRemoteRouter, SuspendedIgnoresButStillCleansUp) {
    Router r(std::nullopt);
    r.setMode(Router::Suspended{});
    EXPECT_TRUE(r.event(deviceA, consumer, menuLeft, 1, t0).empty());
    EXPECT_TRUE(r.tick(t0 + second).empty());
    // The press is tracked but does not count as a hold that repeats. Ticks are still needed,
    // because its release may be lost.
    EXPECT_FALSE(r.holding());
    EXPECT_TRUE(r.needsTicks());
    r.tick(t0 + 8 * second);
    EXPECT_FALSE(r.needsTicks());
}

TEST(SiriRemoteRouter, EnrollmentComesAndGoes) {
    Router r(deviceA);
    EXPECT_EQ(r.event(deviceB, consumer, menuUp, 1, t0), Outputs{Router::Ignored{deviceB.key}});
    r.forgetEnrollment();
    EXPECT_FALSE(r.enrolled());
    // Without an enrollment any remote may drive, so the one ignored a second earlier now
    // navigates.
    EXPECT_EQ(r.event(deviceB, consumer, menuDown, 1, t0 + second), Outputs{nav(Button::down, deviceB)});

    // A detached enrolled remote drives again when it comes back.
    Router e(deviceA);
    e.event(deviceA, consumer, menuUp, 1, t0);
    // Detaching drops the remote's gestures but not its enrollment. The up press has no release,
    // so the next one counts as a first press and not as a repeat.
    e.detached(deviceA.key);
    EXPECT_EQ(e.enrolled(), deviceA);
    EXPECT_TRUE(e.gestures().empty());
    EXPECT_EQ(e.event(deviceA, consumer, menuUp, 1, t0 + second), Outputs{nav(Button::up, deviceA)});
}

// The distance between the lowest and highest instants does not fit in a signed 64-bit number.
// Plain subtraction or adding the window to an instant could overflow, so these cases pin the
// result at both ends.
TEST(SiriRemoteRouter, InstantsNearTheLimits) {
    const Instant lowest = std::numeric_limits<Instant>::min(), highest = std::numeric_limits<Instant>::max();
    // A prompt at the bottom of the clock: a tick at the top is past its window.
    auto r = prompting(lowest);
    EXPECT_EQ(r.tick(highest), Outputs{Router::Expired{}});
    // An answer at the top of the clock to a prompt there; a tick far before it keeps settling.
    auto s = prompting(highest - 10);
    EXPECT_EQ(s.event(deviceA, desktop, centre, 1, highest), Outputs{Router::Candidate{deviceA.key}});
    EXPECT_TRUE(s.tick(lowest).empty());
    // The answer came at this same instant, so no settling time has passed and nothing is due.
    EXPECT_EQ(s.tick(highest), Outputs{});
    // A prompt at the top and a press at the bottom: before the prompt.
    auto p = prompting(highest);
    EXPECT_TRUE(p.event(deviceA, desktop, centre, 1, lowest).empty());
}

// Random report and tick streams over three remotes, checked against the rules
// that must hold whatever comes.
TEST(SiriRemoteRouter, RandomStreams) {
    // A fixed seed, with picks taken by remainder and not through a library distribution, so the
    // stream and step named in a failure can be replayed.
    std::mt19937_64 rng(76);
    const Device remotes[] = {deviceA, deviceB, Device{"model:004c:026d", false, 0x004C, 0x026D}};
    const std::optional<Device> enrollments[] = {std::nullopt, deviceA, modelOnly};
    struct Usage {
        std::int64_t page, usage;
        bool mapped;
    };
    const Usage usages[] = {{consumer, menuUp, true},   {consumer, menuDown, true}, {consumer, menuLeft, true},
                            {consumer, menuRight, true}, {desktop, centre, true},   {desktop, appMenu, true},
                            {consumer, 0x223, true},     {consumer, 0xE9, false},   {consumer, 0x30, false},
                            {0xFF00, 0x01, false},       {consumer, 0x10042, false}};
    auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
    std::size_t navs = 0, enrolls = 0;

    for (int stream = 0; stream < 100'000; ++stream) {
        Router r(enrollments[pick(3)]);
        Instant now = t0;
        std::map<std::string, Instant> lastPress;
        const int steps = 1 + int(pick(30));
        for (int step = 0; step < steps; ++step) {
            // Mostly short gaps, now and then one past the stuck cap.
            now += pick(10) == 0 ? Instant(pick(12)) * second : Instant(pick(300'000));
            // Taken before the step, since the step itself can change the mode. A tick that
            // settles an enrollment, for example, leaves the router in normal mode.
            const bool quiet = !std::holds_alternative<Router::Normal>(r.mode());
            Outputs out;
            const std::size_t what = pick(100);
            if (what < 60) {
                const Device& d = remotes[pick(3)];
                const Usage& u = usages[pick(std::size(usages))];
                const std::int64_t value = std::int64_t(pick(3)) - 1;  // -1, 0 or 1
                // Unmapped usages and the value -1 count here too, so the noted time is never
                // earlier than the last real press. The eight-second check below therefore cannot
                // fire too soon.
                if (value != 0) lastPress[d.key] = now;
                out = r.event(d, u.page, u.usage, value, now);
                if (!u.mapped) {
                    ASSERT_TRUE(out.empty()) << "stream " << stream << " step " << step;
                }
            } else if (what < 90) {
                out = r.tick(now);
                if (!quiet) {
                    for (auto& [key, g] : r.gestures()) {
                        auto p = lastPress.find(key);
                        // After a tick, a remote with no press for eight seconds may have no
                        // button down. Remotes without a noted press are passed over.
                        if (p != lastPress.end() && now - p->second >= 8 * second) {
                            ASSERT_FALSE(g.anyDown()) << "stream " << stream << " step " << step << " " << key;
                        }
                    }
                }
            } else if (what < 95) {
                const std::size_t m = pick(3);
                // The prompt is dated up to two seconds back, so some prompts are already partly
                // used up when they open.
                r.setMode(m == 0 ? Router::Mode{Router::Enrolling{now - Instant(pick(2'000'000))}}
                                 : m == 1 ? Router::Mode{Router::Normal{}} : Router::Mode{Router::Suspended{}});
            } else if (what < 98) {
                r.detached(remotes[pick(3)].key);
            } else {
                r.forgetEnrollment();
            }
            for (auto& o : out) {
                if (std::holds_alternative<Router::Nav>(o)) {
                    ++navs;
                    ASSERT_FALSE(quiet) << "stream " << stream << " step " << step << ": " << Router::describe(o);
                }
                if (std::holds_alternative<Router::Enrolled>(o)) ++enrolls;
            }
            // A caller may stop ticking once this is false, so no button may still be down: its
            // lost release would then not be cleaned up.
            if (!r.needsTicks()) {
                for (auto& [key, g] : r.gestures()) {
                    ASSERT_FALSE(g.anyDown()) << "stream " << stream << " step " << step << " " << key;
                }
            }
        }
    }
    // The streams reached the paths they are meant to check.
    EXPECT_GT(navs, 10'000u);
    EXPECT_GT(enrolls, 100u);
}
