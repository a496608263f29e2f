#pragma once
// The home surface of the "shelf" navigation style: a full-window hero for the
// focused item over a dock of items along the bottom (the home screen's
// channels, then the household library). Left and Right move the focus,
// Return, Space or the Open button open the focused item; a click focuses an
// item and a second click opens it. The hero shows the focused channel's
// television artwork blurred behind a dark gradient; each channel's blurred
// backdrop is drawn once and kept (again only when its artwork arrives or the
// hero's size changes), so moving the focus never blurs again. Main thread.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cairo.h>
#include <gdkmm/texture.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/widget.h>

#include "ChannelModel/Channel.hpp"
#include "Home/ChannelTile.hpp"
#include "MediaShell/RGB.hpp"
#include "MediaShell/ShellState.hpp"
#include "Motion/Motion.hpp"

namespace orlen {

class ChannelPresence;
class ChannelState;
struct Palette;

class TopShelfHome : public Gtk::Widget {
public:
    struct Slot {
        std::optional<Channel> channel;  // none: the household library
        std::string id() const { return channel ? channel->id : "library"; }
        bool isLibrary() const { return !channel; }
    };

    // Where the channels' television artwork comes from, and the signal the
    // picture store gives when pictures arrive.
    struct Sources {
        std::function<Glib::RefPtr<Gdk::Texture>(const Channel&)> artwork;
        sigc::signal<void()>* picturesArrived = nullptr;
        ChannelTile::PictureSource tiles;  // the dock's tile pictures; none draws names on brand colours
        std::shared_ptr<Timeline> timeline;  // times the kept pictures' unseen keep; none: the main loop's timers
    };

    static constexpr RGB accent{0xC8A872};         // the Open capsule, the ring, the library symbol
    static constexpr RGB openText{0x15171A};       // 21, 23, 26
    static constexpr RGB libraryFill{0x1E2126};    // 30, 33, 38
    static constexpr double focusedWidth = 190;
    static constexpr double restingWidth = 150;
    static constexpr double ringWidth = 3;
    static constexpr double ringOutset = 4;
    static constexpr double lift = 8;
    static constexpr double blurRadius = 30;
    static constexpr double saturation = 1.3;
    static constexpr double brightness = -0.55;
    static MotionCurve focusSpring() { return MotionCurve::spring(0.28, 0.85); }

    TopShelfHome(ShellState& shell, ChannelState& channels, ChannelPresence& presence, Sources sources,
                 const Palette& palette);
    ~TopShelfHome() override;

    // The home screen's channels in order, then the library (always last).
    std::vector<Slot> slots() const;
    int focus() const { return focus_; }
    // The slot at `focus`, or the first one when the focus lies beyond the list.
    Slot focused() const;
    void move(int delta);
    void open();
    // A click on dock item `index`: opens it when focused, else focuses it.
    void click(int index);

    std::string heroTitle() const;
    std::string heroLine() const;
    // The library's line for these peers (reachable ones counted).
    static std::string libraryLine(const std::vector<LibraryViewModel::PeerStatus>& peers);

    // What the view shows now, for checks and screenshots.
    Gtk::Widget* dockItem(int index) const;
    bool ringShown(int index) const;  // the ring is drawn (or on its way) around item `index`
    Gtk::Button& openButton() { return open_; }
    Gtk::ScrolledWindow& dock() { return scroller_; }
    // The backdrop's opacity now (0 when none), and how often a backdrop was blurred.
    double backdropOpacity() const;
    int blurs() const { return blurs_; }
    // Drawn by the cairo renderer, the backdrops on show are kept scaled to
    // the hero's size: how many are kept so now, and how often one was scaled.
    int windowSizedBackdrops() const;
    int windowSizings() const { return sizings_; }
    bool moving() const;

    // The hero tile's width for a hero `width` points wide.
    static double heroTileWidth(double width) { return std::min(width * 0.24, 300.0); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    // It draws its cards from the tiles' kept pictures (ChannelTile::pictureViewShown).
    void on_map() override;
    void on_unmap() override;

private:
    class Tile;
    class DockItem;
    struct Backdrop {
        std::string id;
        Glib::RefPtr<Gdk::Texture> picture;
        AnimatedValue opacity{0};
    };
    // A channel's backdrop as drawn: blurred, coloured and shaded by the
    // gradient, at a quarter of the hero's size, opaque (cairo's ARGB32).
    struct SurfaceRelease {
        void operator()(cairo_surface_t* surface) const;
    };
    using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
    struct Kept {
        const Gdk::Texture* source = nullptr;
        int width = 0, height = 0, stride = 0;
        std::vector<guint8> pixels;
        Glib::RefPtr<Gdk::Texture> blurred;
        // The same scaled to the hero's size in device pixels, while it is on
        // show; never written once made (a drawn frame may still hold it).
        Surface large;
    };

    void rebuildDock();
    void focusChanged(bool animated);
    void updateHero();
    void updateBackdrop(bool animated);
    void scrollToFocus(bool animated);
    bool frame(double now);
    Glib::RefPtr<Gdk::Texture> artwork(const Slot& slot) const;
    ChannelPictures tilePictures(const Slot& slot) const;
    Glib::RefPtr<Gdk::Texture> blurred(const std::string& id, const Glib::RefPtr<Gdk::Texture>& picture);
    Kept& kept(const Backdrop& backdrop);
    // What the hero shows behind its texts now: the incoming backdrop and its
    // opacity, and the one under it (the outgoing one) and its opacity; none
    // for plain black.
    struct Layers {
        Kept* top = nullptr;
        double topAlpha = 0;
        Kept* under = nullptr;
        double underAlpha = 0;
    };
    Layers layersNow(double now);
    // The layers mixed at the small size, null for plain black (for renderers
    // that scale textures themselves).
    Glib::RefPtr<Gdk::Texture> mixedSmall(const Layers& layers);
    // The layers drawn from backdrops kept at the hero's size (for the cairo
    // renderer, which would scale a small picture in software on every frame
    // and copies every texture it draws); backdrops not on show are let go.
    void drawLarge(GtkSnapshot* snapshot, const Layers& layers);
    const Surface& large(Kept& kept);
    void releaseLarge(const Kept* keep1, const Kept* keep2);
    bool drawnByCairo();
    void shown();
    void takeApart();

    ShellState& shell_;
    ChannelState& channels_;
    ChannelPresence& presence_;
    Sources sources_;
    int focus_ = 0;
    std::vector<Slot> slots_;

    Gtk::Box heroRow_{Gtk::Orientation::HORIZONTAL, 26};
    Tile* heroTile_ = nullptr;
    Gtk::Label title_, line_, hint_;
    Gtk::Button open_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box dockRow_{Gtk::Orientation::HORIZONTAL, 16};
    std::vector<DockItem*> items_;

    std::optional<Backdrop> backdrop_;
    std::vector<Backdrop> leaving_;
    std::map<std::string, Kept> kept_;
    int blurs_ = 0;
    int sizings_ = 0;
    AnimatedValue scroll_{0};
    bool scrolling_ = false;
    MotionDriver driver_;
    std::vector<sigc::connection> connections_;
    bool apart_ = false;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

}  // namespace orlen
