#pragma once
// The picture card of one channel: 5:3, on the channel's brand gradient, with
// its television artwork, its background picture under its name, its icon, or
// its name alone, whichever is there first. A gold seal marks a channel the
// user is signed in to; a signed-out channel is drawn desaturated and faded.
// Under the pointer the card grows a little and its shadow deepens on a spring.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <gdkmm/texture.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/widget.h>

#include "ChannelModel/Channel.hpp"
#include "MediaShell/RGB.hpp"
#include "Motion/Motion.hpp"
#include "Platform/Timeline.hpp"
#include "QXMenuKit/QXPath.hpp"

namespace Gtk {
class Snapshot;
}

namespace orlen {

// The pictures of one channel as the icon store has them now; each may be missing.
struct ChannelPictures {
    Glib::RefPtr<Gdk::Texture> tvArtwork;
    Glib::RefPtr<Gdk::Texture> background;
    Glib::RefPtr<Gdk::Texture> icon;
    std::optional<RGB> groundColor;  // the colour behind the icon
};

class ChannelTile : public Gtk::Widget {
public:
    // Where the pictures come from (the icon store, in the application); none
    // draws the name on the brand colour. A later picture is picked up by
    // calling refreshPictures().
    using PictureSource = std::function<ChannelPictures(const Channel&)>;

    static constexpr double cornerRadius = 16;
    static constexpr double signedOutSaturation = 0.55;
    static constexpr double signedOutOpacity = 0.8;
    static constexpr RGB sealColor{0xC8A872};  // 200, 168, 114
    static MotionCurve hoverSpring() { return MotionCurve::spring(0.25, 0.8); }

    // The kept cards and shadows go once no tile has been on screen for this
    // long (a channel page or the library in front of the home screen): they
    // are a home screen's worth of pixels, drawn again when tiles show next.
    static constexpr double unseenKeep = 10;

    // `timeline` times the unseen keep (the main loop's timers when none is given).
    ChannelTile(Channel channel, bool signedIn, PictureSource pictures, std::shared_ptr<Timeline> timeline = {});

    const Channel& channel() const { return channel_; }
    bool signedIn() const { return signedIn_; }
    void setChannel(const Channel& channel);
    void setSignedIn(bool signedIn);
    bool hovered() const { return hover_; }

    // The pictures its source has for its channel now.
    ChannelPictures pictures() const;
    // Drops the drawn cards and shadows kept for reuse (they are drawn again
    // when next shown).
    static void forgetPictures();
    // How many drawn cards and shadows are kept for reuse now.
    static std::size_t keptPictureCount();
    // A view that draws cards from the kept pictures (a tile, the top shelf)
    // came on screen or left it; once the last has been gone `unseenKeep`
    // seconds on `timeline` (null: the main loop's timers), the kept pictures go.
    static void pictureViewShown();
    static void pictureViewHidden(Timeline* timeline);
    void refreshPictures();
    // Draws the resting card and shadow at the tile's present size and keeps
    // them, so the frame that first shows the tile (one sliding or scrolling
    // in) only places them. Only into free room of the kept pictures; true
    // when it drew something. Asks nothing of the tile's own drawing.
    bool prepare();
    // Whether the tile's look changed since it was last prepared.
    bool needsPreparing() const;

    // "Open " + name, then ", signed in" when signed in.
    static std::string accessibilityLabel(const Channel& channel, bool signedIn);
    static void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);
    // The largest 5:3 rectangle that fits `width` × `height`, centred.
    static qx::QXRect fit(double width, double height);

    // How a tile looks at one moment; `hover` runs from 0 (resting) to 1 (hovered).
    struct Face {
        bool signedIn = false;
        double hover = 0;
        double pixelScale = 1;  // device pixels per point where the tile lands
    };
    // Draws the tile with `pictures` into `frame` (the tile's whole 5:3 rectangle).
    static void paint(Gtk::Snapshot& s, const Channel& channel, const ChannelPictures& pictures, const Face& face,
                      const qx::QXRect& frame);
    // The card itself (ground, picture, name, seal) without lift or shadow.
    static void paintCard(Gtk::Snapshot& s, const Channel& channel, bool signedIn, const ChannelPictures& pictures,
                          const qx::QXRect& frame);
    // A black shadow of the card's rounded rectangle, blurred `radius` and
    // lowered `dy`, drawn from a kept picture.
    static void paintShadow(Gtk::Snapshot& s, const qx::QXRect& frame, double opacity, double radius, double dy,
                            double pixelScale);
    // The ground colours at both ends of the gradient.
    static RGB brandColor(const Channel& channel) { return RGB(channel.brandHex); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_map() override;
    void on_unmap() override;

private:
    void hoverChanged(bool inside);

    // What the tile was last prepared at: its card's size, pixels per point,
    // and how often kept pictures had been dropped by then.
    struct Prepared {
        double width = 0, height = 0, pixelScale = 1;
        std::uint64_t forgotten = 0;
        bool operator==(const Prepared&) const = default;
    };

    Channel channel_;
    bool signedIn_;
    PictureSource pictures_;
    std::optional<Prepared> prepared_;
    bool hover_ = false;
    AnimatedValue hoverProgress_{0};
    MotionDriver driver_;
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
    std::shared_ptr<Timeline> timeline_;
};

}  // namespace orlen
