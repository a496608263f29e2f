/*
 * Draws a sidebar row and turns pointer, keyboard and accessibility requests on it into the row's
 * stored callbacks. With a look set, the frame measures, places and paints the pieces itself;
 * without one it falls back to ordinary box layout around a child. Measuring, allocating, painting
 * and the tooltip share one set of sizes and one cached text layout, so a change to one usually
 * needs the same change in the others. Setters store state and queue a redraw or a new layout,
 * while the highlight moves through a frame-clock callback that stops itself at the end.
 */
#include "RailView/RailRowFrame.hpp"

#include <algorithm>
#include <cmath>

#include <gdkmm/frameclock.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/tooltip.h>

#include "Home/ChannelIcons.hpp"
#include "Home/DropLine.hpp"
#include "QXMenuKit/QXSymbol.hpp"
#include "RailView/RailPieces.hpp"

namespace orlen {

namespace {
// Both sizes serve as width and height, in measuring, placing and drawing alike.
constexpr double checkSize = 11;
constexpr double badgeSize = 12;
constexpr double guideMargin = 10;  // before the guide line, beyond the row's own margin
}  // namespace

// These functions run on the widget class, not on one row, so each handler has to find its row
// from the widget it is given.
RailRowFrameClass::RailRowFrameClass()
    : Glib::ExtraClassInit([](void* klass, void*) {
          // First, so that a screen reader's default action opens the row.
          gtk_widget_class_install_action(GTK_WIDGET_CLASS(klass), "row.activate", nullptr,
                                          [](GtkWidget* widget, const char*, GVariant*) {
                                              // The `false` asks for no extra reference, as the
                                              // pointer is used just for this call. The cast gives
                                              // null when the wrapper is not a row, hence the
                                              // check after it.
                                              auto* frame = dynamic_cast<RailRowFrame*>(
                                                  Glib::wrap_auto(G_OBJECT(widget), false));
                                              if (frame) frame->activate();
                                          });
          gtk_widget_class_install_action(GTK_WIDGET_CLASS(klass), "menu.popup", nullptr,
                                          [](GtkWidget* widget, const char*, GVariant*) {
                                              auto* frame = dynamic_cast<RailRowFrame*>(
                                                  Glib::wrap_auto(G_OBJECT(widget), false));
                                              if (frame) frame->popUpMenu();
                                          });
          // A row takes the focus itself: a box hands it to its children
          // (a row's are drawn pieces that take none), so Tab passed the rows by.
          auto* widgetClass = GTK_WIDGET_CLASS(klass);
          // Refuses when the row is in no window or is not focusable, which lets the caller look
          // elsewhere for a place to put the focus.
          widgetClass->grab_focus = [](GtkWidget* widget) -> gboolean {
              GtkRoot* root = gtk_widget_get_root(widget);
              if (!root || !gtk_widget_get_focusable(widget)) return FALSE;
              gtk_root_set_focus(root, widget);
              return TRUE;
          };
          // Returning false when the row already has the focus is what lets Tab move on to the
          // next row; otherwise the row would hold the focus for good. The direction plays no
          // part, since nothing inside the row is a stop.
          widgetClass->focus = [](GtkWidget* widget, GtkDirectionType) -> gboolean {
              return !gtk_widget_is_focus(widget) && gtk_widget_grab_focus(widget);
          };
      }) {}

// The type name given to `ObjectBase` makes GTK register a class of its own for this type, which
// the class set-up needs. `RailRowFrameClass` stands before `Gtk::Box` among the bases because its
// set-up must be known by the time the box's constructor creates the widget.
RailRowFrame::RailRowFrame(std::string key, const Palette& palette)
    : Glib::ObjectBase("OrlenRailRowFrame"), RailRowFrameClass(), Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), key_(std::move(key)),
      palette_(palette) {
    // A row is a button to assistive technology: set before anything asks for
    // the accessible object, whose role is fixed once it exists.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, FALSE, -1);
    set_focusable(true);
    set_focus_on_click(false);
    // The keyboard's focus on a row is drawn as the row's ring (the theme draws none here).
    signal_state_flags_changed().connect([this](Gtk::StateFlags before) {
        // The exclusive or leaves the flags that changed, and the mask keeps the two focus ones: a
        // pointer merely entering the row changes neither, so it causes no redraw here.
        const auto watched = Gtk::StateFlags::FOCUSED | Gtk::StateFlags::FOCUS_VISIBLE;
        if (((before ^ get_state_flags()) & watched) != Gtk::StateFlags::NORMAL) queue_draw();
    });
    // The handler connects ahead of the default one so that its result counts. A key is consumed
    // only if it is a pressing key and the row has an action; otherwise it travels on to other
    // handlers.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) { return pressesButton(key) && activate(); },
        false);
    add_controller(keys);
}

// After the action has run this row may be gone, so nothing below the call may touch a member.
bool RailRowFrame::activate() {
    if (!activate_) return false;
    auto run = activate_;  // the action may rebuild the rows, this one with them
    run();
    return true;
}

RailRowFrame::~RailRowFrame() {
    // A frame torn down with its window has lost its tick with it.
    if (tick_ && gobj() && GTK_IS_WIDGET(gobj())) remove_tick_callback(tick_);
}

// Keeps a plain pointer to the child, so the old one must leave the box before the pointer is
// replaced. The child expands because a horizontal box gives its spare width to expanding
// children; without that it would stay at its natural width.
void RailRowFrame::setChild(Gtk::Widget& child) {
    if (child_) remove(*child_);
    child_ = &child;
    child.set_hexpand(true);
    append(child);
}

// Drops what was derived from the old title: the text layout is built again on next use, and the
// width of -1 keeps painting from taking the unbounded shortcut until the new title is measured.
// The layout manager goes because GTK would ask it, instead of the overrides below, for sizes and
// places.
void RailRowFrame::setLook(RailRowLook look) {
    look_ = std::move(look);
    layout_.reset();
    textNatural_ = -1;
    // A drawn row lays itself out (and its trailing widget): no box layout.
    set_layout_manager({});
    // A badge answers with its own tooltip, so the query must be on even for a row without a tip.
    if (look_->badge) askTooltip();
    if (look_->check) describe();
    queue_resize();
}

// The widget becomes a real child of the box, so the box's own snapshot draws it, while a drawn
// row places it in `size_allocate_vfunc`.
void RailRowFrame::setTrailing(Gtk::Widget& widget) {
    trailingWidget_ = &widget;
    append(widget);
}

void RailRowFrame::setSignedIn(bool signedIn) {
    if (!look_) return;
    const double saturation = signedIn ? 1.0 : 0.6;
    // Both values are compared, as a fresh look has no check but full saturation: signing out such
    // a row leaves the check as it is and still has to fade the icon to 0.6.
    if (look_->check == signedIn && look_->saturation == saturation) return;
    look_->check = signedIn;
    look_->saturation = saturation;
    describe();
    // The checkmark moves the trailing widget; the row's size stays.
    if (trailingWidget_) queue_allocate();
    queue_draw();
}

void RailRowFrame::setTip(std::string text) {
    tip_ = std::move(text);
    askTooltip();
    describe();
}

void RailRowFrame::askTooltip() {
    if (!get_has_tooltip()) set_has_tooltip(true);
}

// Returning false shows no tooltip, which is the answer for a drawn row with an empty tip when the
// pointer is off its badge.
bool RailRowFrame::on_query_tooltip(int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
    // A row whose tooltip text is set the usual way (a header's) answers with it.
    if (!look_ && tip_.empty()) return Gtk::Box::on_query_tooltip(x, y, keyboard, tooltip);
    const std::string text = tooltipAt(x, y);
    if (text.empty()) return false;
    tooltip->set_text(text);
    return true;
}

bool RailRowFrame::popUpMenu() {
    if (!menu_) return false;
    auto open = menu_;  // opening may rebuild the rows, this one with them
    open();
    return true;
}

// Joins the tip and the sign-in state: a tip of "News" on a signed-in row reads "News; Signed in",
// and without a tip just "Signed in". With neither, the property is reset rather than set to an
// empty description.
void RailRowFrame::describe() {
    std::string text = tip_;
    if (look_ && look_->check) text += (text.empty() ? "" : "; ") + std::string("Signed in");
    if (text.empty())
        gtk_accessible_reset_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    else
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, text.c_str(), -1);
}

// Follows the choice made in painting: a channel icon is drawn `iconSize` across, a symbol inside
// a place `iconWidth` wide.
double RailRowFrame::iconSide() const {
    if (!look_) return 0;
    return look_->channel ? look_->iconSize : look_->iconWidth;
}

// Builds the title's layout on first use and keeps it until `setLook` drops it. A look must be
// set. The width is left to the callers, who change it on this one shared object.
Pango::Layout& RailRowFrame::layout() const {
    if (!layout_) {
        // The rows of one box share its text context (the same font, options and direction
        // as a row's own, which only repeats them), instead of making one each.
        auto* self = const_cast<RailRowFrame*>(this);
        // The context is picked once, when the layout is made; a row not yet in a box uses its
        // own.
        Gtk::Widget* owner = self->get_parent() ? self->get_parent() : self;
        layout_ = Pango::Layout::create(owner->get_pango_context());
        layout_->set_text(look_->title);
        Pango::AttrList attrs;
        auto family = Pango::Attribute::create_attr_family("Sans");
        attrs.insert(family);
        // Pango counts in 1/1024 units, so a 13.5 title is passed as 13824. An absolute size is
        // not scaled by the font resolution.
        auto size = Pango::Attribute::create_attr_size_absolute(static_cast<int>(look_->textSize * PANGO_SCALE));
        attrs.insert(size);
        auto weight = Pango::Attribute::create_attr_weight(look_->weight);
        attrs.insert(weight);
        layout_->set_attributes(attrs);
        // Ellipsizing takes effect once a width is set; at -1 the title stays whole, which is what
        // measuring relies on.
        layout_->set_ellipsize(Pango::EllipsizeMode::END);
        layout_->set_single_paragraph_mode(false);
    }
    return *layout_;
}

int RailRowFrame::textHeight() const {
    int w = 0, h = 0;
    layout().get_pixel_size(w, h);
    return h;
}

// A drawn title is cut with an ellipsis instead of wrapping, so the row's height does not depend
// on its width and GTK need not measure one for the other.
Gtk::SizeRequestMode RailRowFrame::get_request_mode_vfunc() const {
    return look_ ? Gtk::SizeRequestMode::CONSTANT_SIZE : Gtk::Box::get_request_mode_vfunc();
}

// The sums here must match the steps in `places`, or a row given its natural width would cut its
// title.
void RailRowFrame::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                 int& minimumBaseline, int& naturalBaseline) const {
    if (!look_) {
        Gtk::Box::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        return;
    }
    minimumBaseline = naturalBaseline = -1;
    const auto& l = *look_;
    int trailingMin = 0, trailingNat = 0, mb = -1, nb = -1;
    // A hidden trailing widget takes neither width nor spacing, here and in `places`.
    if (trailingWidget_ && trailingWidget_->get_visible()) trailingWidget_->measure(orientation, -1, trailingMin, trailingNat, mb, nb);
    if (orientation == Gtk::Orientation::VERTICAL) {
        // The tallest piece decides: an 18-point icon beside a 17-point title, with `padY` 4,
        // gives 18 + 8 = 26. Minimum and natural are equal, so the row asks for exactly that.
        double inner = std::max<double>(l.iconHeight, textHeight());
        if (l.badge) inner = std::max(inner, badgeSize);
        if (l.check) inner = std::max(inner, checkSize);
        if (l.guideHeight > 0) inner = std::max(inner, l.guideHeight);
        inner = std::max<double>(inner, trailingNat);
        minimum = natural = static_cast<int>(std::ceil(inner)) + 2 * l.padY;
        return;
    }
    // Across: the fixed pieces, and the title's own width as the natural one.
    double fixed = 2.0 * l.padX + l.iconWidth;
    // With the default look and a check, the fixed part is 20 + 18, then 8 + 11 for the check, 57
    // in all. The gap after the icon, added below, makes the minimum 65, at which the title has no
    // width left; the natural width adds the whole title.
    if (l.guideHeight > 0) fixed += guideMargin + 1 + l.spacing;
    if (l.badge) fixed += l.spacing + badgeSize;
    if (l.check) fixed += l.spacing + checkSize;
    if (trailingWidget_ && trailingWidget_->get_visible()) fixed += l.spacing;
    int tw = 0, th = 0;
    // Painting may have left a bounded width on the shared layout, which would report the
    // ellipsized title's width instead of the full one.
    layout().set_width(-1);
    layout().get_pixel_size(tw, th);
    textNatural_ = tw;
    const PangoLayoutLine* line = pango_layout_get_line_readonly(layout().gobj(), 0);
    // A right-to-left line sits against the right edge of its width, so drawing it unbounded would
    // move it. That is why just a single left-to-right line qualifies for the shortcut in
    // `snapshotLook`.
    textLeftToRight_ = layout().get_line_count() == 1 && line && line->resolved_dir == PANGO_DIRECTION_LTR;
    minimum = static_cast<int>(std::ceil(fixed + l.spacing)) + trailingMin;
    natural = static_cast<int>(std::ceil(fixed + l.spacing + tw)) + trailingNat;
}

// Works inwards from both ends: `x` moves past the guide and icon, `end` moves back past the
// check, the trailing widget and the badge, and the title gets what is between. At width 200 with
// the default look and a check, the text starts at 36, `end` is 171 and the title has 135. A look
// must be set.
RailRowFrame::Places RailRowFrame::places(int width, int height) const {
    const auto& l = *look_;
    Places p;
    const double inner = height - 2.0 * l.padY;
    // Rounds down to keep pieces on whole points: in a 30-point row with `padY` 4, an 11-point
    // check has 22 to sit in and lands at 4 + 5 = 9.
    auto centred = [&](double h) { return l.padY + std::floor((inner - h) / 2); };
    double x = l.padX;
    if (l.guideHeight > 0) {
        p.guideX = x + guideMargin;
        x = p.guideX + 1 + l.spacing;
    }
    p.iconX = x;
    p.iconY = centred(l.iconHeight);
    x += l.iconWidth + l.spacing;
    p.textX = x;
    double end = width - l.padX;
    if (l.check) {
        p.checkX = end - checkSize;
        p.checkY = centred(checkSize);
        end = p.checkX - l.spacing;
    }
    if (trailingWidget_ && trailingWidget_->get_visible()) {
        int tmin = 0, tnat = 0, mb = -1, nb = -1;
        trailingWidget_->measure(Gtk::Orientation::HORIZONTAL, -1, tmin, tnat, mb, nb);
        p.trailingX = end - tnat;
        end = p.trailingX - l.spacing;
    }
    if (l.badge) {
        p.badgeX = end - badgeSize;
        p.badgeY = centred(badgeSize);
        end = p.badgeX - l.spacing;
    }
    // A row narrower than its fixed pieces would give a negative width, which Pango takes as no
    // limit, and the title would run over the other pieces.
    p.textWidth = std::max(0.0, end - p.textX);
    p.textY = l.padY + std::floor((inner - textHeight()) / 2);
    return p;
}

void RailRowFrame::size_allocate_vfunc(int width, int height, int baseline) {
    if (!look_) {
        Gtk::Box::size_allocate_vfunc(width, height, baseline);
        return;
    }
    if (!trailingWidget_ || !trailingWidget_->get_visible()) return;
    const auto p = places(width, height);
    int wmin = 0, wnat = 0, hmin = 0, hnat = 0, mb = -1, nb = -1;
    trailingWidget_->measure(Gtk::Orientation::HORIZONTAL, -1, wmin, wnat, mb, nb);
    // The height is asked for at the natural width, the width the widget is then given.
    trailingWidget_->measure(Gtk::Orientation::VERTICAL, wnat, hmin, hnat, mb, nb);
    const int y = look_->padY + (height - 2 * look_->padY - hnat) / 2;
    trailingWidget_->size_allocate(Gtk::Allocation(static_cast<int>(p.trailingX), y, wnat, hnat), -1);
}

std::string RailRowFrame::tooltipAt(double x, double y) const {
    if (look_ && look_->badge) {
        const auto p = places(get_width(), get_height());
        // The far edges are excluded: a badge at 100 covers 100 up to, but not including, 112.
        if (x >= p.badgeX && x < p.badgeX + badgeSize && y >= p.badgeY && y < p.badgeY + badgeSize)
            return "Inside " + look_->badge->name;
    }
    return tip_;
}

// Each push and save must meet its pop or restore. The look's opacity covers the pieces drawn
// here, not the trailing widget, which the box draws after this returns.
void RailRowFrame::snapshotLook(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const auto& l = *look_;
    const auto p = places(get_width(), get_height());
    if (l.opacity < 1) gtk_snapshot_push_opacity(s, l.opacity);
    if (l.guideHeight > 0) {
        GdkRGBA c = l.iconColor.gdk(0.35);
        graphene_rect_t line = GRAPHENE_RECT_INIT(static_cast<float>(p.guideX), static_cast<float>(l.padY), 1,
                                                  static_cast<float>(l.guideHeight));
        gtk_snapshot_append_color(s, &c, &line);
    }
    gtk_snapshot_save(s);
    graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(p.iconX), static_cast<float>(p.iconY));
    gtk_snapshot_translate(s, &at);
    // A channel can be drawn only with the icon store at hand; lacking either, the symbol is
    // drawn.
    if (l.channel && l.icons) {
        paintChannelIcon(s, *l.icons, *l.channel, l.iconSize, l.iconRadius, l.saturation);
    } else {
        qx::QXSymbol::draw(*snapshot.get(), l.symbol, qx::QXRect{0, 0, l.iconWidth, l.iconHeight}, l.iconSize,
                           qx::QXColor{l.iconColor.r, l.iconColor.g, l.iconColor.b, 1});
    }
    gtk_snapshot_restore(s);

    auto& text = layout();
    // A left-to-right title that fits keeps its unbounded layout from the measure (the same
    // line at the same place); any other is ellipsized to its width.
    const bool fits = textLeftToRight_ && textNatural_ >= 0 && textNatural_ <= p.textWidth;
    // A title 120 wide in a place of 135 stays unbounded; in a place of 90 the width becomes 90 ×
    // 1024 = 92160 units and the end turns into an ellipsis.
    text.set_width(fits ? -1 : static_cast<int>(p.textWidth * PANGO_SCALE));
    gtk_snapshot_save(s);
    graphene_point_t textAt = GRAPHENE_POINT_INIT(static_cast<float>(p.textX), static_cast<float>(p.textY));
    gtk_snapshot_translate(s, &textAt);
    GdkRGBA ink = l.textColor.gdk(1);
    gtk_snapshot_append_layout(s, text.gobj(), &ink);
    gtk_snapshot_restore(s);

    if (l.badge && l.icons) {
        gtk_snapshot_save(s);
        graphene_point_t badgeAt = GRAPHENE_POINT_INIT(static_cast<float>(p.badgeX), static_cast<float>(p.badgeY));
        gtk_snapshot_translate(s, &badgeAt);
        gtk_snapshot_push_opacity(s, 0.8);
        ChannelIconView::paint(s, *l.icons, l.badge, badgeSize, 3, l.iconColor);
        gtk_snapshot_pop(s);
        gtk_snapshot_restore(s);
    }
    if (l.check) {
        qx::QXSymbol::draw(*snapshot.get(), "checkmark", qx::QXRect{p.checkX, p.checkY, checkSize, checkSize}, checkSize,
                           qx::QXColor{l.checkColor.r, l.checkColor.g, l.checkColor.b, 1});
    }
    if (l.opacity < 1) gtk_snapshot_pop(s);
}

void RailRowFrame::setHighlight(RailRules::Highlight target) {
    // Asking again for the current target must not restart a running ease.
    if (target == target_) return;
    target_ = target;
    // Starts from what is shown now, not from the old target, so a highlight that turns back
    // halfway does not jump.
    fromFill_ = fill_;
    fromRing_ = ring_;
    if (!get_mapped()) {
        // Nothing on screen to ease: the look is simply there when it maps.
        fill_ = target.fill ? 1 : 0;
        ring_ = target.ring ? 1 : 0;
        queue_draw();
        return;
    }
    // Zero means "not started": `step` sets the time on its next frame. A callback already running
    // is kept and simply eases towards the new target.
    easeStart_ = 0;
    if (!tick_) tick_ = add_tick_callback(sigc::mem_fun(*this, &RailRowFrame::step));
}

bool RailRowFrame::step(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (!easeStart_) {
        // The ease started one frame ago: the first frame after a move already shows its first
        // step, instead of the old look once more.
        gint64 interval = 0, presentation = 0;
        gdk_frame_clock_get_refresh_info(clock->gobj(), now, &interval, &presentation);
        // Frame times are in microseconds; with no known refresh interval, one frame at 60 Hz is
        // assumed.
        easeStart_ = now - (interval > 0 ? interval : 16667);
    }
    // The ease lasts 180000 µs. After 45000, `t` is 0.25 and `eased` is 1 - 0.75 × 0.75 = 0.4375,
    // so a fill starting from 0 shows at 0.4375. The clamp makes a late frame land exactly on the
    // target.
    const double t = std::clamp(static_cast<double>(now - easeStart_) / (easeSeconds * 1e6), 0.0, 1.0);
    const double eased = 1 - (1 - t) * (1 - t);  // ease-out
    fill_ = fromFill_ + ((target_.fill ? 1.0 : 0.0) - fromFill_) * eased;
    ring_ = fromRing_ + ((target_.ring ? 1.0 : 0.0) - fromRing_) * eased;
    queue_draw();
    if (t < 1) return true;
    // Returning false removes the callback, so its id must be cleared too: `easing`, the
    // destructor and the next `setHighlight` all read it.
    tick_ = 0;
    return false;
}

void RailRowFrame::setTint(bool on) {
    if (tint_ == on) return;
    tint_ = on;
    // The lit row stands for what the window shows: the selected one.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, on ? TRUE : FALSE, -1);
    queue_draw();
}

void RailRowFrame::setMark(Mark mark, double leading, double trailing) {
    if (mark_ == mark && leading_ == leading && trailing_ == trailing) return;
    mark_ = mark;
    leading_ = leading;
    trailing_ = trailing;
    queue_draw();
}

// Moves the drawing alone: the row's allocation, and with it where the pointer finds it, stays in
// place.
void RailRowFrame::setShift(double y) {
    if (shift_ == y) return;
    shift_ = y;
    queue_draw();
}

// Paints from back to front: glow, tint and fill, ring, the look, child widgets, then the drag
// mark on top.
void RailRowFrame::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    if (shift_ != 0) {
        gtk_snapshot_save(s);
        graphene_point_t by = GRAPHENE_POINT_INIT(0, static_cast<float>(shift_));
        gtk_snapshot_translate(s, &by);
    }
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    graphene_rect_t box = GRAPHENE_RECT_INIT(0, 0, w, h);
    GskRoundedRect shape;
    gsk_rounded_rect_init_from_rect(&shape, &box, static_cast<float>(radius));
    // Amounts this close to zero would not be visible, so their drawing is skipped.
    if (ring_ > 0.001) {
        GdkRGBA shadow{0, 0, 0, static_cast<float>(0.55 * ring_)};
        gtk_snapshot_append_outset_shadow(s, &shape, &shadow, 0, 0, 0, 5);
    }
    if (fill_ > 0.001 || tint_) {
        // The clip rounds the corners of the tint and the fill, which are plain rectangles; the
        // fill goes over the tint when both show.
        gtk_snapshot_push_rounded_clip(s, &shape);
        if (tint_) {
            GdkRGBA c = palette_.textPrimary.gdk(0.1);
            gtk_snapshot_append_color(s, &c, &box);
        }
        if (fill_ > 0.001) {
            GdkRGBA c = palette_.signedIn.gdk(fillOpacity * fill_);
            gtk_snapshot_append_color(s, &c, &box);
        }
        gtk_snapshot_pop(s);
    }
    // The remote's ring, or the keyboard's when Tab brought the focus here.
    const double ring = gtk_widget_has_visible_focus(GTK_WIDGET(gobj())) ? 1 : ring_;
    if (ring > 0.001) {
        const float widths[4] = {3, 3, 3, 3};
        GdkRGBA c = palette_.signedIn.gdk(ring);
        const GdkRGBA colors[4] = {c, c, c, c};
        gtk_snapshot_append_border(s, &shape, widths, colors);
    }
    if (look_) snapshotLook(snapshot);
    Gtk::Box::snapshot_vfunc(snapshot);
    if (mark_ == Mark::outline) {
        const float widths[4] = {2, 2, 2, 2};
        GdkRGBA c = palette_.signedIn.gdk(1);
        const GdkRGBA colors[4] = {c, c, c, c};
        gtk_snapshot_append_border(s, &shape, widths, colors);
    } else if (mark_ == Mark::line) {
        DropLine line{palette_, false};
        // The line starts one point above the row's top edge. In a row 200 wide with the default
        // insets of 8 it is 184 long, and insets wider than the row give a length of 0.
        line.paint(*snapshot.get(), qx::QXRect{leading_, -1, std::max(0.0, w - leading_ - trailing_), DropLine::thickness});
    }
    if (shift_ != 0) gtk_snapshot_restore(s);
}

}  // namespace orlen
