// The music views in the library pane's places, filled as the composition
// root fills them: the pane's grid shows the music home in music mode (its
// album grid scrolling inside the pane, so only rows near the screen are
// built), and the now-playing bar shows the transport for the queue's
// current track.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "Library/LibraryFixture.hpp"
#include "Library/LibraryWindow.hpp"
#include "MusicViews/MusicHome.hpp"
#include "MusicViews/MusicTransport.hpp"
#include "MusicViewsSnapshot/MusicViewsSnapshot.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RecordedShellActions.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

TEST(MusicPane, TheRootsFactoriesFillThePane) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    test::RecordedShellActions actions;
    ShellState shell{actions};
    shell.model.setCloudPeerNames({"Dropbox"});
    MusicState music;
    music.setAlbums(MusicViewsSnapshot::fixtureAlbums(600, 2));
    music.link(&shell);
    MusicViews views{[&music](ShellState& s, MusicQueue&, const Palette& p) -> Gtk::Widget* {
                         return Gtk::make_managed<MusicHome>(s, music, p, nullptr);
                     },
                     [&music](ShellState& s, MusicQueue&, const Palette& p) -> Gtk::Widget* {
                         return Gtk::make_managed<MusicTransport>(s, music, p);
                     }};
    Gtk::Window window;
    window.set_decorated(false);
    window.set_default_size(1000, 700);
    auto* detail = Gtk::make_managed<LibraryDetail>(shell, false, nullptr, views);
    window.set_child(*detail);
    window.set_visible(true);
    auto settle = [&] {
        return test::drainMainLoop() && test::waitFrames(GTK_WIDGET(window.gobj()), 3) && test::drainMainLoop();
    };
    ASSERT_TRUE(settle());
    EXPECT_EQ(detail->grid().musicHome(), nullptr);  // not in music mode

    shell.mode = ShellState::Mode::music;
    ASSERT_TRUE(settle());
    auto* home = dynamic_cast<MusicHome*>(detail->grid().musicHome());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(detail->grid().choice().kind, LibraryGrid::Kind::musicHome);
    // The home fits the pane and its grid scrolls inside it.
    EXPECT_LE(home->get_height(), detail->grid().get_height());
    EXPECT_FALSE(home->tiles().empty());
    EXPECT_LT(home->tiles().size(), 300u);

    // Playing a track of the queue brings the transport into the bar.
    music.play(music.albums.get()[0]);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(NowPlayingBar::showsTransport(shell));
    auto* transport = dynamic_cast<MusicTransport*>(detail->bar().transport());
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->nextLabel().get_text().raw(), "Next: " + music.albums.get()[0].tracks()[1].title());
    window.unset_child();
    music.link(nullptr);
}

}  // namespace
}  // namespace orlen
