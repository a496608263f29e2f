// The control's rules over a recording back end: permission states and their
// sentences, speed, motion with carried fractions, clamping and edge scroll.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Defaults.hpp"
#include "Platform/PointerSink.hpp"
#include "RemoteHost/Pointer/PointerSupport.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
using Access = PointerControl::Access;
using State = PointerControl::State;
using Rect = PointerControl::Rect;
using Point = PointerControl::Point;
using Command = ControlRequest::Command;
using Lines = std::vector<std::string>;

namespace {

// Everything a control reads comes through lambdas that capture this fixture, so a test can change
// access or screens after building the control and the next reading sees it. The fixture therefore
// has to be declared before its control and must stay where it is. The recording log is shared by
// every sink the fixture makes, so its lines outlast a closed device.
struct Fixture {
    std::filesystem::path dir = test::freshFolder("pointer");
    Defaults defaults{"pointer-test", dir, Defaults::Mode::Memory};
    // The flags are, in order, an X11 display, a uinput that opens, and a group that is given but
    // not active yet.
    Access access;
    // One monitor at scale 1, whose centre is 640,400.
    PointerControl::Screens screens{{{0, 0, 1280, 800}}, 1};
    std::shared_ptr<test::RecordingSink::Log> log = std::make_shared<test::RecordingSink::Log>();
    std::string kind = "uinput";
    int offers = 0, opened = 0;

    ~Fixture() { std::filesystem::remove_all(dir); }

    PointerControl::Environment env() {
        return {[this] { return access; }, [this] { return screens; },
                [this](const Access&, const PointerControl::Screens&) -> std::unique_ptr<PointerSink> {
                    // Counting here tells a device that was kept from one that was closed and
                    // opened again; both would write the same lines.
                    ++opened;
                    return std::make_unique<test::RecordingSink>(log, kind);
                }};
    }
    // Only the set-up hook is filled, so offers grows by one each time the control asks for the
    // permission to be set up.
    PointerControl::Hooks hooks() { return {[this] { ++offers; }, {}}; }
};

}  // namespace

TEST(PointerControl, PermissionTable) {
    // An offer is made only in the missing state. When the group is given but not active, the
    // command is answered with the sentence alone.
    struct Case {
        const char* name;
        Access access;
        State state;
        std::optional<std::string> note;
        int offers;
    } cases[] = {
        {"an X11 display", {true, false, false}, State::allowed, std::nullopt, 0},
        {"uinput opens", {false, true, false}, State::allowed, std::nullopt, 0},
        {"the group is given but not active yet", {false, false, true}, State::needsRestart,
         PointerControl::needsRestartSentence, 0},
        {"nothing", {false, false, false}, State::missing, PointerControl::missingSentence, 1},
    };
    for (auto& c : cases) {
        // A new fixture for each case starts the offers and the log from empty.
        Fixture f;
        f.access = c.access;
        PointerControl control(f.defaults, f.env(), f.hooks());
        EXPECT_EQ(PointerControl::decide(c.access), c.state) << c.name;
        EXPECT_EQ(control.state(), c.state) << c.name;
        EXPECT_EQ(control.perform(Command::Pointer{5, 0}), c.note) << c.name;
        EXPECT_EQ(f.offers, c.offers) << c.name;
        // Nothing is posted without the permission.
        EXPECT_EQ(f.log->lines.empty(), c.state != State::allowed) << c.name;
    }
    // The table compares the notes with these same constants, so a changed wording would pass
    // there. The literals here pin the text the phone shows.
    EXPECT_STREQ(PointerControl::needsRestartSentence,
                 "the pointer access is on, and it takes effect after you log out of this computer and back in");
    EXPECT_STREQ(PointerControl::missingSentence,
                 "this computer needs one setting first: on the computer, allow Orlen Player to move the pointer");
}

TEST(PointerControl, PermissionIsReadBeforeEveryCommand) {
    Fixture f;
    PointerControl control(f.defaults, f.env(), f.hooks());
    EXPECT_FALSE(control.allowed.get());
    f.access.uinputWritable = true;
    // No refresh is called after the flag changes: perform has to read the access itself, and it
    // updates allowed on the way.
    EXPECT_EQ(control.perform(Command::Click{"left"}), std::nullopt);
    EXPECT_TRUE(control.allowed.get());
    EXPECT_EQ(f.log->lines, (Lines{"left down", "left up"}));
}

// A removed uinput grant takes the virtual device made under it along; on
// X11 the XTEST one stays, and the changed grant alone is still announced.
TEST(PointerControl, ARemovedGrantClosesItsDevice) {
    Fixture f;
    f.access.uinputWritable = true;
    PointerControl control(f.defaults, f.env(), f.hooks());
    EXPECT_EQ(control.perform(Command::Click{"left"}), std::nullopt);
    EXPECT_EQ(f.opened, 1);
    f.access.uinputWritable = false;
    // This reading is the only one made while the grant is off. Without it both clicks would see
    // the grant on, and the first device would stay open.
    control.refresh();
    f.access.uinputWritable = true;
    EXPECT_EQ(control.perform(Command::Click{"left"}), std::nullopt);
    EXPECT_EQ(f.opened, 2) << "a new device under the new grant";

    Fixture x;
    x.kind = "XTEST";
    // Both ways are open at first, but the sink calls itself XTEST, so losing uinput must not
    // close it.
    x.access = {true, true, false};
    PointerControl xtest(x.defaults, x.env(), x.hooks());
    EXPECT_EQ(xtest.perform(Command::Click{"left"}), std::nullopt);
    int changes = 0;
    xtest.changed.connect([&] { ++changes; });
    x.access.uinputWritable = false;
    xtest.refresh();
    // The signal is awaited because it need not arrive before refresh returns. State stays allowed
    // throughout, so it is the changed access that is announced here.
    ASSERT_TRUE(test::waitFor([&] { return changes > 0; }));
    EXPECT_FALSE(xtest.access().uinputWritable);
    EXPECT_EQ(xtest.state(), State::allowed);
    EXPECT_EQ(xtest.perform(Command::Click{"left"}), std::nullopt);
    EXPECT_EQ(x.opened, 1) << "XTEST needs no grant: its device stays";
}

TEST(PointerControl, SpeedIsReadOnceAndSaved) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values that are missing, zero, negative, not a number or not numeric count as unset and give
    // 1.4. Other numbers are held between 0.5 and 3.0: 5 becomes 3.0 and 0.2 becomes 0.5, while 0
    // becomes 1.4 and not 0.5.
    struct Case {
        std::optional<Defaults::Value> stored;
        double speed;
    } cases[] = {{std::nullopt, 1.4}, {0, 1.4}, {-1, 1.4}, {nan, 1.4}, {"fast", 1.4}, {5, 3.0}, {0.2, 0.5}, {2.2, 2.2}};
    for (auto& c : cases) {
        Fixture f;
        if (c.stored) f.defaults.set("orlen.remote.pointerSpeed", *c.stored);
        PointerControl control(f.defaults, f.env());
        EXPECT_EQ(control.speed(), c.speed) << (c.stored ? c.stored->dump() : "none");
    }
    Fixture f;
    PointerControl control(f.defaults, f.env());
    control.setSpeed(2.5);
    EXPECT_EQ(f.defaults.number("orlen.remote.pointerSpeed"), 2.5);
    // Written behind the control's back: it keeps the speed it holds and does not look at the
    // store again.
    f.defaults.set("orlen.remote.pointerSpeed", 0.7);
    EXPECT_EQ(control.speed(), 2.5);  // read once
}

TEST(PointerControl, MovesCarryFractionsFromThePrimaryCentre) {
    Fixture f;
    f.access.uinputWritable = true;
    // The second monitor is there to show that the start is the first one's centre, not the centre
    // of the whole desktop.
    f.screens.monitors = {{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
    PointerControl control(f.defaults, f.env());
    // At speed 1.4 each step adds 1.4 and posts the whole part, cut toward zero. From 640 the sums
    // are 1.4, 1.8 and 2.2, which move 1, 1 and 2 pixels and leave 0.2. The step back makes -1.2,
    // which moves -1 and leaves -0.2.
    for (int i = 0; i < 3; ++i) control.perform(Command::Pointer{1, 0});
    control.perform(Command::Pointer{-1, 0});
    // uinput keeps its own position, seeded at the primary monitor's centre.
    EXPECT_EQ(f.log->lines, (Lines{"move 641,400", "move 642,400", "move 644,400", "move 643,400"}));
    EXPECT_NEAR(control.carry().x, -0.2, 1e-9);
    // A zero move posts nothing and answers nothing.
    EXPECT_EQ(control.perform(Command::Pointer{0, 0}), std::nullopt);
    EXPECT_EQ(f.log->lines.size(), 4u);
}

TEST(PointerControl, EdgeOvershootScrolls) {
    Fixture f;
    f.access.x11 = true;
    f.kind = "XTEST";
    f.defaults.set("orlen.remote.pointerSpeed", 1.0);
    f.log->position = PointerSink::Point{1270, 400};
    PointerControl control(f.defaults, f.env());
    // 1270 plus 19 is 1289, ten past the last pixel 1279. The pointer stops there and the ten left
    // over scroll by twice as much with the sign turned, so -20.
    control.perform(Command::Pointer{19, 0});
    EXPECT_EQ(f.log->lines, (Lines{"move 1279,400", "scroll -20,0"}));
    f.log->lines.clear();
    f.log->position = PointerSink::Point{5, 5};
    // Both axes overshoot at once: 5 - 10 is -5 and 5 - 8 is -3, which give a scroll of 10,6. The
    // start is the position just set on the sink, not the one the last move ended at.
    control.perform(Command::Pointer{-10, -8});
    EXPECT_EQ(f.log->lines, (Lines{"move 0,0", "scroll 10,6"}));
}

TEST(PointerControl, XTestPixelsFollowTheSurfaceScale) {
    Fixture f;
    f.access.x11 = true;
    f.kind = "XTEST";
    // Monitors are in surface units and the XTEST sink is in device pixels, two to a unit. Device
    // 200,100 reads as 100,50; adding 10,5 gives 110,55, which is posted as 220,110.
    f.screens = {{{0, 0, 960, 540}}, 2};
    f.defaults.set("orlen.remote.pointerSpeed", 1.0);
    f.log->position = PointerSink::Point{200, 100};  // device pixels
    PointerControl control(f.defaults, f.env());
    EXPECT_EQ(control.location(), (Point{100, 50}));
    control.perform(Command::Pointer{10, 5});
    EXPECT_EQ(f.log->lines, (Lines{"move 220,110"}));
}

TEST(PointerControl, ClicksAndScrolls) {
    Fixture f;
    f.access.uinputWritable = true;
    PointerControl control(f.defaults, f.env());
    control.perform(Command::Click{"right"});
    control.perform(Command::Click{"double"});
    // A button name other than the known ones clicks left: of the three left pairs below, two
    // belong to the double click and one to this.
    control.perform(Command::Click{"middle"});
    // Amounts beyond 32 bits are held at the ends of the 32-bit range and do not wrap around to
    // the other sign.
    control.perform(Command::Scroll{std::numeric_limits<std::int64_t>::max(), -5'000'000'000LL});
    EXPECT_EQ(f.log->lines, (Lines{"right down", "right up", "left down", "left up", "left down", "left up", "left down",
                                   "left up", "scroll 2147483647,-2147483648"}));
    EXPECT_EQ(f.opened, 1);
    EXPECT_FALSE(control.mouseNumber().enabled);
}

TEST(PointerControl, ClampTable) {
    // Xvfb stacks its Xinerama screens at 0,0; these are laid side by side.
    const std::vector<Rect> twoSideBySide{{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
    struct Case {
        const char* name;
        std::vector<Rect> monitors;
        // A point on some monitor is kept as it is. Otherwise it is pulled into the monitor that
        // holds near, or into the first when none does. The far edge is exclusive: the second
        // monitor spans 1280 to 3200, so 4000,-50 with near on it becomes 3199,0.
        Point point, near, want;
    } cases[] = {
        {"on a monitor: unchanged", twoSideBySide, {100, 100}, {0, 0}, {100, 100}},
        {"on the second monitor below the first's bottom", twoSideBySide, {1500, 1000}, {10, 10}, {1500, 1000}},
        {"outside both, pointer on the second", twoSideBySide, {4000, -50}, {2000, 500}, {3199, 0}},
        {"outside both, pointer on the first", twoSideBySide, {-30, 900}, {100, 100}, {0, 799}},
        {"outside both, pointer nowhere: the first", twoSideBySide, {900, 900}, {-5, -5}, {900, 799}},
        {"below the first, pointer on the second", twoSideBySide, {900, 900}, {1300, 10}, {1280, 900}},
        {"no monitors: unchanged", {}, {-7, 9000}, {0, 0}, {-7, 9000}},
        {"a fraction inside the last pixel stays", {{0, 0, 1280, 800}}, {1279.5, 10}, {0, 0}, {1279.5, 10}},
        {"the far edge is outside", {{0, 0, 1280, 800}}, {1280, 10}, {0, 0}, {1279, 10}},
    };
    for (auto& c : cases) EXPECT_EQ(PointerControl::clamp(c.point, c.near, c.monitors), c.want) << c.name;
}

TEST(PointerSink, WheelStepsCarryTheRemainder) {
    // One wheel step is 40 units, and the rest is carried with its sign. After 20 and 20 the carry
    // is 0; -100 gives -2 steps and carries -20; 60 then makes 40, one step. The largest 32-bit
    // amount is 53687091 steps with 7 over.
    PointerSink::WheelSteps steps;
    EXPECT_EQ(steps.take(20), 0);
    EXPECT_EQ(steps.take(20), 1);
    EXPECT_EQ(steps.take(-100), -2);
    EXPECT_EQ(steps.carry, -20);
    EXPECT_EQ(steps.take(60), 1);
    EXPECT_EQ(steps.carry, 0);
    EXPECT_EQ(steps.take(2147483647LL), 53687091);
    EXPECT_EQ(steps.carry, 7);
}
