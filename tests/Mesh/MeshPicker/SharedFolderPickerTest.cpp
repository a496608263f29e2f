// The shared-folder chooser as the user meets it: a free-standing folder
// dialog with the sharing sentence and a "Share" button; choosing a folder
// makes it a root and rescans once, cancelling changes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include "../MeshFixture.hpp"
#include "Mesh/LibrarySharing.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using test::WmDisplay;

// GTK's own chooser rather than the desktop portal's, for this program only.
// Set while the program starts and never taken back: the chooser's file
// threads read the environment, and changing it under them (as taking it
// back after the tests did) can crash the program on its way out.
const bool kNoPortal = (setenv("GTK_USE_PORTAL", "0", 1), true);

GtkWindow* chooserWindow() {
    GListModel* all = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(all); ++i) {
        auto* w = GTK_WINDOW(g_list_model_get_item(all, i));
        g_object_unref(w);
        if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(GTK_WIDGET(w))) return w;
    }
    return nullptr;
}

// The paths the chooser has selected now.
std::vector<std::string> chosen(GtkWindow* dialog) {
    std::vector<std::string> out;
    GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (guint i = 0; files && i < g_list_model_get_n_items(files); ++i) {
        auto* file = G_FILE(g_list_model_get_item(files, i));
        if (char* path = g_file_get_path(file)) {
            out.emplace_back(path);
            g_free(path);
        }
        g_object_unref(file);
    }
    if (files) g_object_unref(files);
    return out;
}

bool hasButton(GtkWidget* widget, const char* label) {
    if (GTK_IS_BUTTON(widget)) {
        const char* l = gtk_button_get_label(GTK_BUTTON(widget));
        if (l && std::string(l) == label) return true;
    }
    for (auto* c = gtk_widget_get_first_child(widget); c; c = gtk_widget_get_next_sibling(c))
        if (hasButton(c, label)) return true;
    return false;
}

TEST(SharedFolderPicker, ShowsTheSharingDialogAndSharesTheChosenFolder) {
    ASSERT_TRUE(WmDisplay::shared().up());
    test::Household h;
    auto films = test::freshFolder("Films");
    h.make(h.setup({"/Volumes/Media/Movies"}));

    LibrarySharing::addFolder(*h.mesh);
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(MainQueue::runUntil([&] { return (dialog = chooserWindow()) != nullptr; }, 30));
    EXPECT_EQ(std::string(gtk_window_get_title(dialog)), LibrarySharing::message);
    EXPECT_FALSE(gtk_window_get_modal(dialog));
    EXPECT_TRUE(hasButton(GTK_WIDGET(dialog), "Share"));
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(dialog), 3));
    auto png = test::freshFolder("pictures") / "shared-folder-picker.png";
    // The picture is drawn through a gtkmm wrapper of the toolkit's own
    // dialog, which gtkmm frees only when it is deleted: once the dialog has
    // gone (below).
    Gtk::Widget* wrapper = Glib::wrap(GTK_WIDGET(dialog));
    GWeakRef first;
    g_weak_ref_init(&first, dialog);
    EXPECT_FALSE(qx::QXRender::png(png, *wrapper, 1));
    if (const char* keep = std::getenv("ORLEN_TEST_PICTURES"); keep && *keep) {
        std::filesystem::create_directories(keep);
        std::filesystem::copy_file(png, std::filesystem::path(keep) / png.filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    GFile* folder = g_file_new_for_path(films.c_str());
    ASSERT_TRUE(gtk_file_chooser_set_file(GTK_FILE_CHOOSER(dialog), folder, nullptr));
    g_object_unref(folder);
    // The chooser selects a folder once it has listed the folder around it.
    ASSERT_TRUE(MainQueue::runUntil([&] { return chosen(dialog) == std::vector<std::string>{films.string()}; }, 30))
        << "the chooser never selected the folder";
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(MainQueue::runUntil([&] { return h.saves == 1; }, 30));
    EXPECT_EQ(h.stored.paths, (std::vector<std::string>{"/Volumes/Media/Movies", films.string()}));
    ASSERT_TRUE(MainQueue::runUntil([&] { return chooserWindow() == nullptr; }, 30));

    // Cancelled: nothing changes.
    LibrarySharing::addFolder(*h.mesh);
    ASSERT_TRUE(MainQueue::runUntil([&] { return (dialog = chooserWindow()) != nullptr; }, 30));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(MainQueue::runUntil([&] { return chooserWindow() == nullptr; }, 30));
    test::drainMainLoop();
    EXPECT_EQ(h.saves, 1);
    if (GObject* still = static_cast<GObject*>(g_weak_ref_get(&first)))
        g_object_unref(still);
    else
        delete wrapper;
    g_weak_ref_clear(&first);
}

// A choice answered after the coordinator is gone, or whose share was still
// waiting on the main loop when it went, shares nothing.
TEST(SharedFolderPicker, AChoiceThatOutlivesTheCoordinatorSharesNothing) {
    ASSERT_TRUE(WmDisplay::shared().up());
    auto films = test::freshFolder("Films");
    for (bool answeredFirst : {false, true}) {
        SCOPED_TRACE(answeredFirst ? "answered, then the coordinator went" : "the coordinator went, then answered");
        test::Household h;
        h.make(h.setup({"/Volumes/Media/Movies"}));
        LibrarySharing::addFolder(*h.mesh);
        GtkWindow* dialog = nullptr;
        ASSERT_TRUE(MainQueue::runUntil([&] { return (dialog = chooserWindow()) != nullptr; }, 30));
        GFile* folder = g_file_new_for_path(films.c_str());
        ASSERT_TRUE(gtk_file_chooser_set_file(GTK_FILE_CHOOSER(dialog), folder, nullptr));
        g_object_unref(folder);
        ASSERT_TRUE(MainQueue::runUntil([&] { return chosen(dialog) == std::vector<std::string>{films.string()}; }, 30))
            << "the chooser never selected the folder";
        if (answeredFirst) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
            h.mesh.reset();
        } else {
            h.mesh.reset();
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        }
        ASSERT_TRUE(MainQueue::runUntil([&] { return chooserWindow() == nullptr; }, 30));
        EXPECT_TRUE(test::drainMainLoop());
        EXPECT_EQ(h.saves, 0);
        EXPECT_EQ(h.stored.paths, std::vector<std::string>{"/Volumes/Media/Movies"});
    }
}

}  // namespace
}  // namespace orlen
