#pragma once
// One followed show's poster card in the Up Next row: the poster box (the
// placeholder gradient in the channel's colour with the name over it, and
// "NEW" while an aired episode is unseen), the name, the status line, and the
// channel's dot and name with the broadcast note. Hovering lifts the box (a
// deeper shadow, scaled by 1.03, eased by the style sheet). The card is a
// plain button; the row gives it its click, tooltip and menu.
#include <optional>

#include <gtkmm/button.h>

#include "ChannelModel/Channel.hpp"
#include "MediaShell/Palette.hpp"
#include "UpNext/FollowedShow.hpp"

namespace orlen {

class UpNextCard : public Gtk::Button {
public:
    UpNextCard(const FollowedShow& show, const std::optional<Channel>& channel, const Palette& palette, double w,
               double now, const std::string& locale);

    // The card's style sheet, for a palette (shared by every card of a row).
    static std::string css(const Palette& palette);
    bool hovered() const { return hover_; }

private:
    bool hover_ = false;
};

}  // namespace orlen
