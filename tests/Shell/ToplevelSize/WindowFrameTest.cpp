#include <gtest/gtest.h>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Shell/WindowMemory.hpp"
#include "Support/SupportSettings.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

std::optional<std::pair<int, int>> rememberedSize(Defaults& defaults) {
    auto saved = SupportSettings::windowFrame.at(WindowMemory::autosaveName).stored(defaults);
    if (!saved) return std::nullopt;
    return std::pair{saved->value("width", 0), saved->value("height", 0)};
}

// A resize followed at once by the window going (a close, a quit) is
// remembered: the half-second wait that folds a drag into one write does not
// drop the last size. Hidden and destroyed, each with the save still waiting.
TEST(WindowFrame, ASizeChangedJustBeforeTheWindowGoesIsRemembered) {
    ASSERT_TRUE(gtk_init_check());
    Gtk::init_gtkmm_internals();
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "hidden");
        Defaults defaults{"frame-test", test::freshFolder("frame-prefs"), Defaults::Mode::Memory};
        auto* window = new Gtk::Window;
        window->set_default_size(500, 400);
        WindowMemory::nameFrame(*window, defaults);
        window->present();
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()))) << "the window never drew";
        window->set_default_size(640, 480);
        ASSERT_TRUE(MainQueue::runUntil([&] { return window->get_width() == 640; }, test::waitCeiling))
            << "the window never took its new size";
        ASSERT_FALSE(rememberedSize(defaults)) << "written before its wait was over: the case tests nothing";
        if (destroy) {
            delete window;
            window = nullptr;
        } else {
            window->hide();
        }
        EXPECT_EQ(rememberedSize(defaults), (std::pair{640, 480}));
        delete window;
    }
}

}  // namespace
}  // namespace orlen
