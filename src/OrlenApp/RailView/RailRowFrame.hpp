#pragma once
// What every row of the wide sidebar draws around its content: the highlight
// of the pointer's or the remote's row (a filled rounded rectangle, with a ring
// for the remote's), easing out over 0.18 s as it moves; the faint tint of the
// row that stands for what the window shows; and the marks of a drag over the
// row (the insertion line along its top edge, or the outline that says the
// drop tucks a hub back under it). The content is either one child filling
// the frame, or (most rows) drawn by the frame itself from a `RailRowLook`:
// one widget a row, its title through a Pango layout made once.
#include <functional>
#include <optional>
#include <string>

#include <glibmm/extraclassinit.h>
#include <gtkmm/box.h>
#include <pangomm/layout.h>

#include "ChannelModel/Channel.hpp"
#include "MediaShell/Palette.hpp"
#include "RailView/RailRules.hpp"

namespace orlen {

class ChannelIcons;

// What a drawn row shows from its leading edge: a guide line (nested rows), its
// icon (a channel's, else a symbol), its title, a channel badge, a trailing
// widget of its own (the disclosure chevron) and the checkmark while signed in.
struct RailRowLook {
    ChannelIcons* icons = nullptr;
    std::optional<Channel> channel;  // draws the channel's icon
    std::string symbol;              // else this symbol
    double iconSize = 18;            // the icon's side, or the symbol's size
    double iconRadius = 4;
    double iconWidth = 18, iconHeight = 18;  // the place the icon is centred in
    RGB iconColor;
    double saturation = 1;    // the channel icon's: 0.6 while signed out
    double guideHeight = 0;   // above 0: a guide line before the icon
    std::string title;
    double textSize = 13.5;
    Pango::Weight weight = Pango::Weight::NORMAL;
    RGB textColor;
    std::optional<Channel> badge;  // the parent's icon, small, after the title
    RGB checkColor;
    bool check = false;  // the checkmark is shown
    int spacing = 8, padX = 10, padY = 4;
    double opacity = 1;
};

// The class's extra set-up: "menu.popup" (what a long press or the menu key asks
// for) as an action of the class, so that no row carries an action group of its own.
class RailRowFrameClass : public Glib::ExtraClassInit {
public:
    RailRowFrameClass();
};

class RailRowFrame : public RailRowFrameClass, public Gtk::Box {
public:
    static constexpr double easeSeconds = 0.18;
    static constexpr double radius = 8;
    static constexpr double fillOpacity = 0.22;
    static constexpr double ringWidth = 3;

    enum class Mark { none, line, outline };

    RailRowFrame(std::string key, const Palette& palette);
    ~RailRowFrame() override;

    const std::string& key() const { return key_; }
    void setChild(Gtk::Widget& child);
    Gtk::Widget* child() const { return child_; }

    // The frame draws `look` itself instead of holding a child.
    void setLook(RailRowLook look);
    const std::optional<RailRowLook>& look() const { return look_; }
    // A widget placed after the drawn title (before the checkmark).
    void setTrailing(Gtk::Widget& widget);
    // What "menu.popup" on the row does: opens its menu. Without one the row has no menu.
    void setMenu(std::function<void()> open) { menu_ = std::move(open); }
    bool popUpMenu();
    // What pressing the row does (a click, Return or Space while it has the
    // focus, or a screen reader's "row.activate"). False when it has none.
    void setActivate(std::function<void()> act) { activate_ = std::move(act); }
    bool activate();
    // A drawn row's tooltip: answered when asked for, not set up front (setting
    // a widget's tooltip looks up the one under the pointer each time), and
    // given to accessibility as the row's description.
    void setTip(std::string text);
    const std::string& tip() const { return tip_; }
    // A drawn channel row's sign-in look: the checkmark and full colour, or
    // neither (0.6 saturation).
    void setSignedIn(bool signedIn);
    // As drawn: the icon's side, whether the checkmark and the badge show.
    double iconSide() const;
    bool showsCheck() const { return look_ && look_->check; }
    bool showsBadge() const { return look_ && look_->badge.has_value(); }

    // The highlight to ease towards.
    void setHighlight(RailRules::Highlight target);
    RailRules::Highlight highlight() const { return target_; }
    // True while the highlight is still easing.
    bool easing() const { return tick_ != 0; }
    // As drawn: how much of the fill and of the ring show, 0 to 1.
    double shownFill() const { return fill_; }
    double shownRing() const { return ring_; }
    // The tint of a lit row (the text colour at 10 %).
    void setTint(bool on);
    bool tinted() const { return tint_; }
    // The drag mark; the line starts `leading` points in from the leading edge.
    void setMark(Mark mark, double leading = 8, double trailing = 8);
    Mark mark() const { return mark_; }
    // How far the row is drawn below its place (negative: above), while it
    // springs from where it stood to where a new order puts it.
    void setShift(double y);
    double shift() const { return shift_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    bool on_query_tooltip(int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip) override;

private:
    // Where a drawn row's pieces go at `width` x `height`.
    struct Places {
        double guideX = 0, iconX = 0, iconY = 0, textX = 0, textY = 0, textWidth = 0, badgeX = 0, badgeY = 0;
        double trailingX = 0, checkX = 0, checkY = 0;
    };
    Places places(int width, int height) const;
    Pango::Layout& layout() const;
    int textHeight() const;
    void snapshotLook(const Glib::RefPtr<Gtk::Snapshot>& snapshot);
    std::string tooltipAt(double x, double y) const;
    void describe();
    // Answers the tooltip query from `tooltipAt` (once set up, for good).
    void askTooltip();

    bool step(const Glib::RefPtr<Gdk::FrameClock>& clock);

    std::string key_;
    Palette palette_;
    Gtk::Widget* child_ = nullptr;
    RailRules::Highlight target_;
    double fill_ = 0, ring_ = 0;          // shown amounts, 0 to 1
    double fromFill_ = 0, fromRing_ = 0;  // where the running ease started
    gint64 easeStart_ = 0;
    guint tick_ = 0;
    bool tint_ = false;
    Mark mark_ = Mark::none;
    double leading_ = 8, trailing_ = 8;
    double shift_ = 0;
    std::optional<RailRowLook> look_;
    Gtk::Widget* trailingWidget_ = nullptr;
    std::string tip_;
    std::function<void()> menu_;
    std::function<void()> activate_;
    mutable Glib::RefPtr<Pango::Layout> layout_;
    // The title's width on one unbounded line, as last measured (-1: not yet), and whether
    // it reads left to right: such a title that fits is drawn as measured, not laid out again.
    mutable int textNatural_ = -1;
    mutable bool textLeftToRight_ = false;
};

}  // namespace orlen
