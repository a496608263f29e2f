#pragma once
// What a view drawing from the tiles' kept pictures asks of their unseen keep:
// covered, the pictures stay short of ChannelTile::unseenKeep on the view's
// own timeline and go past it; shown again, it keeps its cards again.
#include <functional>

#include <gtest/gtest.h>
#include <gtkmm/widget.h>

#include "Home/ChannelTile.hpp"
#include "Platform/Timeline.hpp"

namespace orlen::test {

// `view` is on screen and has drawn; `settle` waits until it has drawn again.
inline void expectUnseenKeepOn(ManualTimeline& timeline, Gtk::Widget& view, const std::function<void()>& settle) {
    ASSERT_GT(ChannelTile::keptPictureCount(), 0u) << "the view on screen keeps its cards";
    view.set_visible(false);  // a page or the library in front of home
    EXPECT_TRUE(timeline.nextDue()) << "the drop waits on the view's timeline, not the main loop's timers";
    timeline.advance(ChannelTile::unseenKeep - 0.5);
    EXPECT_GT(ChannelTile::keptPictureCount(), 0u) << "short of the keep";
    timeline.advance(1);
    EXPECT_EQ(ChannelTile::keptPictureCount(), 0u) << "past the keep";
    view.set_visible(true);
    settle();
    EXPECT_GT(ChannelTile::keptPictureCount(), 0u) << "the view shown again keeps its cards again";
}

}  // namespace orlen::test
