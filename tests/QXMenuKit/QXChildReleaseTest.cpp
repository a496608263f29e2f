// A container's hold on its children, both ways a container goes: disposed
// by the toolkit while its C++ object still stands (a managed widget taken
// out of its window), and deleted by the program first (a member or a local),
// the toolkit's dispose then running in the base destructor. Either way the
// children go once and before the container is finalized, which the test
// support's log writer would report as a toolkit warning; and the writer
// itself fails a test on a toolkit critical.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/binlayout.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <gtest/gtest-spi.h>

#include "QXMenuKit/QXChildRelease.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/ToolkitWarnings.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace qx {
namespace {

namespace test = orlen::test;

// A container holding a member label and a managed one, counting its releases.
class Holder : public Gtk::Widget {
public:
    explicit Holder(int& releases) : Glib::ObjectBase("OrlenTestChildHolder"), releases_(releases) {
        set_layout_manager(Gtk::BinLayout::create());
        label_.set_parent(*this);
        managed_ = Gtk::make_managed<Gtk::Label>("managed");
        managed_->set_parent(*this);
    }
    Gtk::Label& label() { return label_; }
    Gtk::Label* managed() const { return managed_; }

private:
    int& releases_;
    Gtk::Label label_{"member"};
    Gtk::Label* managed_ = nullptr;
    QXChildRelease release_{*this, [this] {
        ++releases_;
        label_.unparent();
        if (managed_) managed_->unparent();
        managed_ = nullptr;
    }};
};

bool finalized(GObject* object, bool& gone) {
    g_object_weak_ref(object, [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; }, &gone);
    return true;
}

TEST(QXChildRelease, AContainerTheToolkitDisposesLetsGoOfItsChildrenBeforeItIsFinalized) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    int releases = 0;
    bool holderGone = false, managedGone = false, childrenLeftAtDispose = true;
    Gtk::Window window;
    auto* holder = Gtk::make_managed<Holder>(releases);
    finalized(G_OBJECT(holder->gobj()), holderGone);
    finalized(G_OBJECT(holder->managed()->gobj()), managedGone);
    holder->signal_destroy().connect([&] { childrenLeftAtDispose = holder->get_first_child() != nullptr; },
                                     /*after*/ true);
    window.set_child(*holder);
    window.present();
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj()), 2));

    window.unset_child();
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_TRUE(holderGone);
    EXPECT_TRUE(managedGone) << "the managed child goes with its last parent";
    EXPECT_FALSE(childrenLeftAtDispose);
    EXPECT_EQ(releases, 1);
}

TEST(QXChildRelease, AContainerTheProgramDeletesFirstLetsGoOnceAndNotAgainAtItsDispose) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    int releases = 0;
    bool managedGone = false;
    {
        Gtk::Window window;
        auto holder = std::make_unique<Holder>(releases);
        finalized(G_OBJECT(holder->managed()->gobj()), managedGone);
        window.set_child(*holder);
        window.present();
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj()), 2));
        window.unset_child();  // the window lets go; the program still holds it
        EXPECT_EQ(releases, 0);
        EXPECT_EQ(holder->label().get_parent(), holder.get());
        holder.reset();
        EXPECT_EQ(releases, 1);
        EXPECT_TRUE(managedGone);
    }
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(releases, 1);
}

TEST(QXChildRelease, WithoutAReleaseEveryChildGoesThePopoversToo) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    bool labelGone = false;
    struct Bare : Gtk::Widget {
        QXChildRelease release{*this};
    };
    Gtk::Window window;
    auto* bare = Gtk::make_managed<Bare>();
    auto* label = Gtk::make_managed<Gtk::Label>("x");
    label->set_parent(*bare);
    finalized(G_OBJECT(label->gobj()), labelGone);
    window.set_child(*bare);
    unparentChildren(*bare);
    EXPECT_EQ(bare->get_first_child(), nullptr);
    EXPECT_TRUE(labelGone);
    window.unset_child();
    ASSERT_TRUE(test::drainMainLoop());
}

Gtk::Label& unowned() {
    static Gtk::Label* label = new Gtk::Label("kept for the program's life");
    return *label;
}

// The writer: the toolkit's own critical (of its widgets or its display)
// fails the running test; the machine's icon theme does not, nor a domain
// the program does not watch.
TEST(ToolkitWarnings, AToolkitCriticalFailsTheTestAndTheMachinesOwnMessagesPass) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    EXPECT_NONFATAL_FAILURE(gtk_widget_get_width(nullptr), "GTK_IS_WIDGET");
    EXPECT_NONFATAL_FAILURE(gdk_surface_get_width(nullptr), "GDK_IS_SURFACE");
    EXPECT_NONFATAL_FAILURE(g_object_set(G_OBJECT(unowned().gobj()), "no-such-property", 1, nullptr),
                            "no-such-property");

    struct Case {
        const char* domain;
        GLogLevelFlags level;
        const char* message;
        bool fails;
    } cases[] = {
        {"Gtk", G_LOG_LEVEL_CRITICAL, "gtk_range_get_value: assertion 'GTK_IS_RANGE (range)' failed", true},
        {"Gtk", G_LOG_LEVEL_WARNING, "Finalizing OrlenPlayColorGrid 0x1, but it still has children left:", true},
        {"GLib-GObject", G_LOG_LEVEL_CRITICAL, "g_object_unref: assertion 'G_IS_OBJECT (object)' failed", true},
        {"GLib-GObject", G_LOG_LEVEL_WARNING, "invalid unclassed pointer in cast to 'GtkWidget'", true},
        {"Gtk", G_LOG_LEVEL_MESSAGE, "a message", false},
        {"Gtk", G_LOG_LEVEL_DEBUG, "a debug line", false},
        {"Gdk", G_LOG_LEVEL_CRITICAL, "gdk_surface_get_width: assertion 'GDK_IS_SURFACE (surface)' failed", true},
        // The toolkit's own popup layout asks so when an anchor meets no monitor.
        {"Gdk", G_LOG_LEVEL_CRITICAL, "gdk_monitor_get_geometry: assertion 'GDK_IS_MONITOR (monitor)' failed", false},
        {"Gsk", G_LOG_LEVEL_WARNING, "a warning of the renderer", true},
        {"GLib", G_LOG_LEVEL_CRITICAL, "g_source_remove: assertion 'tag > 0' failed", true},
        {"GLib-GIO", G_LOG_LEVEL_CRITICAL, "g_file_get_path: assertion 'G_IS_FILE (file)' failed", true},
        {"Gdk", G_LOG_LEVEL_MESSAGE, "a message of the display", false},
        {"Pango", G_LOG_LEVEL_WARNING, "a warning of another domain", false},
        {"Gtk", G_LOG_LEVEL_WARNING,
         "Could not find the icon 'window-close-symbolic-ltr'. The 'hicolor' theme was not found either, perhaps you "
         "need to install it.",
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::failsTest(c.domain, c.level, c.message), c.fails) << c.domain << ": " << c.message;
}

}  // namespace
}  // namespace qx
