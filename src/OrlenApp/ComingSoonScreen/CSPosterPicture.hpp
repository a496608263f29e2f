#pragma once
// The picture of a poster that a widget draws itself (CSPoster::paint): asked
// of the artwork loader once, kept when it comes, and the widget redrawn
// then. Settled once the load came back (with a picture or without), or when
// there was nothing to ask. Main thread only; the owner outlives it.
#include <memory>
#include <optional>
#include <string>

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include "ComingSoonScreen/CSKit.hpp"
#include "MediaShell/ArtworkLoader.hpp"

namespace orlen {

class CSPosterPicture {
public:
    CSPosterPicture(Gtk::Widget& owner, const std::optional<std::string>& url, double width, double height,
                    ArtworkLoader* artwork) {
        ticket_ = CSPoster::load(url, width, height, artwork, [this, &owner](const Glib::RefPtr<Gdk::Texture>& texture) {
            settled_ = true;
            ticket_.reset();
            if (!texture) return;  // no picture: the placeholder stays
            picture_ = texture;
            owner.queue_draw();
        });
        if (!ticket_) settled_ = true;
    }
    CSPosterPicture(const CSPosterPicture&) = delete;
    CSPosterPicture& operator=(const CSPosterPicture&) = delete;

    // None until it came, and for good without one.
    const Glib::RefPtr<Gdk::Texture>& picture() const { return picture_; }
    bool settled() const { return settled_; }

private:
    Glib::RefPtr<Gdk::Texture> picture_;
    std::unique_ptr<ArtworkLoader::Ticket> ticket_;
    bool settled_ = false;
};

}  // namespace orlen
