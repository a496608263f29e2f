// Still previews of the kit's controls: their sizes and composition, drawn by
// the kit's painters without any widget or window.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "Pictures.hpp"
#include "QXMenuKit/QXActionList.hpp"
#include "QXMenuKit/QXMenuKitPreview.hpp"
#include "QXMenuKit/QXRender.hpp"

using namespace qx;

namespace {

// Every still below is rendered with this one style, so a sampled colour or measured size is
// compared against the same palette and metrics that drew it.
QXMenuStyle testStyle() { return QXMenuStyle::fleet(); }

std::vector<QXMenuOption<int>> fourOptions() {
    return {{"Never", 0}, {"15 minutes unused", 15}, {"30 minutes unused", 30}, {"60 minutes unused", 60}};
}

std::vector<QXMenuSection> links() {
    return {QXMenuSection({QXMenuAction("IMDb"), QXMenuAction("Trakt")})};
}

// Scale 1 makes one layout unit one pixel, so the tests can use sizes in points directly as pixel
// coordinates.
QXPixels draw(const QXStill& still) {
    return QXRender::pixels(still.width, still.height, 1, [&](Gtk::Snapshot& s) { still.draw(s); });
}

TEST(QXMenuKitPreview, NarrowMenuKeepsItsFaceWidthAndWidensTheList) {
    // The width asked for, 180, applies to the face alone. The list below does not go under 220,
    // and the still takes the wider of the two.
    auto still = QXMenuKitPreview::menu<int>("Close after", fourOptions(), 15, std::nullopt, std::nullopt, 180, false)
                     .render(testStyle(), ColorScheme::light);
    EXPECT_EQ(still.width, 220);
    QXFieldFace face;
    const double faceH = face.height();
    auto px = draw(still);
    ASSERT_EQ(px.width, 220);
    // Halfway down the face, the row stays clear of its top and bottom edges. There x = 90 lies on
    // the face, while x = 200 lies past its 180 but still inside the 220 picture.
    const int faceRow = static_cast<int>(faceH / 2);
    EXPECT_EQ(px.at(90, faceRow).a, 255);
    EXPECT_EQ(px.at(200, faceRow).a, 0) << "the face is 180 wide";
    // The panel starts 6 below the face, and 20 more lands well inside it. At x = 210 only a list
    // wider than the face can be opaque.
    EXPECT_EQ(px.at(210, static_cast<int>(faceH + 6 + 20)).a, 255) << "the list is 220 wide";
    test::keepPicture([&] {
        auto path = test::picturePath("preview-menu-180.png");
        QXRender::png(path, still.width, still.height, 1, [&](Gtk::Snapshot& s) { still.draw(s); });
        return path;
    }());
}

TEST(QXMenuKitPreview, OnlyALiveMenuIsDrawnLive) {
    const auto opts = fourOptions();
    // The last argument marks the menu as live. The first entry of the array below passes false
    // for it and must come out static.
    EXPECT_FALSE(QXMenuKitPreview::menu<int>("T", opts, 0, 15, std::string("min"), 300, true)
                     .render(testStyle(), ColorScheme::dark)
                     .staticRender);
    const QXPreviewStyled stills[] = {
        QXMenuKitPreview::menu<int>("T", opts, 0, std::nullopt, std::nullopt, 300, false),
        QXMenuKitPreview::actions(links(), "Links", std::nullopt),
        QXMenuKitPreview::contextMenu(links(), std::string("Open"), true, std::nullopt),
        QXMenuKitPreview::dialog({"T", "M", "OK"}, 620, 380),
        QXMenuKitPreview::dialogCard({"T", "M", "OK"}),
        QXMenuKitPreview::field("Today", false, true, true),
        QXMenuKitPreview::sheetMenu<int>("T", opts, 0),
        QXMenuKitPreview::sheetActions(links(), "T"),
    };
    for (const auto& p : stills) EXPECT_TRUE(p.render(testStyle(), ColorScheme::light).staticRender);
}

TEST(QXMenuKitPreview, ContextMenuHeaderOnlyWithATitle) {
    const QXActionListMetrics m{15, false, false};
    // The panel insets its list by 6 on each side, so the expected height is laid out at the inner
    // width, 340 - 12 = 328. The same 12 returns in the height check as the insets above and
    // below.
    const double listH = QXActionList::layout(links(), m, 340 - 12).height;
    auto untitled = QXMenuKitPreview::contextMenu(links(), std::nullopt, false, std::nullopt).render(testStyle(), ColorScheme::light);
    auto titled = QXMenuKitPreview::contextMenu(links(), std::string("Open with"), false, std::nullopt)
                      .render(testStyle(), ColorScheme::light);
    EXPECT_EQ(untitled.width, 340);
    EXPECT_EQ(untitled.height, listH + 12);
    // A title has to add more than 4 to the untitled height, so a bare gap of that size without a
    // header would fail.
    EXPECT_GT(titled.height, listH + 12 + 4);
}

TEST(QXMenuKitPreview, DialogFillsExactlyItsPageAndCentresTheCard) {
    auto still = QXMenuKitPreview::dialog({"You're up to date", "Build 1 is the newest.", "OK"}, 620, 380)
                     .render(testStyle(), ColorScheme::dark);
    EXPECT_EQ(still.width, 620);
    EXPECT_EQ(still.height, 380);
    auto px = draw(still);
    // The size is asserted before any pixel is read, since the samples below assume the full 620
    // by 380 page.
    ASSERT_EQ(px.width, 620);
    ASSERT_EQ(px.height, 380);
    // The dim at the corner, the card's panel in the middle.
    EXPECT_EQ(px.at(2, 2).a, static_cast<int>(std::lround(0.52 * 255)));
    // Taken from the dark palette because the still was rendered dark. Its components run from 0
    // to 1, hence the factor 255, and the tolerance of 2 absorbs rounding.
    const auto panel = testStyle().dark.panel;
    const auto mid = px.at(98, 190);  // inside the card's left padding
    EXPECT_EQ(mid.a, 255);
    EXPECT_NEAR(mid.r, panel.r * 255, 2);
}

}  // namespace

namespace {

// The face is as wide as its components ask: the pixel just past it is clear
// on the face's row while the popup below is wider.
TEST(QXMenuKitPreview, CalendarFaceWidthFollowsItsComponents) {
    const QXCalendar cal = *QXCalendar::make("America/New_York", "en_US", std::nullopt);
    // A fixed day, zone and locale keep the picture independent of the machine and the current
    // date. 18:30 happens once on that day in New York, so the choice for repeated times has no
    // effect here.
    const auto day = cal.exact(2025, 3, 4, 18, 30, 0, orlen::unicode::RepeatedTime::first).value();
    // The first element is spelled std::pair because the list's type is deduced from it; the
    // second, a bare brace list, then converts to that type.
    for (auto [components, faceWidth] : {std::pair{QXDateComponents::dateTime, 300}, {QXDateComponents::date, 260}}) {
        auto still = QXMenuKitPreview::calendar(components, day, day, cal, 30).render(testStyle(), ColorScheme::light);
        // The still must reach beyond the clear pixel read at faceWidth + 3: for 300 that is x =
        // 303, for 260 it is x = 263.
        ASSERT_GT(still.width, faceWidth + 4);
        auto px = draw(still);
        const int faceRow = static_cast<int>(QXFieldFace{}.height() / 2);
        EXPECT_EQ(px.at(faceWidth - 20, faceRow).a, 255);
        EXPECT_EQ(px.at(faceWidth + 3, faceRow).a, 0) << faceWidth;
        test::keepPicture([&] {
            auto path = test::picturePath("preview-calendar-" + std::to_string(faceWidth) + ".png");
            QXRender::png(path, still.width, still.height, 1, [&](Gtk::Snapshot& s) { still.draw(s); });
            return path;
        }());
    }
}

}  // namespace
