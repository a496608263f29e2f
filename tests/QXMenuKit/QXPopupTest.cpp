// The popup presenter's rules without a display: where a popup goes and how
// big it is, and the token contract on a stand-in panel.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QXMenuKit/QXPopupGeometry.hpp"
#include "QXMenuKit/QXPopupPresenter.hpp"

using namespace qx;

namespace {

const QXRect kScreen{0, 0, 1920, 1080};

TEST(QXPopupGeometry, Width) {
    struct Case {
        const char* name;
        QXRect anchor;
        std::optional<QXRect> visible;
        double fit, minWidth, want;
    };
    const Case cases[] = {
        {"minimum width wins over a narrow anchor", {400, 100, 100, 30}, kScreen, 198, 220, 256},
        {"anchor floor stops at 420", {400, 100, 500, 30}, kScreen, 198, 220, 456},
        {"content wider than the floor", {400, 100, 100, 30}, kScreen, 600, 220, 600},
        {"a 300-wide frame caps it", {10, 100, 280, 30}, QXRect{0, 0, 300, 1080}, 900, 220, 324},
        {"no frame: 420 at most", {400, 100, 100, 30}, std::nullopt, 900, 220, 456},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QXPopupGeometry::place(c.anchor, c.visible, c.fit, 200, c.minWidth).width, c.want) << c.name;
}

TEST(QXPopupGeometry, HeightAndSide) {
    // Anchor 30 tall; `top` puts it so that `below` and `above` are as named.
    auto anchorWith = [](double above, double below) {
        return std::pair{QXRect{400, above, 100, 30}, QXRect{0, 0, 1920, above + 30 + below}};
    };
    {
        // 100 under, 600 over, fitting 336: too tall for under, opens above,
        // its surface's bottom 6 over the anchor.
        auto [a, v] = anchorWith(600, 100);
        auto p = QXPopupGeometry::place(a, v, 300, 336, 220);
        EXPECT_EQ(p.heightCap, 456);
        EXPECT_EQ(p.height, 336);
        EXPECT_EQ(p.side, QXPopupSide::above);
        EXPECT_EQ(p.surface().maxY(), a.minY() - 6);
    }
    {
        auto [a, v] = anchorWith(300, 300);  // equal room opens below
        auto p = QXPopupGeometry::place(a, v, 300, 500, 220);
        EXPECT_EQ(p.side, QXPopupSide::below);
        EXPECT_EQ(p.surface().minY(), a.maxY() + 6);
        EXPECT_EQ(p.height, 324);  // avail 288 → cap 324
    }
    {
        auto [a, v] = anchorWith(500, 200);  // fits under: below even with more room over
        auto p = QXPopupGeometry::place(a, v, 300, 200, 220);
        EXPECT_EQ(p.side, QXPopupSide::below);
    }
    // The cap by the roomier side: 456 from 420 free, room + 36 down to 160, else 196.
    EXPECT_EQ(QXPopupGeometry::heightCap(432, 10), 456);
    EXPECT_EQ(QXPopupGeometry::heightCap(10, 431), 455);
    EXPECT_EQ(QXPopupGeometry::heightCap(172, 0), 196);
    EXPECT_EQ(QXPopupGeometry::heightCap(171, 0), 196);
    EXPECT_EQ(QXPopupGeometry::heightCap(170, 0), 196);
    EXPECT_EQ(QXPopupGeometry::heightCap(100, 100), 196);
}

TEST(QXPopupGeometry, LeftEdge) {
    // Lined up with the anchor's left edge.
    auto p = QXPopupGeometry::place({400, 100, 100, 30}, kScreen, 300, 200, 220);
    EXPECT_EQ(p.surface().minX(), 400);
    // Near the right edge: moved left to end 6 inside the frame.
    p = QXPopupGeometry::place({1880, 100, 40, 30}, kScreen, 300, 200, 220);
    EXPECT_EQ(p.surface().maxX(), 1920 - 6);
    // Near the left edge of a frame that does not start at 0.
    p = QXPopupGeometry::place({100, 100, 40, 30}, QXRect{200, 0, 800, 1080}, 300, 200, 220);
    EXPECT_EQ(p.surface().minX(), 206);
}

TEST(QXPopupGeometry, RefitGrowsDownAndNeverNarrows) {
    auto p = QXPopupGeometry::place({400, 100, 100, 30}, kScreen, 300, 200, 220);
    auto wider = QXPopupGeometry::refit(p, kScreen, 400, 300);
    EXPECT_EQ(wider.width, 400);
    EXPECT_EQ(wider.height, 300);
    auto narrower = QXPopupGeometry::refit(p, kScreen, 100, 120);
    EXPECT_EQ(narrower.width, p.width);
    EXPECT_EQ(narrower.height, 120);
    // The surface never passes the frame's bottom: top 130, frame to 1080.
    auto tall = QXPopupGeometry::refit(p, kScreen, 300, 5000);
    EXPECT_EQ(p.y + tall.height - 18, 1080);
    // Wider near the right edge: pulled left, never right.
    auto edge = QXPopupGeometry::place({1700, 100, 100, 30}, kScreen, 256, 200, 220);
    auto grown = QXPopupGeometry::refit(edge, kScreen, 400, 200);
    EXPECT_EQ(grown.x + grown.width - 18, 1920 - 6);
}

TEST(QXPopupGeometry, NoMonitorFallsBackToTheWindow) {
    const QXRect window{100, 100, 800, 600};
    EXPECT_EQ(QXPopupGeometry::visibleFrame(std::nullopt, window), window);
    EXPECT_EQ(QXPopupGeometry::visibleFrame(QXRect{}, window), window);
    EXPECT_EQ(QXPopupGeometry::visibleFrame(kScreen, window), kScreen);
    EXPECT_EQ(QXPopupGeometry::visibleFrame(std::nullopt, std::nullopt), std::nullopt);
    // With the window as the frame the panel is sized by it, not 24 wide.
    auto p = QXPopupGeometry::place({150, 150, 100, 30}, window, 300, 200, 220);
    EXPECT_EQ(p.width, 300);
}

// ----- token contract

struct FakePanel;

struct FakeWorld {
    std::vector<std::string> log;
    std::vector<FakePanel*> open;
    std::vector<QXPopupRequest> requests;
};

struct FakePanel final : QXPopupPanel {
    FakeWorld& world;
    QXPopupRequest request;
    FakePanel(FakeWorld& w, QXPopupRequest r) : world(w), request(std::move(r)) { world.open.push_back(this); }
    ~FakePanel() override { std::erase(world.open, this); }
    void remove() override { world.log.push_back("remove " + std::to_string(request.token)); }
    void returnFocus() override { world.log.push_back("focus " + std::to_string(request.token)); }
    void refit() override {}
};

struct FakeMaker final : QXPopupPanelMaker {
    FakeWorld& world;
    explicit FakeMaker(FakeWorld& w) : world(w) {}
    bool canAnchor(Gtk::Widget*) override { return true; }
    std::unique_ptr<QXPopupPanel> make(QXPopupRequest request) override {
        world.log.push_back("show " + std::to_string(request.token));
        world.requests.push_back(request);
        return std::make_unique<FakePanel>(world, std::move(request));
    }
};

struct Presenter {
    FakeWorld world;
    QXPopupPresenter presenter{std::make_unique<FakeMaker>(world), std::make_shared<orlen::ManualClock>()};
    std::int64_t present(const std::string& who) {
        return presenter.present(QXRect{0, 0, 10, 10}, nullptr, QXMenuStyle::fleet(), ColorScheme::light, 220,
                                 [this, who](QXPopupClose r) { world.log.push_back(who + " " + name(r)); }, {});
    }
};

TEST(QXPopupPresenter, ReplacedReachesTheFirstOwnerFirst) {
    Presenter p;
    auto first = p.present("a");
    auto second = p.present("b");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(p.world.log, (std::vector<std::string>{"show 1", "remove 1", "a replaced", "show 2"}));
    EXPECT_EQ(p.world.open.size(), 1u);
}

TEST(QXPopupPresenter, StaleClosesCallNothing) {
    Presenter p;
    auto first = p.present("a");
    auto second = p.present("b");
    p.world.log.clear();
    p.presenter.close(QXPopupClose::dismissed, first);  // an old token
    EXPECT_TRUE(p.world.log.empty());
    EXPECT_TRUE(p.presenter.isOpen());
    // The surface closes by itself; a later dismissed with the right token does nothing more.
    p.world.open.front()->request.closedBySurface(QXPopupClose::outside);
    p.presenter.close(QXPopupClose::dismissed, second);
    EXPECT_EQ(p.world.log, (std::vector<std::string>{"remove 2", "b outside"}));
    EXPECT_FALSE(p.presenter.isOpen());
}

TEST(QXPopupPresenter, OnlyDismissedGivesFocusBack) {
    for (QXPopupClose reason : {QXPopupClose::dismissed, QXPopupClose::outside, QXPopupClose::ownField,
                                QXPopupClose::parentClosed}) {
        Presenter p;
        auto token = p.present("a");
        p.presenter.close(reason, token);
        const bool focused = std::find(p.world.log.begin(), p.world.log.end(), "focus 1") != p.world.log.end();
        EXPECT_EQ(focused, reason == QXPopupClose::dismissed) << name(reason);
        // The callback comes last, after the panel is gone.
        EXPECT_EQ(p.world.log.back(), std::string("a ") + name(reason));
        EXPECT_TRUE(p.world.open.empty());
    }
}

TEST(QXPopupPresenter, CallbackMayPresentAgain) {
    Presenter p;
    std::int64_t again = 0;
    p.presenter.present(QXRect{}, nullptr, QXMenuStyle::fleet(), ColorScheme::light, 220,
                        [&](QXPopupClose r) {
                            p.world.log.push_back(std::string("a ") + name(r));
                            if (r == QXPopupClose::outside) again = p.present("b");
                        },
                        {});
    p.world.open.front()->request.closedBySurface(QXPopupClose::outside);
    EXPECT_EQ(again, 2);
    EXPECT_TRUE(p.presenter.isOpen());
    EXPECT_EQ(p.world.log, (std::vector<std::string>{"show 1", "remove 1", "a outside", "show 2"}));
    // A late report from the first surface touches the second popup not at all.
    p.world.requests.front().closedBySurface(QXPopupClose::outside);
    EXPECT_TRUE(p.presenter.isOpen());
}

TEST(QXPopupPresenter, AnchorInNoWindowIsDismissedAtOnce) {
    Presenter p;
    p.present("a");
    QXAnchor nowhere;  // names no widget
    std::vector<std::string> seen;
    auto token = p.presenter.present(nowhere, QXMenuStyle::fleet(), ColorScheme::dark, 220,
                                     [&](QXPopupClose r) { seen.push_back(name(r)); }, {});
    EXPECT_EQ(seen, std::vector<std::string>{"dismissed"});
    EXPECT_EQ(token, 2);
    EXPECT_EQ(token, p.presenter.ledger().current);
    EXPECT_FALSE(p.presenter.isOpen());
    EXPECT_EQ(p.world.log.back(), "a replaced");
    // The next presentation gets the next token.
    EXPECT_EQ(p.present("c"), 3);
}

}  // namespace
