#pragma once
// Small drawings both sidebar bodies use: a channel icon that fades to 0.6
// saturation while signed out, a filled dot, and the background and card
// chrome around a body.
#include <gtkmm/box.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widget.h>

#include <functional>
#include <optional>

#include "ChannelModel/Channel.hpp"
#include "Home/ChannelIcons.hpp"
#include "MediaShell/Palette.hpp"

namespace orlen {

// Pushes a colour matrix that brings what follows to `saturation` (1 is
// full colour); pop it with gtk_snapshot_pop.
void pushSaturation(GtkSnapshot* snapshot, double saturation);

// `picture` at `saturation`, made once and kept with the picture (one copy per
// saturation asked for, gone with the picture): every pixel as the colour
// matrix gives it, so that drawing the copy needs no offscreen pass.
Glib::RefPtr<Gdk::Texture> fadedPicture(const Glib::RefPtr<Gdk::Texture>& picture, double saturation);
// The copy when it is made already, else none.
Glib::RefPtr<Gdk::Texture> fadedPictureIfMade(const Glib::RefPtr<Gdk::Texture>& picture, double saturation);
// Makes the copy when the main loop has nothing else to do (once, however often asked).
void fadePictureWhenIdle(const Glib::RefPtr<Gdk::Texture>& picture, double saturation);

// The channel's icon place (`ChannelIconView::paint`) at `saturation`. A channel
// with no picture is a square of one colour: it is filled with the colour the
// matrix gives, to the same 8-bit values. A picture is drawn as its faded copy
// once that is made; the first frames that show it draw it through the matrix
// and ask for the copy to be made when the loop is idle, so that a first frame
// pays no more than before.
void paintChannelIcon(GtkSnapshot* snapshot, const ChannelIcons& icons, const Channel& channel, double size,
                      double radius, double saturation);

// Draws a channel's place in the icon strip, `width` by `height` from (0, 0):
// the icon `size` across in the middle (0.6 saturation while signed out) and,
// while signed in, a check on a 12-point dot that overhangs its lower corner.
void paintStripChannel(Gtk::Snapshot& snapshot, double width, double height, const ChannelIcons& icons,
                       const Channel& channel, double size, double radius, bool signedIn, RGB dot, RGB check);

// Gives `widget` a tooltip answered when asked for: setting a tooltip up front
// looks up the one under the pointer each time, a cost a long list of rows
// pays per row. Accessibility reads `text` as the widget's description.
void askedTooltip(Gtk::Widget& widget, std::string text);

// The name accessibility reads for `widget`.
void accessibleLabel(Gtk::Widget& widget, const std::string& text);

// True for the keys that press a focused button: Return, Enter and Space.
bool pressesButton(guint key);

// A filled circle `size` points across.
class RailDot : public Gtk::Widget {
public:
    RailDot(double size, RGB color);
    const RGB& color() const { return color_; }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& mb, int& nb) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double size_;
    RGB color_;
};

// The rows under a section header, shown by how open the section is: at 1 the
// rows take their whole height, at 0 none; in between the rows keep their
// size, are cut at the body's lower edge and fade, so that what follows
// moves up or down with the body's edge.
class RailSectionBody : public Gtk::Widget {
public:
    RailSectionBody();
    ~RailSectionBody() override;
    Gtk::Box& rows() { return rows_; }
    void setOpenness(double amount);
    double openness() const { return openness_; }
    // After each layout of the rows.
    sigc::signal<void(RailSectionBody&)> laidOut;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& mb, int& nb) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    Gtk::Box rows_{Gtk::Orientation::VERTICAL, 2};
    double openness_ = 1;
};

// A plate `width` by `height` drawn without CSS: a fill rounded by `radius`
// and, when given, a ring one point wide just inside its edge; a child, when
// set, sits in the middle. The strip's divider and its badge.
class RailPlate : public Gtk::Widget {
public:
    RailPlate(int width, int height, double radius, GdkRGBA fill, std::optional<GdkRGBA> ring = std::nullopt);
    ~RailPlate() override;
    void setChild(Gtk::Widget& child);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double radius_;
    GdkRGBA fill_;
    std::optional<GdkRGBA> ring_;
    Gtk::Widget* child_ = nullptr;
};

// Where the main window puts a sidebar, which decides its chrome.
struct RailChrome {
    bool floating = false;
    bool rounded = false;

    // The surface (0.97 floating), the 18-point card with its border when
    // rounded, the shadow when floating or rounded; `content` draws the body
    // inside the card's clip.
    void paint(Gtk::Widget& body, const Palette& palette, const Glib::RefPtr<Gtk::Snapshot>& snapshot,
               const std::function<void()>& content) const;
};

}  // namespace orlen
