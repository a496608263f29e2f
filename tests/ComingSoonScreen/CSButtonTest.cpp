// Drawn buttons clicked through the real pointer, inside a holder that takes
// its buttons' clicks and on their own: each click activates the button it
// falls on and no other, a press carried off to another button activates
// neither, the screen reader's action presses as a click does, and every
// button shows the one pointer cursor.
#include <gtest/gtest.h>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonViewFixture.hpp"
#include "support/PointerMoves.hpp"
#include "support/ProgramDisplay.hpp"

namespace orlen {
namespace {

ORLEN_TEST_FILE_DRAWS();

class CSButtonTest : public ComingSoonViewFixture {};

int ownGestures(Gtk::Widget& w) {
    GListModel* controllers = gtk_widget_observe_controllers(w.gobj());
    int n = 0;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        auto* c = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_CLICK(c)) ++n;
        g_object_unref(c);
    }
    g_object_unref(controllers);
    return n;
}

TEST_F(CSButtonTest, ClicksActivateTheButtonUnderThemInsideAHolderAndOnTheirOwn) {
    std::map<std::string, int> presses;
    struct Made {
        std::string name;
        CSButton* button;
        bool held;
    };
    std::vector<Made> made;
    auto button = [&](const std::string& name, bool withChild, bool held) {
        Gtk::Widget* child = withChild ? Gtk::make_managed<Gtk::Label>(name) : nullptr;
        auto* b = Gtk::make_managed<CSButton>(CSShape::padded(6), child, [&presses, name] { ++presses[name]; });
        b->set_size_request(120, 40);
        made.push_back({name, b, held});
        return b;
    };
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    CSButton::takeClicksWithin(*holder);
    holder->append(*button("childless", false, true));
    holder->append(*button("labelled", true, true));
    auto* deeper = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    deeper->append(*button("deeper", false, true));
    holder->append(*deeper);
    column->append(*holder);
    column->append(*button("alone", true, false));
    column->set_halign(Gtk::Align::START);
    column->set_valign(Gtk::Align::START);
    show(*column, 600, 300);
    window->set_decorated(false);
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 3));

    for (const auto& m : made) {
        // A held button leaves its clicks to the holder; one alone has its own gesture.
        EXPECT_EQ(ownGestures(*m.button), m.held ? 0 : 1) << m.name;
        // One cursor for all of them.
        GdkCursor* cursor = gtk_widget_get_cursor(GTK_WIDGET(m.button->gobj()));
        ASSERT_NE(cursor, nullptr) << m.name;
        EXPECT_STREQ(gdk_cursor_get_name(cursor), "pointer") << m.name;
        EXPECT_EQ(cursor, gtk_widget_get_cursor(GTK_WIDGET(made.front().button->gobj()))) << m.name;
    }
    for (const auto& m : made) {
        auto before = presses;
        test::pointTo(*window, *m.button, "click 1");
        ++before[m.name];
        ASSERT_TRUE(MainQueue::runUntil([&] { return presses[m.name] == before[m.name]; }, test::waitCeiling))
            << m.name << " was not activated by its click";
        test::drainMainLoop();
        EXPECT_EQ(presses, before) << m.name << ": a click activated another button, or twice";
        EXPECT_EQ(m.button->presses(), 1) << m.name;
    }
    // Pressed on one button and released on another: neither.
    for (auto [from, to] : {std::pair{0, 1}, std::pair{1, 3}, std::pair{3, 2}}) {
        const auto before = presses;
        test::pointTo(*window, *made[from].button, "mousedown 1");
        test::pointTo(*window, *made[to].button, "mouseup 1");
        test::drainMainLoop();
        EXPECT_EQ(presses, before) << made[from].name << " to " << made[to].name;
    }
    // The screen reader's press (and a shortcut's): as a click.
    for (const auto& m : made) {
        ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(m.button->gobj()), "button.activate", nullptr)) << m.name;
        EXPECT_EQ(presses[m.name], 2) << m.name;
    }
}

// A frame (or a button) lets go of the child it holds as it goes, whether it
// goes by the toolkit's dispose or by its C++ delete, and whether the child
// came with it or was set later; a child it was given and then another for is
// let go at once. Frames read as groups, buttons as buttons.
TEST_F(CSButtonTest, AFrameLetsItsChildGoAsItGoesWhetherTheChildCameWithItOrLater) {
    enum class Ends { disposed, deleted };
    struct Case {
        const char* name;
        bool button;
        bool childAtMaking;
        bool replaced;  // a first child set, then this one for it
        Ends ends;
    };
    const Case cases[] = {
        {"frame made with its child, disposed", false, true, false, Ends::disposed},
        {"frame given its child later, disposed", false, false, false, Ends::disposed},
        {"frame given its child later, deleted", false, false, false, Ends::deleted},
        {"frame whose child was replaced, disposed", false, true, true, Ends::disposed},
        {"button given its child later, disposed", true, false, false, Ends::disposed},
        {"button made with its child, deleted", true, true, false, Ends::deleted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* child = Gtk::make_managed<Gtk::Label>("held");
        g_object_ref_sink(child->gobj());
        Gtk::Label* first = nullptr;
        Gtk::Widget* atMaking = c.childAtMaking ? child : nullptr;
        if (c.replaced) {
            first = Gtk::make_managed<Gtk::Label>("first");
            g_object_ref_sink(first->gobj());
            atMaking = first;
        }
        // Disposed: the toolkit's, its last reference dropped; deleted: the program's.
        CSShape* shape = nullptr;
        if (c.ends == Ends::disposed) {
            shape = c.button ? static_cast<CSShape*>(Gtk::make_managed<CSButton>(CSShape::padded(2), atMaking, [] {}))
                             : Gtk::make_managed<CSShape>(CSShape::padded(2), atMaking);
            g_object_ref_sink(shape->gobj());
        } else {
            shape = c.button ? new CSButton(CSShape::padded(2), atMaking, [] {}) : new CSShape(CSShape::padded(2), atMaking);
        }
        EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(shape->gobj())),
                  c.button ? GTK_ACCESSIBLE_ROLE_BUTTON : GTK_ACCESSIBLE_ROLE_GROUP);
        if (!c.childAtMaking || c.replaced) shape->setChild(child);
        if (first) {
            EXPECT_EQ(first->get_parent(), nullptr);
            g_object_unref(first->gobj());
        }
        ASSERT_EQ(child->get_parent(), shape);
        if (c.ends == Ends::disposed)
            g_object_unref(shape->gobj());
        else
            delete shape;
        // Only compared: a child left behind would point at the frame gone.
        EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(child->gobj())), nullptr) << "the child was not let go";
        g_object_unref(child->gobj());
    }
}

}  // namespace
}  // namespace orlen
