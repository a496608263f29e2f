// The grant card's pure rules: panes and their links, the style and skin
// rules, the texts for every pane, mode and state, the contrast guard, the
// placement rule and the command tile's press rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OrlenApp/Permissions/QXCommandDragSource.hpp"
#include "OrlenApp/Permissions/QXDragHelperContrast.hpp"
#include "OrlenApp/Permissions/QXDragHelperModel.hpp"
#include "OrlenApp/Permissions/QXPermissionDragHelper.hpp"
#include "PermissionKit/QXPermissionProbes.hpp"

using namespace qx;

namespace {

// Fills only the app name, the pane's title and the mode, so a fresh model is neither granted nor
// failed. The tests then set granted or routeState on the object and ask again, so the model has
// to work out its texts at each call.
std::shared_ptr<QXDragHelperModel> makeModel(QXDragPane pane, QXDragMode mode, std::string app = "Orlen Player") {
    QXDragHelperModel::Fields f;
    f.appName = std::move(app);
    f.paneTitle = std::string(QXDragPanes::title(pane));
    f.mode = mode;
    return std::make_shared<QXDragHelperModel>(std::move(f));
}

}  // namespace

TEST(GrantCardPanes, RawValuesLinksAndTitlesRoundTripAndOtherLinksGiveNoPane) {
    const std::vector<std::pair<std::string, std::string>> expected = {{"accessibility", "Pointer control"},
                                                                       {"screenRecording", "Screen Recording"},
                                                                       {"inputMonitoring", "Remote buttons"},
                                                                       {"fullDiskAccess", "Full Disk Access"}};
    // An ASSERT and not an EXPECT, because the loop below uses one index for both containers and a
    // shorter allCases would be read past its end.
    ASSERT_EQ(QXDragPanes::allCases.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto pane = QXDragPanes::allCases[i];
        EXPECT_EQ(QXDragPanes::rawValue(pane), expected[i].first);
        EXPECT_EQ(QXDragPanes::title(pane), expected[i].second);
        EXPECT_EQ(QXDragPanes::fromRawValue(expected[i].first), pane);
        // Going to the link and back also shows that no two panes share a link: if two did, one of
        // them would come back as the other.
        EXPECT_EQ(QXDragPanes::fromSettingsURL(QXDragPanes::settingsURL(pane)), pane);
    }
    EXPECT_EQ(QXDragPanes::settingsURL(QXDragPane::accessibility), QXPermissionProbes::Pane::accessibility);
    for (auto other : {QXPermissionProbes::Pane::microphone, QXPermissionProbes::Pane::camera,
                       QXPermissionProbes::Pane::automation, std::string_view(""),
                       std::string_view("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility ")})
        EXPECT_EQ(QXDragPanes::fromSettingsURL(other), std::nullopt) << other;
    for (auto raw : {"Accessibility", "card", "", "fulldiskaccess"}) EXPECT_EQ(QXDragPanes::fromRawValue(raw), std::nullopt);
    EXPECT_EQ(QXDragPanes::family(QXDragPane::accessibility), QXDragPanes::Family::pointer);
    EXPECT_EQ(QXDragPanes::family(QXDragPane::inputMonitoring), QXDragPanes::Family::remote);
    EXPECT_EQ(QXDragPanes::family(QXDragPane::screenRecording), QXDragPanes::Family::none);
}

TEST(GrantCardPanes, StyleRuleAndSkins) {
    using S = QXDragStyle;
    // A style given by the caller wins over the setting. Without one, the exact word card in the
    // setting picks the card; an unknown word or no setting gives glass.
    EXPECT_EQ(QXDragStyles::resolvedStyle(std::nullopt, "card"), S::card);
    for (auto setting : {std::optional<std::string>("glass"), std::optional<std::string>("neon"),
                         std::optional<std::string>(""), std::optional<std::string>()})
        EXPECT_EQ(QXDragStyles::resolvedStyle(std::nullopt, setting), S::glass);
    EXPECT_EQ(QXDragStyles::resolvedStyle(S::glass, "card"), S::glass);
    EXPECT_EQ(QXDragStyles::resolvedStyle(S::card, "glass"), S::card);

    const auto corvel = QXDragSkin::forBundle("com.marivone.corveldesktop");
    EXPECT_EQ(corvel, (QXDragSkin{0.7, true, 0x15171Fu}));
    EXPECT_EQ(QXDragSkin::forBundle("com.example.x"), QXDragSkin::standardSkin());
    EXPECT_EQ(QXDragSkin::forBundle(std::nullopt), QXDragSkin::standardSkin());
    // The second skinned bundle is a setting; an empty one skins nothing more.
    EXPECT_EQ(QXDragSkin::forBundle("org.example.assist", "org.example.assist"), corvel);
    EXPECT_EQ(QXDragSkin::forBundle("", ""), QXDragSkin::standardSkin());
    EXPECT_EQ(QXDragSkin::standardSkin(), (QXDragSkin{1.0, false, std::nullopt}));
}

TEST(GrantCardTexts, EveryPaneModeAndStateAndTheLongestFitsTwoLines) {
    for (auto pane : QXDragPanes::allCases) {
        const std::string t(QXDragPanes::title(pane));
        for (auto mode : {QXDragMode::add, QXDragMode::notInList}) {
            SCOPED_TRACE(t + (mode == QXDragMode::add ? " add" : " notInList"));
            auto m = makeModel(pane, mode);
            // Built outside the branch on the mode because the spoken text is the same for both:
            // it names the password prompt and the command together, while each visible line names
            // one of them.
            const std::string allow = "Allow " + t + " for Orlen Player. Type your password in the prompt, or copy "
                                      "the command and run it in a terminal.";
            if (mode == QXDragMode::add) {
                EXPECT_EQ(m->headline(), "Type your password to allow " + t + " for Orlen Player");
                EXPECT_EQ(m->glassLine(), "Type your password to allow " + t);
            } else {
                EXPECT_EQ(m->headline(), "No prompt? Run the command to allow " + t + " for Orlen Player");
                EXPECT_EQ(m->glassLine(), "No prompt? Run the command to allow " + t);
            }
            EXPECT_EQ(m->accessibilityHeadline(), allow);
            EXPECT_EQ(m->secondLine(), m->glassLine());
            m->granted = true;
            EXPECT_EQ(m->headline(), "Orlen Player can now use " + t);
            EXPECT_EQ(m->glassLine(), "Can now use " + t);
            EXPECT_EQ(m->accessibilityHeadline(), m->headline());
        }
    }
    // size() counts bytes, which are single letters here. The longest headline is "No prompt? Run
    // the command to allow " with 36, a title such as Full Disk Access with 16, " for " with 5 and
    // the app name with 21: 78 in all, inside the limits of 92 and 60.
    std::size_t longest = 0;
    for (auto pane : QXDragPanes::allCases)
        for (auto mode : {QXDragMode::add, QXDragMode::notInList}) {
            auto m = makeModel(pane, mode, "Corvel My Own Desktop");
            longest = std::max(longest, m->headline().size());
        }
    EXPECT_LE(longest, 92u);
    // Guards the measurement itself: with no headline measured, longest would stay 0 and the upper
    // limit alone would pass.
    EXPECT_GT(longest, 60u);
}

TEST(GrantCardTexts, AFailedRouteShowsItsSentenceAsTheSecondLineUntilGranted) {
    auto m = makeModel(QXDragPane::accessibility, QXDragMode::add);
    m->routeState = GrantRoute::State::checking;
    m->routeSentence = "Checking…";
    EXPECT_EQ(m->secondLine(), "Type your password to allow Pointer control") << "checking is no failure";
    const std::string sentence = GrantRoute::sentence(GrantRoute::State::dismissed, 126);
    m->routeState = GrantRoute::State::dismissed;
    m->routeSentence = sentence;
    EXPECT_TRUE(m->routeFailed());
    EXPECT_EQ(m->secondLine(), sentence);
    EXPECT_EQ(m->cardLine(), sentence);
    // A screen reader hears why the run ended, not the prompt that is gone.
    EXPECT_EQ(m->accessibilityHeadline(), "Allow Pointer control for Orlen Player. " + sentence);
    // routeState is still dismissed and its sentence is still set; the grant wins over both, so no
    // old failure stays on a granted card.
    m->granted = true;
    EXPECT_EQ(m->secondLine(), "Can now use Pointer control");
    EXPECT_EQ(m->accessibilityHeadline(), m->headline());
    for (auto s : {GrantRoute::State::idle, GrantRoute::State::awaitingPassword, GrantRoute::State::checking,
                   GrantRoute::State::granted, GrantRoute::State::removed})
        EXPECT_FALSE(QXDragHelperModel::isFailure(s));
    for (auto s : {GrantRoute::State::ruleButNoAccess, GrantRoute::State::noAgent, GrantRoute::State::failed,
                   GrantRoute::State::unsafeInstall, GrantRoute::State::notAuthorised})
        EXPECT_TRUE(QXDragHelperModel::isFailure(s));
}

TEST(GrantCardTexts, AnAccentThatIsNoNumberIsClampedIntoTheColourRange) {
    QXDragHelperModel::Fields f;
    f.accent = [](bool dark) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return dark ? QXColor{nan, 2.0, -1, nan} : QXColor{std::numeric_limits<double>::infinity(), 0.5, 0.25, 1};
    };
    QXDragHelperModel m(std::move(f));
    // Red NaN gives 0, green 2.0 gives 1, blue -1 gives 0 and the opacity NaN gives 1. Comparisons
    // with NaN are false, so a clamp made of comparisons alone would let it through.
    EXPECT_EQ(m.accent(true), (QXColor{0, 1, 0, 1}));
    // Infinity becomes 0 and not 1: a channel that is not finite is replaced, not cut to the
    // nearest end of the range.
    EXPECT_EQ(m.accent(false), (QXColor{0, 0.5, 0.25, 1}));
    const auto guarded = QXDragHelperContrast::legibleNS(m.accent(true), true, 3);
    for (double v : {guarded.r, guarded.g, guarded.b}) EXPECT_TRUE(std::isfinite(v) && v >= 0 && v <= 1);
}

TEST(GrantCardContrast, PaleAccentsComeBackLegibleAndLegibleOnesUnchanged) {
    using C = QXDragHelperContrast;
    EXPECT_NEAR(C::luminance({1, 1, 1, 1}), 1.0, 1e-9);
    EXPECT_NEAR(C::luminance({0, 0, 0, 1}), 0.0, 1e-9);
    EXPECT_NEAR(C::luminance({0.5, 0.5, 0.5, 0.2}), 0.21404, 1e-4) << "opacity is ignored";

    const QXColor darkPale{0.1, 0.1, 0.3, 1};
    // The start must be below the minimum. Otherwise the colour would come back as it was and the
    // checks below would say nothing about the blending.
    ASSERT_LT(C::ratio(darkPale, C::ground(true)), 3);
    const auto lighter = C::legibleNS(darkPale, true, 3);
    EXPECT_GE(C::ratio(lighter, C::ground(true)), 3);
    EXPECT_GT(C::luminance(lighter), C::luminance(darkPale));

    const QXColor lightPale{1.0, 0.96, 0.62, 1};
    ASSERT_LT(C::ratio(lightPale, C::ground(false)), 3);
    const auto darker = C::legibleNS(lightPale, false, 3);
    EXPECT_GE(C::ratio(darker, C::ground(false)), 3);
    EXPECT_LT(C::luminance(darker), C::luminance(lightPale));

    const QXColor fine{0.0, 0.35, 0.8, 1};
    ASSERT_GE(C::ratio(fine, C::ground(false)), 3);
    EXPECT_EQ(C::legibleNS(fine, false, 3), fine);

    // A minimum no colour reaches stops after the thirteenth blend, at the target.
    const auto most = C::legibleNS({0.1, 0.1, 0.3, 1}, true, 100);
    // The tolerance is what tells twelve blends from thirteen: after twelve, red is still about
    // 5e-6 short of 1, far more than 1e-9.
    EXPECT_NEAR(most.r, 1, 1e-9);
    EXPECT_NEAR(most.b, 1, 1e-9);
    // Twelve blends are not enough to reach white from there: the thirteenth is made.
    QXColor r{0.1, 0.1, 0.3, 1};
    // Blend k moves each channel 0.08 * k of the way that is left, starting from the last result.
    // The twelfth covers 0.96 of the rest, so a small gap remains; at the thirteenth the share
    // would be 1.04, more than the whole gap.
    for (int k = 1; k <= 12; ++k) r = {r.r + 0.08 * k * (1 - r.r), r.g + 0.08 * k * (1 - r.g), r.b + 0.08 * k * (1 - r.b), 1};
    EXPECT_LT(r.r, 1);
}

TEST(GrantCardPlacement, UnderTheWindowOnScreenAndTheSameFrameRule) {
    using H = QXPermissionDragHelper;
    const QXRect screen{0, 0, 1728, 1080};
    auto inside = [&](const QXRect& f) {
        return f.x >= 8 - 1e-9 && f.maxX() <= 1720 + 1e-9 && f.y >= 8 - 1e-9 && f.maxY() <= 1072 + 1e-9;
    };
    const QXRect s{400, 300, 715, 640};
    auto card = H::place(132, s, screen, std::nullopt);
    // y grows upward here, so s.y is the window's lower edge. The card's upper edge lies above 300
    // and at most at 318.5, so the card hangs below the window with a small overlap.
    EXPECT_GT(card.maxY() - s.y, 0);
    EXPECT_LE(card.maxY() - s.y, 18.5);
    // The centre is that of the list column, not of the window: past a sidebar of 222 there are
    // 715 - 222 = 493 left, so it falls at 622 + 246.5 = 868.5.
    EXPECT_NEAR(card.x + card.width / 2, 400 + 222 + (715 - 222) / 2.0, 1);
    EXPECT_TRUE(inside(card));
    // This window ends 20 above the screen's lower edge, too little for the card to hang below it,
    // so the card goes inside the window instead.
    const QXRect tall{400, 20, 715, 1000};
    auto low = H::place(132, tall, screen, std::nullopt);
    EXPECT_GE(low.y, tall.y);
    EXPECT_TRUE(inside(low));
    EXPECT_LE(H::place(132, {100, 300, 1500, 640}, screen, std::nullopt).width, 600);
    EXPECT_LE(H::place(132, {400, 300, 520, 640}, screen, std::nullopt).width, 520);
    // Centred on the list column, the card would sit around x = -131.5 here and 1968.5 in the next
    // check, both off the screen, so the margin has to win over the centring.
    EXPECT_TRUE(inside(H::place(132, {-600, 300, 715, 640}, screen, std::nullopt)));
    EXPECT_TRUE(inside(H::place(132, {1500, 300, 715, 640}, screen, std::nullopt)));
    const auto glass = H::place(84, s, screen, 380);
    EXPECT_NEAR(glass.width, 380, 0.5);
    EXPECT_NEAR(glass.x + glass.width / 2, 400 + 222 + (715 - 222) / 2.0, 0.5);
    EXPECT_LE(H::place(84, {100, 300, 360, 500}, screen, 380).width, 336.5);
    EXPECT_TRUE(H::sameFrame({10, 10, 380, 84}, {10.5, 10, 380, 84}));
    EXPECT_FALSE(H::sameFrame({10, 10, 380, 84}, {40, 10, 380, 84}));
    EXPECT_FALSE(H::sameFrame({10, 10, 380, 84}, {10, 10, 380, 84.75}));
    EXPECT_EQ(H::settingsWindowFrame(), std::nullopt);
}

TEST(GrantCardPress, MovingStrictlyMoreThanThreeStartsOneDragPerPress) {
    // press() arms the object with a start point; release() disarms it, and so does the first
    // moved() that answers true.
    QXDragPress p;
    EXPECT_FALSE(p.moved({50, 50})) << "no press pending";
    p.press({10, 10});
    EXPECT_FALSE(p.moved({13, 10})) << "exactly 3";
    // The distance is the straight line: 2.1 each way is about 2.97, while adding the two offsets
    // would give 4.2.
    EXPECT_FALSE(p.moved({12.1, 12.1})) << "under 3 diagonally";
    // Measured from the press at (10, 10), and not from the last refused move, which is only about
    // 2.3 away. Refused moves therefore leave the press and its start point as they were.
    EXPECT_TRUE(p.moved({13.01, 10}));
    EXPECT_FALSE(p.moved({40, 40})) << "one drag per press";
    p.press({0, 0});
    p.release();
    EXPECT_FALSE(p.moved({20, 0})) << "a release ends the press";
    p.press({0, 0});
    EXPECT_TRUE(p.moved({0, -4}));
}
