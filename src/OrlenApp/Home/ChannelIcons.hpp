#pragma once
// Where the screens beside the grid (the service picker, the watch history)
// find a channel's icon. Until a store has the picture, an icon place shows
// the channel's brand colour as a rounded square; a store tells `changed`
// when pictures arrive and the places draw again.
#include <optional>

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include "ChannelModel/Channel.hpp"
#include "MediaShell/RGB.hpp"

namespace orlen {

class ChannelIcons {
public:
    virtual ~ChannelIcons() = default;
    // The channel's icon when one is at hand, else none.
    virtual Glib::RefPtr<Gdk::Texture> icon(const Channel& channel) const = 0;
    sigc::signal<void()> changed;
};

// No pictures at all: every place shows its brand square.
class BrandSquares : public ChannelIcons {
public:
    Glib::RefPtr<Gdk::Texture> icon(const Channel&) const override { return {}; }
};

// One icon place: `size` square, clipped to a rounded square of `radius`: the
// icon fitted inside, else the brand colour, else (no channel) `plain`.
class ChannelIconView : public Gtk::Widget {
public:
    ChannelIconView(ChannelIcons& icons, std::optional<Channel> channel, double size, double radius, RGB plain);
    ~ChannelIconView() override;

    // What the place shows now: the icon, or the colour of the square.
    bool showsIcon() const;
    RGB squareColor() const;

    // Draws such a place at (0, 0): for rows that draw their icon themselves.
    static void paint(GtkSnapshot* snapshot, const ChannelIcons& icons, const std::optional<Channel>& channel,
                      double size, double radius, RGB plain);
    // The same with the picture at hand: `picture` fitted inside, else a square of `square`.
    static void paint(GtkSnapshot* snapshot, const Glib::RefPtr<Gdk::Texture>& picture, RGB square, double size,
                      double radius);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    ChannelIcons& icons_;
    std::optional<Channel> channel_;
    double size_;
    double radius_;
    RGB plain_;
    sigc::connection changed_;
};

}  // namespace orlen
