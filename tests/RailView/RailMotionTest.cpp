// The sidebar's motion on a clock the test holds: a header's click closes and
// opens its section's rows over the ease-in-out (the header's menu does it at
// once), and a new channel order springs each channel row from where it stood.
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "QXMenuKit/QXRender.hpp"
#include "RailFixture.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::RailFixture;

namespace {

struct HeldClock {
    double t = 1000;
    std::function<double()> source() {
        return [this] { return t; };
    }
};

RailFixture::Options held(HeldClock& clock) {
    RailFixture::Options o;
    o.clock = clock.source();
    return o;
}

double top(RailFixture& f, Gtk::Widget& w) {
    double x = 0, y = 0;
    w.translate_coordinates(*f.rail, 0, 0, x, y);
    return y;
}

// Kept under ORLEN_TEST_PICTURES for a person to look at, mid-motion.
void keepPicture(RailFixture& f, const std::string& name) {
    const char* keep = std::getenv("ORLEN_TEST_PICTURES");
    if (!keep || !*keep) return;
    std::filesystem::create_directories(keep);
    auto failure = qx::QXRender::png(std::filesystem::path(keep) / (name + ".png"), *f.rail);
    EXPECT_FALSE(failure) << failure.value_or("");
}


}  // namespace

TEST(RailMotion, AHeadersClickClosesAndOpensTheRowsOverTheEaseInOutAndItsMenuAtOnce) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    HeldClock clock;
    RailFixture f(held(clock));
    OrlenRail& rail = *f.rail;
    ASSERT_TRUE(rail.sectionBody("tv") && rail.header("music") && rail.row("row:Add a service"));
    const int rowsHeight = rail.sectionBody("tv")->get_height();
    const double openY = top(f, *rail.header("music"));
    ASSERT_GT(rowsHeight, 40);

    // Seconds after the click and how open the TV rows are then, closing.
    const auto curve = OrlenRail::collapseCurve();
    const std::vector<std::pair<double, double>> closing = {
        {0, 1}, {0.045, 1 - curve.progress(0.045)}, {0.09, 0.5}, {0.135, 1 - curve.progress(0.135)}};

    for (const bool opening : {false, true}) {
        SCOPED_TRACE(opening ? "opening" : "closing");
        const int before = rail.rebuilds();
        const double start = clock.t;
        rail.headerClicked("tv");
        // Stored at the click, not when the motion ends.
        EXPECT_EQ(f.stored("orlen.rail.collapsed"),
                  opening ? std::vector<std::string>{} : std::vector<std::string>{"TV Channels"});
        ASSERT_TRUE(test::waitFor([&] { return rail.rebuilds() > before && rail.sectionBody("tv"); }));
        EXPECT_TRUE(rail.row("row:Add a service")) << "the rows stay drawn while they move";
        EXPECT_TRUE(rail.moving());
        for (const auto& [after, shut] : closing) {
            const double open = opening ? 1 - shut : shut;
            SCOPED_TRACE(after);
            clock.t = start + after;
            auto* body = rail.sectionBody("tv");
            ASSERT_TRUE(body);
            EXPECT_TRUE(test::waitFor([&] { return std::abs(body->openness() - open) < 1e-6; })) << body->openness();
            const int height = static_cast<int>(std::lround(rowsHeight * open));
            EXPECT_TRUE(test::waitFor([&] { return std::abs(body->get_height() - height) <= 1; })) << body->get_height();
            EXPECT_TRUE(test::waitFrames(GTK_WIDGET(f.window->gobj()), 1));
            // What follows the section moves with its lower edge.
            EXPECT_NEAR(top(f, *rail.header("music")), openY - rowsHeight * (1 - open), 2);
            EXPECT_NEAR(body->get_opacity(), open, 0.005);  // kept in 8 bits
            if (after == 0.09) keepPicture(f, opening ? "tv-opening-halfway" : "tv-closing-halfway");
        }
        clock.t = start + 0.18;
        EXPECT_TRUE(test::waitFor([&] { return !rail.moving(); }));
        if (opening) {
            EXPECT_TRUE(test::waitFor([&] { return rail.sectionBody("tv") && rail.sectionBody("tv")->get_height() == rowsHeight; }));
            EXPECT_TRUE(rail.row("row:Add a service"));
            EXPECT_NEAR(top(f, *rail.header("music")), openY, 1);
        } else {
            // At rest the closed section's rows are gone, as if it had been closed all along.
            EXPECT_TRUE(test::waitFor([&] { return !rail.sectionBody("tv"); }));
            EXPECT_FALSE(rail.row("row:Add a service"));
            EXPECT_TRUE(test::waitFor([&] { return std::abs(top(f, *rail.header("music")) - (openY - rowsHeight)) <= 3; }))
                << top(f, *rail.header("music"));
        }
        clock.t += 1;
    }

    // The header's menu closes and opens the section with no motion, on a clock that stands still.
    for (const auto& [entry, drawn] : {std::pair{"Collapse", false}, std::pair{"Expand", true}}) {
        SCOPED_TRACE(entry);
        const int before = rail.rebuilds();
        ASSERT_TRUE(rail.choose("section:tv", entry));
        ASSERT_TRUE(test::waitFor([&] { return rail.rebuilds() > before; }));
        EXPECT_FALSE(rail.moving());
        EXPECT_EQ(rail.row("row:Add a service") != nullptr, drawn);
        if (drawn) { EXPECT_EQ(rail.sectionBody("tv")->openness(), 1); }
        EXPECT_EQ(rail.sectionBody("tv") != nullptr, drawn);
    }

    // A click in the middle of a close turns it back from where it is.
    const double start = clock.t;
    rail.headerClicked("tv");
    ASSERT_TRUE(test::waitFor([&] { return rail.sectionBody("tv") && rail.moving(); }));
    clock.t = start + 0.09;
    ASSERT_TRUE(test::waitFor([&] { return std::abs(rail.sectionBody("tv")->openness() - 0.5) < 1e-6; }));
    const int before = rail.rebuilds();
    rail.headerClicked("tv");
    ASSERT_TRUE(test::waitFor([&] { return rail.rebuilds() > before && rail.sectionBody("tv"); }));
    EXPECT_TRUE(test::waitFor([&] { return std::abs(rail.sectionBody("tv")->openness() - 0.5) < 1e-6; }))
        << rail.sectionBody("tv")->openness();
    clock.t = start + 0.09 + 0.18;
    EXPECT_TRUE(test::waitFor([&] { return !rail.moving() && rail.sectionBody("tv")->openness() == 1; }));
    EXPECT_EQ(f.stored("orlen.rail.collapsed"), std::vector<std::string>{});
}

TEST(RailMotion, ANewChannelOrderSpringsEachRowFromWhereItStood) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    HeldClock clock;
    RailFixture f(held(clock));
    OrlenRail& rail = *f.rail;
    std::vector<std::string> keys;
    for (const auto& key : rail.rowKeys())
        if (key.starts_with("ch:") && keys.size() < 3) keys.push_back(key);
    ASSERT_EQ(keys.size(), 3u);
    std::map<std::string, double> was;
    for (const auto& key : keys) was[key] = top(f, *rail.row(key));

    // A rebuild that keeps the order (another section closing) moves no row.
    const int before = rail.rebuilds();
    rail.toggleSection("Music Channels");
    ASSERT_TRUE(test::waitFor([&] { return rail.rebuilds() > before; }));
    for (const auto& key : keys) EXPECT_EQ(rail.row(key)->shift(), 0) << key;

    // The third row goes before the first: it rises, the other two step down.
    const double start = clock.t;
    f.presence->move(keys[2].substr(3), keys[0].substr(3));
    ASSERT_TRUE(test::waitFor([&] { return rail.row(keys[2]) && rail.row(keys[2])->shift() != 0; }));
    EXPECT_EQ(rail.rowKeys()[1], keys[2]) << "the row after Home";
    // Row, and the sign of its first shift (below its new place is positive).
    const std::vector<std::pair<std::string, int>> rows = {{keys[2], 1}, {keys[0], -1}, {keys[1], -1}};
    std::map<std::string, double> first;
    for (const auto& [key, sign] : rows) {
        SCOPED_TRACE(key);
        auto* row = rail.row(key);
        first[key] = row->shift();
        EXPECT_NEAR(top(f, *row) + row->shift(), was[key], 1) << "drawn where it stood";
        EXPECT_EQ(row->shift() > 0 ? 1 : -1, sign);
    }
    keepPicture(f, "reorder-spring-start");

    // A moment in, each row is on its way along the spring.
    const auto spring = OrlenRail::reorderSpring();
    clock.t = start + 0.1;
    for (const auto& [key, sign] : rows) {
        SCOPED_TRACE(key);
        const double expected = first[key] * (1 - spring.progress(0.1));
        EXPECT_TRUE(test::waitFor([&] { return std::abs(rail.row(key)->shift() - expected) < 0.01; })) << rail.row(key)->shift();
        EXPECT_LT(std::abs(rail.row(key)->shift()), std::abs(first[key]));
    }

    // Once the spring rests, every row is at its new place.
    clock.t = start + spring.settleTime() + 0.01;
    EXPECT_TRUE(test::waitFor([&] { return !rail.moving(); }));
    for (const auto& [key, sign] : rows) EXPECT_EQ(rail.row(key)->shift(), 0) << key;
}
