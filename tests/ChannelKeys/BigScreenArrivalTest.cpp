// The big-screen arrival rules, the card's words and the screen key.
#include <gtest/gtest.h>

#include "ChannelKeys/BigScreenArrival.hpp"

namespace orlen {
namespace {

using B = BigScreenArrival;

// The self-test returns its failures as text, so comparing with an empty list prints the failing
// rules by name.
TEST(BigScreenArrival, SelftestHolds) { EXPECT_EQ(B::selftest(), std::vector<std::string>{}); }

TEST(BigScreenArrival, CleansNamesAsTheCardShowsThem) {
    struct Case {
        std::optional<std::string> name;
        const char* shown;
    };
    // Blank or absent names fall back to "The new screen". A last word starting with an asterisk
    // is dropped when something stands before it, so "SONY TV  *30" becomes "SONY TV" while "*30"
    // alone stays. Runs of spaces inside shrink to one, but an inner tab or line break is kept.
    // The escaped bytes are a no-break space and an em space, which are trimmed from the ends like
    // ordinary ones.
    for (const auto& c : {Case{std::nullopt, "The new screen"}, Case{"", "The new screen"},
                          Case{" \t  ", "The new screen"}, Case{"*30", "*30"}, Case{"  *30", "*30"},
                          Case{"A  B   C", "A B C"}, Case{"A\tB", "A\tB"}, Case{"\t SONY  TV \t", "SONY TV"},
                          Case{"SONY TV  *30", "SONY TV"}, Case{"\xC2\xA0" "LG\xE2\x80\x83", "LG"},
                          Case{"Line\nbreak", "Line\nbreak"}, Case{"  *", "*"}, Case{"X *", "X"}})
        EXPECT_EQ(B::displayName({"k", c.name, false, false, false}), c.shown) << c.name.value_or("(none)");

    // Three spaces are a present but blank name; the headline and the button must both use the
    // cleaned form rather than the raw text.
    const B::Screen spaces{"k", "   ", false, false, false};
    EXPECT_EQ(B::headline(spaces), "The new screen is connected");
    EXPECT_EQ(B::actionTitle(spaces), "Put Orlen on The new screen");
    // App-only words win over mirrored ones.
    const B::Screen both{"k", "TV", false, true, true};
    EXPECT_EQ(B::headline(both), "TV is plugged in but not in use");
    EXPECT_EQ(B::actionTitle(both), "Open Display Settings");
    EXPECT_NE(B::detail(both).find("display settings"), std::string::npos);
    EXPECT_EQ(B::headline({"k", std::nullopt, false, true, false}),
              "The new screen is showing a copy of this computer's screen");
}

TEST(BigScreenArrival, KeysOnlyWholeEdidHeaders) {
    // Sixteen bytes are the least that yields a key: eight of fixed header, two of maker, two of
    // product and four of serial. The maker bytes 06 10 read in order as 610, while the product
    // bytes 50 A0 are little-endian and read as a050. Leading zeros are not written, so the zero
    // serial becomes a single 0.
    std::vector<std::uint8_t> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                     0x06, 0x10, 0x50, 0xA0, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(B::edidKey(header), "610-a050-0") << "a zero serial";
    auto zeros = header;
    for (int i = 2; i <= 6; ++i) zeros[i] = 0;
    EXPECT_EQ(B::edidKey(zeros), "610-a050-0") << "bytes 2 to 6 are not read";
    auto big = header;
    big[12] = big[13] = big[14] = big[15] = 0xFF;
    EXPECT_EQ(B::edidKey(big), "610-a050-ffffffff");

    // Rejected inputs: one byte short of sixteen, empty, three copies each spoiled in one of the
    // header bytes that are checked (0, 1 and 7), and eight zero bytes.
    std::vector<std::vector<std::uint8_t>> bad{std::vector<std::uint8_t>(header.begin(), header.begin() + 15), {},
                                               header, header, header, std::vector<std::uint8_t>(8, 0)};
    bad[2][0] = 0x01;
    bad[3][1] = 0xFE;
    bad[4][7] = 0x01;
    for (const auto& b : bad) EXPECT_FALSE(B::edidKey(b)) << b.size();
}

TEST(BigScreenArrival, QuietPeriodAndResumeWindowEdges) {
    const double now = 1000;
    const B::Screen lap{"l", "LCD", true, false, false}, tv{"t", "TV", false, false, false};
    B::Context c;
    // An offer made at 400 with the time now 1000 is exactly 600 s old and may be repeated; at
    // 599.9 s the screen is still left alone. The limit itself therefore counts as outside.
    c.offeredAt["t"] = now - 600;
    EXPECT_EQ(B::decide({lap}, {lap, tv}, c, now), B::Action::offer(tv)) << "600 s is outside the quiet period";
    c.offeredAt["t"] = now - 599.9;
    EXPECT_EQ(B::decide({lap}, {lap, tv}, c, now), B::Action::none());

    B::Context blink;
    // Television mode ended because screen "t" vanished 120 s ago. Its return within that window
    // resumes the mode instead of asking again, and the limit itself still counts as inside.
    blink.leftBecauseGone = B::Left{"t", now - 120};
    EXPECT_EQ(B::decide({lap}, {lap, tv}, blink, now), B::Action::resume(tv)) << "120 s is inside";
    blink.declined = {"t"};
    EXPECT_EQ(B::decide({lap}, {lap, tv}, blink, now), B::Action::resume(tv)) << "a blink beats the declined list";

    // Withdrawal comes first, even in television mode and with an arrival.
    B::Context open;
    // The open offer names a key that is not in the new roster, so the card has lost its screen
    // and is withdrawn before the arrival of "t" is looked at.
    open.openOffer = "gone";
    open.televisionOn = true;
    EXPECT_EQ(B::decide({lap}, {lap, tv}, open, now), B::Action::withdraw("gone"));
    // Only the first arrival decides.
    const B::Screen other{"o", "Other", false, false, false};
    // Both "t" and "o" arrive at once and "t" was declined. The result is no action, not an offer
    // of "o": the search does not move on to the next arrival.
    B::Context declinedFirst;
    declinedFirst.declined = {"t"};
    EXPECT_EQ(B::decide({lap}, {lap, tv, other}, declinedFirst, now), B::Action::none());
}

// A one-screen computer: the only screen that can show a window is the one
// the window is on, so it is never offered, at launch or when it comes back
// (a monitor that sleeps and wakes); a second screen beside it is, and the
// saved or remembered moves stay as they were.
TEST(BigScreenArrival, TheOnlyScreenIsNeverOffered) {
    using K = B::LaunchAction::Kind;
    const B::Screen desk{"d", "DELL U2723QE", false, false, false}, tv{"t", "TV", false, false, false};
    const B::Screen lap{"l", "LCD", true, false, false}, appOnly{"a", "Projector", false, false, true};
    const B::Screen mirrored{"m", std::nullopt, false, true, false};
    struct Case {
        const char* what;
        // The roster is all that is connected at launch. The remembered value is a screen's name,
        // whereas the always set holds keys, so "TV" and "t" in the rows below refer to the same
        // screen in two ways.
        std::vector<B::Screen> roster;
        std::optional<std::string> remembered;
        bool onAtQuit;
        B::Choice choice;
        std::set<std::string> always;
        // An empty value means that the launch does nothing.
        B::LaunchAction launch;
    } cases[] = {
        {"one monitor", {desk}, std::nullopt, false, B::Choice::offer, {}, {}},
        {"one monitor, its name remembered", {desk}, "DELL U2723QE", false, B::Choice::offer, {}, {}},
        {"one monitor and an app-only connector", {desk, appOnly}, std::nullopt, false, B::Choice::offer, {}, {}},
        {"two monitors", {desk, tv}, std::nullopt, false, B::Choice::offer, {}, {K::offer, desk}},
        {"a panel and a copy of it", {lap, mirrored}, std::nullopt, false, B::Choice::offer, {}, {K::offer, mirrored}},
        {"the only screen saved", {tv}, std::nullopt, false, B::Choice::offer, {"t"}, {K::move, tv}},
        {"on it at the last quit", {tv}, "TV", true, B::Choice::offer, {}, {K::move, tv}},
    };
    // The fifth argument is left empty in each row, so it plays no part in the differences between
    // them.
    for (const auto& c : cases)
        EXPECT_EQ(B::atLaunch(c.roster, c.remembered, c.onAtQuit, c.choice, {}, c.always), c.launch) << c.what;

    const double now = 1000;
    const B::Context offer;
    EXPECT_EQ(B::decide({}, {desk}, offer, now), B::Action::none()) << "the only screen came back";
    // The app-only screen was there before but cannot show a window, so the monitor joining it is
    // still the only usable screen and no offer is made.
    EXPECT_EQ(B::decide({appOnly}, {desk}, offer, now), B::Action::none()) << "the only screen came into use";
    EXPECT_EQ(B::decide({desk}, {desk, tv}, offer, now), B::Action::offer(tv)) << "a second screen arrived";
    EXPECT_EQ(B::decide({desk}, {desk, appOnly}, offer, now), B::Action::offer(appOnly))
        << "a plugged-in screen not in use is still offered";
    B::Context move;
    // With the choice set to move, the lone screen is moved to even though it would not be
    // offered.
    move.choice = B::Choice::move;
    EXPECT_EQ(B::decide({}, {tv}, move, now), B::Action::move(tv)) << "the move setting is his";
}

// A desktop without a panel: the screen showing the main window is the
// computer's own. The launch offers another screen, a television before a
// monitor, and an arrival of the computer's own screen is no offer.
TEST(BigScreenArrival, TheComputersScreenIsTheWindowsAndATelevisionComesFirst) {
    using K = B::LaunchAction::Kind;
    // The two monitors share a name and differ only in key, which lets the rows below tell a match
    // by name from a match by identity.
    B::Screen desk{"d", "DELL U2723QE", false, false, false}, dell2{"e", "DELL U2723QE", false, false, false};
    B::Screen tv{"t", "BRAVIA", false, false, false};
    tv.television = true;
    // The copies are taken after the television flag is set, so tvHere carries both flags. The
    // plain desk and tv remain as the same screens without the window on them.
    B::Screen deskHere = desk, tvHere = tv;
    deskHere.computer = tvHere.computer = true;
    const B::Screen lap{"l", "LCD", true, false, false};
    struct Case {
        const char* what;
        std::vector<B::Screen> roster;
        std::optional<std::string> remembered;
        B::LaunchAction launch;
    } cases[] = {
        {"the window on the first of two", {deskHere, dell2}, std::nullopt, {K::offer, dell2}},
        {"the window on the second of two", {desk, tvHere}, std::nullopt, {K::offer, desk}},
        {"a television after a monitor", {deskHere, dell2, tv}, std::nullopt, {K::offer, tv}},
        {"a remembered monitor beats a television", {deskHere, dell2, tv}, "DELL U2723QE", {K::offer, dell2}},
        {"the remembered screen is the window's", {desk, tvHere}, "BRAVIA", {K::offer, desk}},
        {"the window's screen alone", {deskHere}, std::nullopt, {}},
        {"a panel stays the computer's screen", {lap, deskHere}, std::nullopt, {}},
    };
    // In the remembered monitor row the name fits both deskHere and dell2. The one with the window
    // is passed over, so dell2 is offered, ahead of the television. Where the remembered name fits
    // just the window's own screen, the choice falls back to the other screen.
    for (const auto& c : cases)
        EXPECT_EQ(B::atLaunch(c.roster, c.remembered, false, B::Choice::offer, {}, {}), c.launch) << c.what;
    // Saved, it is moved to at launch unless the window is there already.
    EXPECT_EQ(B::atLaunch({desk, tvHere}, std::nullopt, false, B::Choice::offer, {}, {"t"}), (B::LaunchAction{K::offer, desk}));
    // The same saved key "t" gives a move here because the window is on the monitor. In the check
    // above, the window is already on the television, so the other screen is offered instead.
    EXPECT_EQ(B::atLaunch({deskHere, tv}, std::nullopt, false, B::Choice::offer, {}, {"t"}), (B::LaunchAction{K::move, tv}));

    const double now = 1000;
    const B::Context offer;
    // The screen is new to the roster, yet it already holds the window, so there is nowhere to
    // move to.
    EXPECT_EQ(B::decide({tv}, {tv, deskHere}, offer, now), B::Action::none()) << "the window's own screen arrived";
    EXPECT_EQ(B::decide({deskHere}, {deskHere, tv}, offer, now), B::Action::offer(tv));
}

TEST(BigScreenArrival, ChoiceTextIsExact) {
    EXPECT_EQ(B::choiceFrom("move"), B::Choice::move);
    // The match is case sensitive, and unknown text gives no value rather than a default, which
    // leaves the fallback to the caller.
    EXPECT_EQ(B::choiceFrom("Move"), std::nullopt);
    EXPECT_EQ(B::choiceFrom("off"), B::Choice::off);
    EXPECT_STREQ(B::text(B::Choice::offer), "offer");
    // With the second flag set, the answer is true while the other two are clear and false once
    // both are set. Without the second flag it is false even then.
    EXPECT_FALSE(B::nativeFullScreenAtLaunch(true, true, true));
    EXPECT_TRUE(B::nativeFullScreenAtLaunch(false, true, false));
    EXPECT_FALSE(B::nativeFullScreenAtLaunch(false, false, false));
}

}  // namespace
}  // namespace orlen
