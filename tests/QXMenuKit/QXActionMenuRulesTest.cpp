// The action menu's close handling on a stand-in presenter: which closes run
// the parked action, and when the button's activation is swallowed.
#include <memory>
#include <string>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>

#include "QXMenuKit/QXActionList.hpp"
#include "QXMenuKit/QXActionMenu.hpp"
#include "support/ProgramDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace qx;

namespace {

struct Surfaces {
    std::vector<QXPopupRequest> shown;
    std::vector<GtkWidget*> contents;  // kept alive for the test
    ~Surfaces() {
        for (auto* w : contents) g_object_unref(w);
    }
    QXActionList* list() {
        GtkWidget* w = contents.back();
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(Glib::wrap(w));
        Gtk::Widget* child = scroller ? scroller->get_child() : nullptr;
        if (auto* viewport = dynamic_cast<Gtk::Viewport*>(child)) child = viewport->get_child();
        return dynamic_cast<QXActionList*>(child);
    }
};

struct StandInPanel final : QXPopupPanel {
    void remove() override {}
    void returnFocus() override {}
    void refit() override {}
};

struct StandInMaker final : QXPopupPanelMaker {
    Surfaces& surfaces;
    explicit StandInMaker(Surfaces& s) : surfaces(s) {}
    bool canAnchor(Gtk::Widget*) override { return true; }
    std::unique_ptr<QXPopupPanel> make(QXPopupRequest request) override {
        GtkWidget* content = GTK_WIDGET(request.content()->gobj());
        g_object_ref_sink(content);
        surfaces.contents.push_back(content);
        surfaces.shown.push_back(std::move(request));
        return std::make_unique<StandInPanel>();
    }
};

struct Menu {
    Surfaces surfaces;
    QXPopupPresenter presenter{std::make_unique<StandInMaker>(surfaces), std::make_shared<orlen::ManualClock>()};
    std::shared_ptr<orlen::ManualClock> clock = std::make_shared<orlen::ManualClock>();
    std::vector<std::string> ran;
    Gtk::Label label{"Menu"};
    std::unique_ptr<QXActionMenu> menu;
    explicit Menu(bool pressReachesButton) {
        std::vector<QXMenuAction> rows;
        for (const char* t : {"One", "Two"}) rows.emplace_back(t, [this, t] { ran.push_back(t); });
        menu = std::make_unique<QXActionMenu>("Menu", std::vector<QXMenuSection>{QXMenuSection(rows)}, label,
                                              presenter, QXActionMenuOptions{clock, pressReachesButton});
    }
    void closeBySurface(QXPopupClose reason) { surfaces.shown.back().closedBySurface(reason); }
};

TEST(QXActionMenu, OnlyADismissedCloseRunsTheParkedAction) {
    ASSERT_TRUE(gtk_init_check());
    Menu m(false);
    m.menu->toggle();
    ASSERT_TRUE(m.menu->isOpen());
    ASSERT_TRUE(m.surfaces.list());
    m.surfaces.list()->press(GDK_KEY_Down);
    m.surfaces.list()->press(GDK_KEY_Return);  // parks and closes as dismissed
    EXPECT_EQ(m.ran, std::vector<std::string>{"One"});
    EXPECT_FALSE(m.menu->isOpen());
    EXPECT_FALSE(m.presenter.isOpen());
    // A close for any other reason runs nothing.
    for (QXPopupClose reason : {QXPopupClose::outside, QXPopupClose::replaced, QXPopupClose::parentClosed,
                                QXPopupClose::ownField}) {
        m.menu->toggle();
        ASSERT_TRUE(m.menu->isOpen()) << name(reason);
        m.surfaces.list()->press(GDK_KEY_Down);
        m.closeBySurface(reason);
        EXPECT_FALSE(m.menu->isOpen());
        m.clock->advance(1);
        m.menu->toggle();  // nothing swallowed (the press never reached the button)
        EXPECT_TRUE(m.menu->isOpen()) << name(reason);
        m.menu->toggle();
        EXPECT_FALSE(m.menu->isOpen());
    }
    EXPECT_EQ(m.ran, std::vector<std::string>{"One"});
    // Escape closes and runs nothing.
    m.menu->toggle();
    m.surfaces.list()->press(GDK_KEY_Escape);
    EXPECT_FALSE(m.presenter.isOpen());
    EXPECT_EQ(m.ran, std::vector<std::string>{"One"});
}

TEST(QXActionMenu, OwnFieldSwallowsTheNextActivationForHalfASecond) {
    ASSERT_TRUE(gtk_init_check());
    Menu m(true);  // a platform where the dismissing press reaches the button
    m.menu->toggle();
    m.closeBySurface(QXPopupClose::ownField);
    EXPECT_TRUE(m.menu->swallowing());
    m.menu->toggle();  // the click's own activation: swallowed
    EXPECT_FALSE(m.menu->isOpen());
    EXPECT_FALSE(m.menu->swallowing());
    m.menu->toggle();
    EXPECT_TRUE(m.menu->isOpen());
    // Released away from the button: no activation came, and after 0.5 s the
    // next one opens at once.
    m.closeBySurface(QXPopupClose::ownField);
    m.clock->advance(0.5);
    EXPECT_FALSE(m.menu->swallowing());
    m.menu->toggle();
    EXPECT_TRUE(m.menu->isOpen());
    // Where the press never reaches the button, nothing is swallowed.
    Menu other(false);
    other.menu->toggle();
    other.closeBySurface(QXPopupClose::ownField);
    EXPECT_FALSE(other.menu->swallowing());
    other.menu->toggle();
    EXPECT_TRUE(other.menu->isOpen());
}

TEST(QXActionMenu, StaleCloseLeavesAnotherPopupOpen) {
    ASSERT_TRUE(gtk_init_check());
    Menu m(false);
    m.menu->toggle();
    const auto mine = m.menu->popupToken();
    // Another control's popup replaces it.
    m.presenter.present(QXRect{}, nullptr, QXMenuStyle::fleet(), ColorScheme::light, 220, {},
                        [] { return Gtk::make_managed<Gtk::Label>("other"); });
    EXPECT_FALSE(m.menu->isOpen());
    EXPECT_NE(m.presenter.ledger().current, mine);
    // The menu asking to close its own (gone) popup touches the other one not at all.
    m.presenter.close(QXPopupClose::dismissed, mine);
    EXPECT_TRUE(m.presenter.isOpen());
}

}  // namespace
