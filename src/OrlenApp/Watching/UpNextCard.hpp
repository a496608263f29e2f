#pragma once
// One followed show's poster card in the Up Next row: the poster box (TMDB's
// poster through the artwork loader, decoded at the box's size in pixels;
// until it arrives, or when it cannot be had, the placeholder gradient in the
// channel's colour with the name over it; "NEW" while an aired episode is
// unseen), the name, the status line, and the
// channel's dot and name with the broadcast note. Hovering lifts the box (a
// deeper shadow, scaled by 1.03, eased by the style sheet). The card is a
// plain button; the row gives it its click, tooltip and menu.
#include <optional>

#include <memory>
#include <string>
#include <string_view>

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/picture.h>

#include "ChannelModel/Channel.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/ServiceBase.hpp"
#include "UpNext/FollowedShow.hpp"

namespace orlen {

class UpNextCard : public Gtk::Button {
public:
    // `posterURL`: the poster's address (none: the placeholder alone).
    UpNextCard(const FollowedShow& show, const std::optional<Channel>& channel, const Palette& palette, double w,
               double now, const std::string& locale, ArtworkLoader& artwork, std::optional<std::string> posterURL,
               const Glib::RefPtr<Gtk::CssProvider>& look);

    // TMDB's poster of `posterPath` at `width` on the image server `imageBase`;
    // none for a path that does not read as one.
    static std::optional<std::string> posterURL(const std::optional<std::string>& posterPath,
                                                const ServiceBase& imageBase, std::string_view width = "w342");

    // The cards' style sheet for a palette: the row loads it once as `look`.
    static std::string css(const Palette& palette);
    bool hovered() const { return hover_; }
    // The poster arrived and is drawn over the placeholder.
    bool showsPoster() const;

private:
    bool hover_ = false;
    std::optional<std::string> posterURL_;
    ArtworkLoader& artwork_;
    Gtk::Picture* poster_ = nullptr;
    std::unique_ptr<ArtworkLoader::Ticket> ticket_;
    bool asked_ = false;
};

}  // namespace orlen
