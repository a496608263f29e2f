#pragma once
// The layer over the home grid that draws the enlarged copy of the focused tile
// in the enlarge style: the copy grows 1.38 times from its anchor (so tiles at
// the grid's edges grow inward), casts a deep shadow, carries the cursor's ring
// when the focus came from the cursor, and fades and scales in and out over
// 0.18 s. It never takes pointer input: clicks reach the real tile beneath.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/widget.h>

#include "ChannelKeys/GridFocus.hpp"
#include "ChannelModel/Channel.hpp"
#include "Home/ChannelTile.hpp"
#include "MediaShell/RGB.hpp"
#include "Motion/Motion.hpp"
#include "QXMenuKit/QXPath.hpp"

namespace orlen {

class HomePopoutLayer : public Gtk::Widget {
public:
    struct Target {
        Channel channel;
        bool signedIn = false;
        double scale = GridFocus::enlarge;
        GridFocus::Anchor anchor;
        std::optional<RGB> ring;  // the cursor's ring colour when the focus came from the cursor
        ChannelPictures pictures;  // what the tile shows
    };
    // The tile's current frame in the layer, by channel id.
    using FrameLookup = std::function<std::optional<qx::QXRect>(const std::string& id)>;

    HomePopoutLayer();
    ~HomePopoutLayer() override;

    void setFrameLookup(FrameLookup lookup) { frames_ = std::move(lookup); }
    // The copy to show now (none hides it); a new id replaces the old copy
    // with a transition, the same id only updates it.
    void show(std::optional<Target> target, bool reduceMotion);

    // One copy as it is drawn at `now`.
    struct Drawn {
        std::string id;
        qx::QXRect frame;       // the tile's own frame
        GridFocus::Anchor anchor;
        double scale = 1;       // the copy's size over the tile's
        double opacity = 1;
        bool ring = false;
        bool leaving = false;
    };
    std::vector<Drawn> drawn(double now) const;
    // Whether a copy is still fading or scaling in or out.
    bool moving(double now) const;
    // The shadow under the copy: opacity, radius and vertical offset.
    static constexpr double shadowOpacity = 0.55, shadowRadius = 22, shadowY = 12;

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Copy {
        Target target;
        qx::QXRect lastFrame;
        AnimatedValue appear{0};
        bool leaving = false;
    };
    Drawn drawnOf(const Copy& copy, double now) const;
    // A copy that has finished leaving: no longer drawn, dropped on the next frame.
    static bool gone(const Copy& copy, double now);
    bool frame(double now);

    std::vector<Copy> copies_;
    bool reduceMotion_ = false;
    FrameLookup frames_;
    MotionDriver driver_;
};

}  // namespace orlen
