/*
 * Builds and paints a dialog card: brand row, title, message and optional field in a scroller,
 * with a row of buttons pinned below. A live card reads its style, colours and metrics from the
 * environment of the window it sits in, so styling and first focus wait until it is mapped.
 * Clicks, Return, Escape and the field's activation all end in `answer`, which reports once and
 * then ignores further input. A second path, `still`, draws the same card without widgets from
 * values passed in; it repeats the live paddings and gaps as numbers, so a spacing change has to
 * be made in both places.
 */
#include "QXMenuKit/QXDialogCard.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/text.h>
#include <pangomm/layout.h>

#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXPlainButton.hpp"
#include "QXMenuKit/QXText.hpp"
#include "QXMenuKit/QXWeakRef.hpp"

namespace qx {

namespace {

// Left and right inset of the brand row, title, message and field, in the live card and the still
// one alike. Text therefore wraps at the card's width less 40.
constexpr double kPadX = 20;

QXResolved resolvedAt(const Gtk::Widget& w) { return QXEnvironment::of(w).resolved(); }

// Worked out afresh on each call instead of being cached, so a changed text scale or touch setting
// is picked up by the next measure or paint.
QXDialogMetrics metricsAt(const Gtk::Widget& w) {
    const QXEnvironment env = QXEnvironment::of(w);
    return QXDialogMetrics::make(env.appearance.textScale, env.touchMetrics);
}

// Converts byte by byte. The cast to unsigned char matters because `toupper` is undefined for the
// negative values a plain char can hold.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A fill of one colour over the whole room.
class BackdropView : public Gtk::Widget {
public:
    BackdropView() : Glib::ObjectBase("QXDialogBackdrop") {
        // Only dims what lies behind the card.
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
        // Expanding both ways lets the dim take up whatever room its container has to give.
        set_hexpand(true);
        set_vexpand(true);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& s) override {
        // A corner radius of 0 keeps the fill square, so the dim reaches into the corners.
        QXPaint::roundedFill(*s, {0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())}, 0,
                             QXDialogBackdrop::color());
    }
};

}  // namespace

// ----- metrics and looks

QXDialogMetrics QXDialogMetrics::make(double textScale, bool touch) {
    QXDialogMetrics m;
    // A scale of zero or less falls back to 1, so no font size can collapse to nothing.
    const double k = textScale > 0 ? textScale : 1;
    // Text scale and touch multiply: a scale of 1.5 with touch gives a title of 20 × 1.5 × 1.1 =
    // 33. The other fonts work alike, their touch factor written as a ratio of the two sizes, so a
    // touch body is 17 times the scale.
    m.title = 20 * k * (touch ? 1.1 : 1);
    m.body = 14.5 * k * (touch ? 17 / 14.5 : 1);
    // Follows the text scale but not touch: 5.8 at scale 1 in both modes.
    m.bodyLineSpacing = 0.4 * 14.5 * k;
    m.button = 15 * k * (touch ? 17.0 / 15 : 1);
    m.field = 15 * k * (touch ? 17.0 / 15 : 1);
    m.brand = 12 * k * (touch ? 13.0 / 12 : 1);
    // Not scaled with the text. Large text makes a button taller through `naturalHeight`, which
    // takes this value as a floor.
    m.buttonMinHeight = touch ? 50 : 40;
    return m;
}

QXColor QXDialogButtonStyle::label() const {
    switch (kind) {
        case Kind::plain: return r.t.ink;
        case Kind::primary: return r.t.onAccent;
        case Kind::danger: return r.t.onDanger;
    }
    // Reached only by a value outside the enumeration; it gives such a kind the plain label
    // colour.
    return r.t.ink;
}

QXColor QXDialogButtonStyle::fill(bool pressed) const {
    QXColor c = kind == Kind::plain ? r.t.panel : kind == Kind::primary ? r.t.accent : r.t.danger;
    // The pressed look takes 0.06 off each colour channel and stops at 0, so a channel of 0.04
    // becomes 0 instead of negative. Alpha stays as it is.
    if (pressed) {
        c.r = std::max(0.0, c.r - 0.06);
        c.g = std::max(0.0, c.g - 0.06);
        c.b = std::max(0.0, c.b - 0.06);
    }
    return c;
}

QXColor QXDialogButtonStyle::border() const {
    // The filled kinds carry no outline. The plain kind does, and with increased contrast it
    // changes from the theme's line colour to ink at 45 %.
    if (kind != Kind::plain) return QXColor::clear();
    return r.increasedContrast ? r.t.ink.opacity(0.45) : r.t.line;
}

double QXDialogButtonStyle::naturalWidth(const std::string& text) const {
    // Measured in the same font and with the same side padding as `paint` uses, then rounded up,
    // so a button given this width has room for its whole label.
    return std::ceil(QXText::measure(QXText::layout(text, QXFont::system(size, 600))).width + 2 * paddingX);
}

double QXDialogButtonStyle::naturalHeight() const {
    // Measures a fixed sample with a tall letter and a descender, not the label. Buttons with the
    // same size and padding therefore get the same height whatever their labels say.
    const double text = QXText::measure(QXText::layout("Ag", QXFont::system(size, 600))).height;
    return std::max(minHeight, std::ceil(text + 2 * paddingY));
}

void QXDialogButtonStyle::paint(Gtk::Snapshot& s, const QXRect& rect, const std::string& text, bool pressed) const {
    const double radius = r.t.radius;
    QXPaint::roundedFill(s, rect, radius, fill(pressed));
    QXPaint::insideStroke(s, rect, radius, borderWidth(), border());
    // The focus ring lies outside `rect`, so whoever lays out the button has to leave space round
    // it. Adding the same 3 to the radius keeps the ring's corners parallel to the button's.
    if (focused) QXPaint::ring(s, rect.outset(3), radius + 3, 2, r.t.accent);
    QXPaint::text(s, text, QXFont::system(size, 600), {rect.x + paddingX, rect.y, rect.width - 2 * paddingX, rect.height},
                  label(), QXTextAlign::center);
}

Gtk::Widget* QXDialogBackdrop::make() { return Gtk::make_managed<BackdropView>(); }

namespace {

// The title (semibold) or the message, wrapped at `width`.
Glib::RefPtr<Pango::Layout> wordsLayout(bool title, const std::string& text, const QXDialogMetrics& m, double width) {
    const QXFont font = title ? QXFont::system(m.title, 600) : QXFont::system(m.body, 400);
    // Raises a width of 0 to 1, because the natural-width query in `TextBlock` passes 0 and the
    // layout should still get a positive wrap width.
    auto l = QXText::layout(text, font, std::max(1.0, width), QXTextAlign::leading, true);
    // Pango counts in units of 1/1024, so the 5.8 at scale 1 becomes 5939. The spacing is added
    // between lines, hence a one-line message does not grow. The title keeps the font's own line
    // distance.
    if (!title) pango_layout_set_spacing(l->gobj(), static_cast<int>(m.bodyLineSpacing * PANGO_SCALE));
    return l;
}

// The brand, upper-cased and tracked.
Glib::RefPtr<Pango::Layout> brandLayout(const std::string& brand, const QXDialogMetrics& m) {
    auto l = QXText::layout(upper(brand), QXFont::system(m.brand, 600));
    PangoAttrList* attrs = pango_attr_list_new();
    // The list takes ownership of the attribute, and the attribute covers the whole text because
    // no start or end is set on it.
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(0.6 * PANGO_SCALE)));
    pango_layout_set_attributes(l->gobj(), attrs);
    // The layout holds its own reference to the list by now, so this drops just the one made here.
    pango_attr_list_unref(attrs);
    return l;
}

// The mark, fitted into a 20 × 20 box at (0, 0) rounded by 5.
void paintMark(Gtk::Snapshot& s, const Glib::RefPtr<Gdk::Texture>& mark, double y) {
    const double tw = mark->get_width(), th = mark->get_height();
    // Taking the smaller ratio keeps the proportions and fits both sides. A 40 × 20 texture gets
    // min(0.5, 1) = 0.5 and is drawn 20 × 10, 5 below the top of the box. Smaller textures are
    // enlarged the same way. The floor of 1 avoids dividing by zero.
    const double k = std::min(20 / std::max(1.0, tw), 20 / std::max(1.0, th));
    const QXRect box{(20 - tw * k) / 2, y + (20 - th * k) / 2, tw * k, th * k};
    // Clips to the full square, not to the fitted picture, so a mark that leaves bands at its
    // sides may show no rounding at all.
    QXPaint::pushClip(s, {0, y, 20, 20}, 5);
    graphene_rect_t g = GRAPHENE_RECT_INIT(static_cast<float>(box.x), static_cast<float>(box.y),
                                           static_cast<float>(box.width), static_cast<float>(box.height));
    gtk_snapshot_append_texture(s.gobj(), mark->gobj(), &g);
    QXPaint::popClip(s);
}

// The shift stays in force for everything drawn afterwards, so callers put it between a save and a
// restore of the snapshot.
void translate(Gtk::Snapshot& s, double x, double y) {
    graphene_point_t p = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(s.gobj(), &p);
}

}  // namespace

// ----- words

// The title or the message: wrapping text at the card's width less its
// padding.
class QXDialogCard::TextBlock : public Gtk::Widget {
public:
    enum class Role { title, message };
    TextBlock(Role role, std::string text) : Glib::ObjectBase("QXDialogText"), role_(role), text_(std::move(text)) {
        // The title is the card's heading.
        g_object_set(gobj(), "accessible-role",
                     role_ == Role::title ? GTK_ACCESSIBLE_ROLE_HEADING : GTK_ACCESSIBLE_ROLE_LABEL, nullptr);
        set_margin_top(10);
        set_margin_start(kPadX);
        set_margin_end(kPadX);
        // Lets pointer events pass through the words to what lies beneath them.
        set_can_target(false);
        // The words are painted by hand rather than held in a label widget, so assistive tools
        // learn the text from this property alone.
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text_.c_str(), -1);
    }

    // `measure_vfunc` and `snapshot_vfunc` both build their text here, so the height asked for and
    // the lines painted agree as long as the width is the same.
    Glib::RefPtr<Pango::Layout> layout(double width) const {
        return wordsLayout(role_ == Role::title, text_, metricsAt(*this), width);
    }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }
    void measure_vfunc(Gtk::Orientation o, int forSize, int& min, int& nat, int& mb, int& nb) const override {
        mb = nb = -1;
        if (o == Gtk::Orientation::HORIZONTAL) {
            // A minimum of 0 keeps a long unbreakable word from forcing the card wider than it is
            // meant to be.
            min = 0;
            nat = static_cast<int>(std::ceil(QXText::measure(layout(0)).width));
            return;
        }
        // GTK passes -1 when no width is set; the height is then worked out for the widest text
        // column a card can have. The margins are already taken off a width that GTK does pass.
        const double w = forSize > 0 ? forSize : QXDialogCard::maxWidth - 2 * kPadX;
        min = nat = static_cast<int>(std::ceil(QXText::measure(layout(w)).height));
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& s) override {
        const QXResolved r = resolvedAt(*this);
        QXPaint::text(*s, layout(get_width()), {0, 0}, role_ == Role::title ? r.t.ink : r.t.muted);
    }

private:
    Role role_;
    std::string text_;
};

// The mark and the brand, upper-cased and tracked.
class QXDialogCard::BrandRow : public Gtk::Widget {
public:
    // Its top padding (16) is its own, so a style without brand or mark
    // leaves no room at all.
    static constexpr double top = 16;
    BrandRow() : Glib::ObjectBase("QXDialogBrand") {
        // Read as one text, the brand's; the style it comes from is known
        // once the card is in its window.
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LABEL, nullptr);
        set_margin_start(kPadX);
        set_margin_end(kPadX);
        set_can_target(false);
        // Runs on every map, so a card shown again under another style is announced correctly. A
        // row without brand text is hidden from assistive tools, even when it shows a mark, and
        // the hidden state is reset once there is text again.
        signal_map().connect([this] {
            const auto brand = QXEnvironment::of(*this).style.brand;
            if (brand && !brand->empty()) {
                gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, brand->c_str(), -1);
                gtk_accessible_reset_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN);
            } else {
                gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
            }
        });
    }

protected:
    Glib::RefPtr<Pango::Layout> layout() const {
        return brandLayout(QXEnvironment::of(*this).style.brand.value_or(""), metricsAt(*this));
    }
    void measure_vfunc(Gtk::Orientation o, int, int& min, int& nat, int& mb, int& nb) const override {
        mb = nb = -1;
        const QXEnvironment env = QXEnvironment::of(*this);
        // A brand that is set but empty still counts as present here, unlike in the map handler,
        // which looks for actual text.
        const bool mark = static_cast<bool>(env.style.mark), brand = env.style.brand.has_value();
        const QXTextSize t = brand ? QXText::measure(layout()) : QXTextSize{};
        if (o == Gtk::Orientation::HORIZONTAL) {
            min = 0;
            // The gap of 8 counts only when both parts are there: a mark with a brand 60.2 wide
            // needs 20 + 8 + 60.2, rounded up to 89.
            nat = static_cast<int>(std::ceil((mark ? 20 : 0) + (mark && brand ? 8 : 0) + t.width));
        } else {
            // The taller of mark and text sets the height, plus the top padding. With neither, the
            // height is 0 and the row vanishes although it stays in the box.
            min = nat = mark || brand ? static_cast<int>(std::ceil(top + std::max(mark ? 20.0 : 0.0, t.height))) : 0;
        }
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& s) override {
        const QXEnvironment env = QXEnvironment::of(*this);
        const QXResolved r = env.resolved();
        // Height left below the top padding. The translation that follows puts y = 0 at its top,
        // so mark and text are each centred within it.
        const double h = get_height() - top;
        gtk_snapshot_save(s->gobj());
        graphene_point_t down = GRAPHENE_POINT_INIT(0.0f, static_cast<float>(top));
        gtk_snapshot_translate(s->gobj(), &down);
        double x = 0;
        if (env.style.mark) {
            paintMark(*s, env.style.mark, (h - 20) / 2);
            // The mark's width of 20 plus the gap of 8. Without a mark the brand starts at the
            // left edge.
            x = 28;
        }
        if (env.style.brand) {
            auto l = layout();
            const QXTextSize t = QXText::measure(l);
            QXPaint::text(*s, l, {x, (h - t.height) / 2}, r.t.muted);
        }
        gtk_snapshot_restore(s->gobj());
    }
};

namespace {

// What a still field shows: its text, or a dot for each character of a masked one.
std::string stillFieldText(const QXDialogContent::Field& field) {
    if (!field.masked) return field.initial;
    std::string dots;
    // Counts characters, not bytes, so a two-byte letter followed by a digit gives two dots and
    // not three.
    for (glong i = 0; i < g_utf8_strlen(field.initial.c_str(), -1); ++i) dots += "\u2022";
    return dots;
}

}  // namespace

// The one-line field: a borderless text entry on the theme's `bg`, ringed in
// the accent while it has the focus. A still render shows its text plainly.
class QXDialogCard::FieldBox : public Gtk::Widget {
public:
    FieldBox(const QXDialogContent::Field& field) : Glib::ObjectBase("QXDialogField"), field_(field) {
        set_margin_top(14);
        set_margin_start(kPadX);
        set_margin_end(kPadX);
        // The entry is a member object, not a managed child, so the box has to unparent it itself
        // before it goes; `release` does that.
        entry_.set_parent(*this);
        entry_.set_text(field.initial);
        entry_.set_placeholder_text(field.placeholder);
        entry_.set_visibility(!field.masked);
        entry_.set_editable(!field.readOnly);
        entry_.add_css_class("qx-dialog-field");
        // The ring and border are drawn by the box, not by the entry, so the box must be redrawn
        // whenever the entry gains or loses the focus.
        auto focus = Gtk::EventControllerFocus::create();
        focus->signal_enter().connect([this] { queue_draw(); });
        focus->signal_leave().connect([this] { queue_draw(); });
        entry_.add_controller(focus);
        signal_destroy().connect([this] { release(); });
    }
    ~FieldBox() override { release(); }

    Gtk::Text& entry() { return entry_; }
    // A still render counts as focused, so the picture shows the accent ring without any real
    // keyboard focus.
    bool highlighted() const { return QXEnvironment::of(*this).staticRender || entry_.has_focus(); }

    void restyle(const QXResolved& r, const QXDialogMetrics& m) {
        auto css = [](QXColor c) {
            char b[96];
            // Turns channels from 0–1 into the 0–255 that CSS expects, rounding to the nearest:
            // 0.5 becomes 128. Alpha stays a fraction.
            std::snprintf(b, sizeof b, "rgba(%d,%d,%d,%.3f)", static_cast<int>(std::lround(c.r * 255)),
                          static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)), c.a);
            return std::string(b);
        };
        // Font size and colours are written into the sheet as plain values, so it goes stale when
        // the appearance changes. The card calls `restyle` on each map and on each appearance
        // change to renew it.
        const std::string sheet = "text.qx-dialog-field { background: none; border: none; box-shadow: none; outline: none;"
                                  " padding: 0; margin: 0; min-height: 0; font-family: Sans; font-size: " +
                                  std::to_string(m.field) + "px; color: " + css(r.t.ink) + "; caret-color: " +
                                  css(r.t.ink) + "; }\n"
                                  "text.qx-dialog-field > placeholder { color: " + css(r.t.muted) + "; opacity: 1; }\n"
                                  "text.qx-dialog-field selection { background-color: " + css(r.t.accentSoft) +
                                  "; color: " + css(r.t.ink) + "; }\n";
        // Nothing changed, so neither a reload of the sheet nor a new layout pass is needed.
        if (sheet == sheet_) return;
        sheet_ = sheet;
        // One provider serves the field for its whole life; later calls just load a new sheet into
        // it. The style context takes its own reference, and the one kept here is given up in
        // `release`.
        if (!provider_) {
            provider_ = gtk_css_provider_new();
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(entry_.gobj())),
                                           GTK_STYLE_PROVIDER(provider_), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        gtk_css_provider_load_from_data(provider_, sheet.c_str(), -1);
        // The font size may be different now, and with it the height the field needs.
        queue_resize();
    }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }
    void measure_vfunc(Gtk::Orientation o, int, int& min, int& nat, int& mb, int& nb) const override {
        mb = nb = -1;
        const QXDialogMetrics m = metricsAt(*this);
        const double line = QXText::measure(QXText::layout("Ag", QXFont::system(m.field))).height;
        if (o == Gtk::Orientation::HORIZONTAL) {
            min = 60;
            nat = 200;
        } else {
            // One line of text plus 9 above and 9 below, taken from a fixed sample so the height
            // does not depend on what is typed.
            min = nat = static_cast<int>(std::ceil(line + 18));
        }
    }
    void size_allocate_vfunc(int width, int height, int) override {
        int cmin = 0, cnat = 0, b1 = 0, b2 = 0;
        entry_.measure(Gtk::Orientation::VERTICAL, -1, cmin, cnat, b1, b2);
        // Leaves 11 free at each side, the same inset the still face uses for its text, and never
        // goes below 0 in a very narrow box.
        const int inner = std::max(0, width - 22);
        // Centres the entry vertically: with a height of 36 and a natural height of 20 it starts
        // at 8. If the box is too low, the entry starts at 0 and is cut to the box's height.
        const int y = std::max(0, (height - cnat) / 2);
        entry_.size_allocate(Gtk::Allocation(11, y, inner, std::min(cnat, height)), -1);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& s) override {
        const QXEnvironment env = QXEnvironment::of(*this);
        const QXResolved r = env.resolved();
        const QXRect rect{0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())};
        const double radius = r.t.radius;
        const bool lit = highlighted();
        // Drawn before the background, so the fill covers whatever part of the ring falls inside
        // the box.
        if (lit) QXPaint::ring(*s, rect, radius, 6, r.t.accentSoft);
        QXPaint::roundedFill(*s, rect, radius, r.t.bg);
        QXPaint::insideStroke(*s, rect, radius, r.increasedContrast ? 1.5 : 1.0,
                              lit ? r.t.accent : r.increasedContrast ? r.t.ink.opacity(0.45) : r.t.line);
        // The still face paints the initial text or the placeholder itself and returns before the
        // entry is drawn; otherwise the two would lie on top of each other.
        if (env.staticRender) {
            const QXDialogMetrics m = metricsAt(*this);
            const bool empty = field_.initial.empty();
            QXPaint::text(*s, empty ? field_.placeholder : stillFieldText(field_), QXFont::system(m.field),
                          {11, 0, std::max(0.0, rect.width - 22), rect.height}, empty ? r.t.muted : r.t.ink);
            return;
        }
        snapshot_child(entry_, s);
    }

private:
    // Called from both the destroy signal and the destructor, whichever comes first. The flag
    // makes the second call do nothing, so the entry is not unparented twice and the provider not
    // released twice.
    void release() {
        if (released_) return;
        released_ = true;
        entry_.unparent();
        if (provider_) g_object_unref(provider_);
        provider_ = nullptr;
    }

    QXDialogContent::Field field_;
    Gtk::Text entry_;
    GtkCssProvider* provider_ = nullptr;
    std::string sheet_;
    bool released_ = false;
};

// One card button: a plain button whose whole look is the dialog style.
class QXDialogCard::CardButton : public Gtk::Button {
public:
    // The button keeps GTK's click, focus and keyboard behaviour and leaves its looks to the
    // `Face` child. The face is hidden from assistive tools, so the label is set on the button
    // itself.
    CardButton(std::string label, Kind kind) : Glib::ObjectBase("QXDialogButton"), label_(std::move(label)), kind_(kind) {
        QXPlainButton::apply(*this);
        add_css_class("qx-dialog-button");
        face_ = Gtk::make_managed<Face>(*this);
        set_child(*face_);
        set_focus_on_click(true);
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label_.c_str(), -1);
        // Pressing, focusing and disabling change the button's state flags, while the picture
        // belongs to the child, so the child has to be told to redraw.
        signal_state_flags_changed().connect([this](Gtk::StateFlags) { face_->queue_draw(); });
    }
    Kind kind() const { return kind_; }
    const std::string& label() const { return label_; }

    // Put together anew for each measure and paint, so focus, theme and text size are current and
    // nothing has to be kept in step.
    QXDialogButtonStyle look() const {
        const QXDialogMetrics m = metricsAt(*this);
        return {resolvedAt(*this), kind_, has_focus(), m.button, m.buttonMinHeight};
    }

private:
    class Face : public Gtk::Widget {
    public:
        explicit Face(CardButton& owner) : Glib::ObjectBase("QXDialogButtonFace"), owner_(owner) {
            set_can_target(false);
            gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        }

    protected:
        void measure_vfunc(Gtk::Orientation o, int, int& min, int& nat, int& mb, int& nb) const override {
            mb = nb = -1;
            const QXDialogButtonStyle look = owner_.look();
            // Minimum and natural size are equal, so a tight row cannot squeeze a label.
            min = nat = static_cast<int>(o == Gtk::Orientation::HORIZONTAL ? look.naturalWidth(owner_.label_)
                                                                          : look.naturalHeight());
        }
        void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& s) override {
            const bool pressed = (owner_.get_state_flags() & Gtk::StateFlags::ACTIVE) == Gtk::StateFlags::ACTIVE;
            owner_.look().paint(*s, {0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())},
                                owner_.label_, pressed);
        }

    private:
        CardButton& owner_;
    };

    std::string label_;
    Kind kind_;
    Face* face_ = nullptr;
};

// ----- card

QXDialogCard::QXDialogCard(QXDialogContent content, OnResult onResult)
    : Glib::ObjectBase("QXDialogCard"), content_(std::move(content)), keys_(content_.keys()), onResult_(std::move(onResult)) {
    // Must come before the focus handlers can store into it, and is matched by the clear in the
    // destructor.
    g_weak_ref_init(&lastFocus_, nullptr);
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_ALERT_DIALOG, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, content_.title.c_str(), -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_MODAL, TRUE, -1);
    // The shadows are painted outside the card's own bounds, so clipping to them would cut the
    // shadows off.
    set_overflow(Gtk::Overflow::VISIBLE);

    words_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    // Appended without looking at the style, which is not known before the card is in a window;
    // without brand or mark the row measures 0.
    brand_ = Gtk::make_managed<BrandRow>();
    words_->append(*brand_);
    words_->append(*Gtk::make_managed<TextBlock>(TextBlock::Role::title, content_.title));
    // An empty message gets no block at all, which also saves its top margin of 10.
    if (!content_.message.empty()) words_->append(*Gtk::make_managed<TextBlock>(TextBlock::Role::message, content_.message));
    if (content_.field) {
        field_ = Gtk::make_managed<FieldBox>(*content_.field);
        words_->append(*field_);
        // Follows the same rule as Return in `press`. That handler catches the Return keys before
        // the entry does, so this one serves an activation that reaches the entry some other way.
        g_signal_connect(field_->entry().gobj(), "activate", G_CALLBACK(+[](GtkText*, gpointer self) {
                             auto* card = static_cast<QXDialogCard*>(self);
                             card->answer(card->keys_.fieldReturn == QXDialogKeys::Button::confirm
                                              ? QXDialogResult::confirmed(card->text())
                                              : QXDialogResult::canceled());
                         }),
                         this);
    }
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    // No sideways scrolling, because the text wraps at the given width. A vertical bar appears
    // when the words are taller than the room above the buttons.
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_->set_overlay_scrolling(false);
    scroller_->set_has_frame(false);
    scroller_->set_propagate_natural_height(true);
    scroller_->set_child(*words_);
    // The scroller and the button row are parented by hand, so the card must also unparent them by
    // hand before it is finalised.
    scroller_->set_parent(*this);

    row_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row_->set_margin(20);
    auto* space = Gtk::make_managed<Gtk::Box>();
    // The empty box takes up the spare width and so pushes the buttons to the right edge.
    space->set_hexpand(true);
    row_->append(*space);
    // The alternate button shares this kind, so in a destructive dialog both of them look
    // dangerous.
    const Kind confirmKind = content_.destructive ? Kind::danger : Kind::primary;
    if (keys_.hasCancel) {
        cancel_ = Gtk::make_managed<CardButton>(content_.cancelLabel(), Kind::plain);
        cancel_->signal_clicked().connect([this] { click(Slot::cancel); });
        row_->append(*cancel_);
    }
    if (content_.alternate) {
        alternate_ = Gtk::make_managed<CardButton>(*content_.alternate, confirmKind);
        alternate_->signal_clicked().connect([this] { click(Slot::alternate); });
        row_->append(*alternate_);
    }
    confirm_ = Gtk::make_managed<CardButton>(content_.confirm, confirmKind);
    confirm_->signal_clicked().connect([this] { click(Slot::confirm); });
    row_->append(*confirm_);
    row_->set_parent(*this);

    // Return and Escape, before the focused control sees them.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The `false` connects the handler ahead of the default one, so its return value decides
    // whether the key travels on to the focused control.
    keys->signal_key_pressed().connect([this](guint keyval, guint, Gdk::ModifierType) { return press(keyval); }, false);
    add_controller(keys);

    // What has the keyboard inside the card, to give it back after a click on
    // the dim.
    for (Gtk::Widget* w : {static_cast<Gtk::Widget*>(cancel_), static_cast<Gtk::Widget*>(alternate_),
                           static_cast<Gtk::Widget*>(confirm_), field_ ? static_cast<Gtk::Widget*>(&field_->entry()) : nullptr}) {
        if (!w) continue;
        auto focus = Gtk::EventControllerFocus::create();
        // The reference is weak, so remembering a control does not keep it alive; once it is gone
        // `refocus` falls back to the first choice.
        focus->signal_enter().connect([this, w] { g_weak_ref_set(&lastFocus_, G_OBJECT(w->gobj())); });
        w->add_controller(focus);
    }

    // Style and appearance come from the window, so this waits for the map. The old watch is
    // dropped before a new one is made, as the card may have been mapped elsewhere before. First
    // focus is given once only, so a later map does not reselect the field's text.
    signal_map().connect([this] {
        restyle();
        appearanceWatch_.disconnect();
        appearanceWatch_ = QXEnvironment::appearanceOf(*this).changed.connect([this] {
            restyle();
            queue_draw();
        });
        if (!focusedOnce_) {
            focusedOnce_ = true;
            focusFirst();
        }
    });
    signal_unmap().connect([this] { appearanceWatch_.disconnect(); });
    // GTK wants children unparented before their parent is finalised. Setting the pointers to null
    // keeps the destructor from doing it again and tells the measuring, allocating and painting
    // code that there is nothing left.
    signal_destroy().connect([this] {
        if (scroller_) scroller_->unparent();
        if (row_) row_->unparent();
        scroller_ = nullptr;
        row_ = nullptr;
    });
    QXEnvironment::redrawOnChange(*this);
}

QXDialogCard::~QXDialogCard() {
    appearanceWatch_.disconnect();
    if (scroller_) scroller_->unparent();
    if (row_) row_->unparent();
    g_weak_ref_clear(&lastFocus_);
}

std::string QXDialogCard::text() const { return field_ ? std::string(field_->entry().get_text()) : std::string(); }

// Tells "no field" from "field left empty": the first gives no value, the second an empty string.
// `text` returns an empty string for both.
std::optional<std::string> QXDialogCard::sentText() const {
    if (!content_.field) return std::nullopt;
    return text();
}

QXResolved QXDialogCard::resolved() const { return resolvedAt(*this); }

void QXDialogCard::restyle() {
    // The brand row's size depends on the text scale, so it needs a new layout and not just a
    // redraw.
    if (brand_) brand_->queue_resize();
    if (field_) field_->restyle(resolved(), metricsAt(*this));
}

QXDialogCard::CardButton* QXDialogCard::button(Slot slot) const {
    switch (slot) {
        case Slot::cancel: return cancel_;
        case Slot::alternate: return alternate_;
        case Slot::confirm: return confirm_;
        case Slot::field: return nullptr;
    }
    return nullptr;
}

Gtk::Widget* QXDialogCard::control(Slot slot) const {
    // Returns the inner entry, not the box round it, because the entry is what holds the keyboard
    // focus.
    if (slot == Slot::field) return field_ ? &field_->entry() : nullptr;
    return button(slot);
}

std::optional<QXDialogCard::Slot> QXDialogCard::focusedSlot() const {
    for (Slot s : {Slot::cancel, Slot::alternate, Slot::confirm, Slot::field})
        if (Gtk::Widget* w = control(s); w && w->has_focus()) return s;
    return std::nullopt;
}

QXDialogCard::Kind QXDialogCard::kind(Slot slot) const {
    if (auto* b = button(slot)) return b->kind();
    return Kind::plain;
}

bool QXDialogCard::wordsScroll() const {
    if (!scroller_ || !words_) return false;
    int min = 0, nat = 0, b1 = 0, b2 = 0;
    // Asks the words for the height they want at the current width and compares it with what the
    // scroller was given: 200 wanted in 160 means they scroll.
    words_->measure(Gtk::Orientation::VERTICAL, get_width(), min, nat, b1, b2);
    return nat > scroller_->get_height();
}

QXRect QXDialogCard::buttonRowFrame() const {
    if (!row_) return {};
    graphene_rect_t b;
    // Fails when the row's position cannot be expressed in the card's coordinates; the result is
    // then an empty rectangle.
    if (!gtk_widget_compute_bounds(GTK_WIDGET(row_->gobj()), const_cast<GtkWidget*>(GTK_WIDGET(gobj())), &b)) return {};
    return {b.origin.x, b.origin.y, b.size.width, b.size.height};
}

void QXDialogCard::focusFirst() {
    Gtk::Widget* target = nullptr;
    switch (keys_.focus) {
        case QXDialogKeys::Focus::field: target = control(Slot::field); break;
        case QXDialogKeys::Focus::cancel: target = cancel_; break;
        case QXDialogKeys::Focus::confirm: target = confirm_; break;
    }
    // The chosen control can be missing, in which case the focus is left alone. Selecting the
    // field's whole text lets the first keystroke replace it.
    if (target) {
        target->grab_focus();
        if (target == control(Slot::field)) field_->entry().select_region(0, -1);
    }
}

void QXDialogCard::refocus() {
    // A control that is no longer mapped cannot usefully take the keyboard, so the initial choice
    // is used instead.
    if (auto* w = weakGet<GtkWidget>(lastFocus_); w && gtk_widget_get_mapped(w)) {
        gtk_widget_grab_focus(w);
        return;
    }
    focusFirst();
}

bool QXDialogCard::press(unsigned keyval) {
    switch (keyval) {
        case GDK_KEY_Escape:
            // Answers directly instead of going through a button, so Escape works on a card
            // without a cancel button too.
            answer(keys_.escape);
            return true;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter: {
            // Return inside the field follows the field's rule.
            if (field_ && field_->entry().has_focus()) {
                answer(keys_.fieldReturn == QXDialogKeys::Button::confirm ? QXDialogResult::confirmed(text())
                                                                            : QXDialogResult::canceled());
                return true;
            }
            // Return follows the card's rule and not the focused button: with the focus on the
            // alternate button it still triggers cancel or confirm. Going through `click` means an
            // insensitive button is respected.
            click(keys_.returnKey == QXDialogKeys::Button::cancel ? Slot::cancel : Slot::confirm);
            return true;
        }
        default: return false;
    }
}

void QXDialogCard::click(Slot slot) {
    CardButton* b = button(slot);
    // Skips slots without a button, and buttons that `answer` has already disabled.
    if (!b || !b->is_sensitive()) return;
    switch (slot) {
        case Slot::cancel: answer(QXDialogResult::canceled()); break;
        case Slot::alternate: answer(QXDialogResult::alternate(sentText())); break;
        case Slot::confirm: answer(QXDialogResult::confirmed(sentText())); break;
        case Slot::field: break;
    }
}

void QXDialogCard::answer(const QXDialogResult& result) {
    // The first answer wins. A second key press or click that arrives before the card is taken
    // down is dropped here.
    if (fired_) return;
    fired_ = true;
    for (CardButton* b : {cancel_, alternate_, confirm_})
        if (b) b->set_sensitive(false);
    // The callback may take the card down; nothing of it is used afterwards,
    // the result included (it may be one of the card's own).
    auto callback = onResult_;
    const QXDialogResult chosen = result;
    if (callback) callback(chosen);
}

Gtk::SizeRequestMode QXDialogCard::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void QXDialogCard::measure_vfunc(Gtk::Orientation o, int forSize, int& min, int& nat, int& mb, int& nb) const {
    mb = nb = -1;
    // The children are gone once the destroy handler has run, so the card asks for no room.
    if (!scroller_ || !row_) {
        min = nat = 0;
        return;
    }
    int rmin = 0, rnat = 0, b1 = 0, b2 = 0;
    if (o == Gtk::Orientation::HORIZONTAL) {
        row_->measure(o, -1, rmin, rnat, b1, b2);
        // At least 200, or as much as the buttons need, but never above the maximum: a row needing
        // 120 gives 200, one needing 260 gives 260. The natural width is the maximum, whatever the
        // content.
        min = std::min(static_cast<int>(maxWidth), std::max(rmin, 200));
        nat = static_cast<int>(maxWidth);
        return;
    }
    const int width = forSize > 0 ? std::min(forSize, static_cast<int>(maxWidth)) : static_cast<int>(maxWidth);
    row_->measure(o, width, rmin, rnat, b1, b2);
    int wmin = 0, wnat = 0;
    // Measures the words themselves rather than the scroller, to learn their full height at this
    // width.
    words_->measure(o, width, wmin, wnat, b1, b2);
    nat = wnat + rnat;
    // The buttons keep their full height, while the words may shrink to 48 and scroll. With a row
    // of 80 and words of 200 the natural height is 280 and the minimum 128.
    min = rnat + std::min(wnat, 48);
}

void QXDialogCard::size_allocate_vfunc(int width, int height, int) {
    if (!scroller_ || !row_) return;
    const int w = std::min(width, static_cast<int>(maxWidth));
    int rmin = 0, rnat = 0, wmin = 0, wnat = 0, b1 = 0, b2 = 0;
    row_->measure(Gtk::Orientation::VERTICAL, w, rmin, rnat, b1, b2);
    words_->measure(Gtk::Orientation::VERTICAL, w, wmin, wnat, b1, b2);
    // The button row is served first and the words get the rest. At a height of 240, with a row of
    // 80 and words of 200, the words get 160 and scroll. At 300 they get 200 and the row follows
    // directly below, leaving 20 unused at the bottom.
    const int rowH = std::min(rnat, height);
    const int wordsH = std::max(0, std::min(wnat, height - rowH));
    scroller_->size_allocate(Gtk::Allocation(0, 0, w, wordsH), -1);
    row_->size_allocate(Gtk::Allocation(0, wordsH, w, rowH), -1);
}

void QXDialogCard::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& s) {
    const QXResolved r = resolved();
    // Uses the same width limit as the allocation, so the panel and its children line up when the
    // card is given more room.
    const QXRect rect{0, 0, std::min(static_cast<double>(get_width()), maxWidth), static_cast<double>(get_height())};
    QXPaint::outsetShadow(*s, rect, radius, QXColor{0, 0, 0, 0.1}, 0, 1, 2);
    QXPaint::outsetShadow(*s, rect, radius, QXColor{0, 0, 0, 0.22}, 0, 12, 18);
    QXPaint::roundedFill(*s, rect, radius, r.t.panel);
    // The clip starts after the shadows, which lie outside it, and holds scrolled words within the
    // rounded corners. The border comes last so that the content cannot cover it.
    QXPaint::pushClip(*s, rect, radius);
    if (scroller_) snapshot_child(*scroller_, s);
    if (row_) snapshot_child(*row_, s);
    QXPaint::insideStroke(*s, rect, radius, r.increasedContrast ? 1.5 : 1.0,
                          r.increasedContrast ? r.t.ink.opacity(0.45) : r.t.line);
    QXPaint::popClip(*s);
}

// ----- still card

double QXDialogCard::still(Gtk::Snapshot* s, const QXDialogContent& content, const QXMenuStyle& style,
                           const QXResolved& r, const QXDialogMetrics& m, double width) {
    // The same pieces and spacing as the live card: the words (brand row,
    // title, message, field) over the button row; the field drawn as its
    // still face, no button focused.
    const double w = std::min(width, maxWidth);
    const double inner = std::max(1.0, w - 2 * kPadX);
    double y = 0;
    const bool mark = static_cast<bool>(style.mark), brand = style.brand.has_value();
    if (mark || brand) {
        const QXTextSize t = brand ? QXText::measure(brandLayout(*style.brand, m)) : QXTextSize{};
        // The same sum as in `BrandRow::measure_vfunc`, so the still row is as tall as the live
        // one.
        const double h = std::ceil(BrandRow::top + std::max(mark ? 20.0 : 0.0, t.height));
        if (s) {
            const double rowH = h - BrandRow::top;
            gtk_snapshot_save(s->gobj());
            translate(*s, kPadX, y + BrandRow::top);
            double x = 0;
            if (mark) {
                paintMark(*s, style.mark, (rowH - 20) / 2);
                x = 28;
            }
            if (brand) QXPaint::text(*s, brandLayout(*style.brand, m), {x, (rowH - t.height) / 2}, r.t.muted);
            gtk_snapshot_restore(s->gobj());
        }
        y += h;
    }
    auto words = [&](bool title, const std::string& text) {
        auto l = wordsLayout(title, text, m, inner);
        // The gap of 10 is the top margin of a live `TextBlock`. It is added before painting, so
        // `y` is the top of the text.
        y += 10;
        if (s) QXPaint::text(*s, l, {kPadX, y}, title ? r.t.ink : r.t.muted);
        y += std::ceil(QXText::measure(l).height);
    };
    words(true, content.title);
    if (!content.message.empty()) words(false, content.message);
    if (content.field) {
        // The top margin of the live field; the box height below likewise repeats the live field's
        // line plus 18.
        y += 14;
        const double line = QXText::measure(QXText::layout("Ag", QXFont::system(m.field))).height;
        const QXRect box{kPadX, y, inner, std::ceil(line + 18)};
        if (s) {
            const double radius = r.t.radius;
            // Drawn without any condition, since a still field always shows the focused look.
            QXPaint::ring(*s, box, radius, 6, r.t.accentSoft);
            QXPaint::roundedFill(*s, box, radius, r.t.bg);
            QXPaint::insideStroke(*s, box, radius, r.increasedContrast ? 1.5 : 1.0, r.t.accent);
            const bool empty = content.field->initial.empty();
            QXPaint::text(*s, empty ? content.field->placeholder : stillFieldText(*content.field), QXFont::system(m.field),
                          {box.x + 11, box.y, std::max(0.0, box.width - 22), box.height}, empty ? r.t.muted : r.t.ink);
        }
        y += box.height;
    }
    // The button row: right-aligned, 8 apart, 20 of margin round it.
    const Kind confirmKind = content.destructive ? Kind::danger : Kind::primary;
    std::vector<std::pair<std::string, Kind>> buttons;
    const QXDialogKeys keys = content.keys();
    if (keys.hasCancel) buttons.emplace_back(content.cancelLabel(), Kind::plain);
    if (content.alternate) buttons.emplace_back(*content.alternate, confirmKind);
    buttons.emplace_back(content.confirm, confirmKind);
    double bh = 0;
    std::vector<double> widths;
    for (auto& [label, kind] : buttons) {
        const QXDialogButtonStyle look{r, kind, false, m.button, m.buttonMinHeight};
        widths.push_back(look.naturalWidth(label));
        // One height for the whole row, taken from the tallest button.
        bh = std::max(bh, look.naturalHeight());
    }
    if (s) {
        // Starts from the right margin and takes off the widths and gaps to find the left edge of
        // the first button. With w = 500 and widths 80 and 100, x is 480 − 180 − 8 = 292; the
        // second button starts at 380 and ends at 480. The confirm button is always in the list,
        // so the count less one cannot wrap round.
        double x = w - 20;
        for (double bw : widths) x -= bw;
        x -= 8 * static_cast<double>(widths.size() - 1);
        for (size_t i = 0; i < buttons.size(); ++i) {
            const QXDialogButtonStyle look{r, buttons[i].second, false, m.button, m.buttonMinHeight};
            look.paint(*s, {x, y + 20, widths[i], bh}, buttons[i].first, false);
            x += widths[i] + 8;
        }
    }
    // The row's margins of 20 above and below are part of the height. Nothing caps the result: a
    // still card grows with its words instead of scrolling.
    return y + 20 + bh + 20;
}

double QXDialogCard::stillHeight(const QXDialogContent& content, const QXMenuStyle& style, const QXResolved& r,
                                 const QXDialogMetrics& m, double width) {
    return still(nullptr, content, style, r, m, width);
}

void QXDialogCard::paintStill(Gtk::Snapshot& s, const QXDialogContent& content, const QXMenuStyle& style,
                              const QXResolved& r, const QXDialogMetrics& m, double width) {
    // The first pass finds the height, because shadows and panel must be painted before the
    // content they lie under. The second pass, with the snapshot, draws that content.
    const double h = still(nullptr, content, style, r, m, width);
    const QXRect rect{0, 0, std::min(width, maxWidth), h};
    QXPaint::outsetShadow(s, rect, radius, QXColor{0, 0, 0, 0.1}, 0, 1, 2);
    QXPaint::outsetShadow(s, rect, radius, QXColor{0, 0, 0, 0.22}, 0, 12, 18);
    QXPaint::roundedFill(s, rect, radius, r.t.panel);
    QXPaint::pushClip(s, rect, radius);
    still(&s, content, style, r, m, width);
    // Painted after the content and inside the clip, in the same order as the live card.
    QXPaint::insideStroke(s, rect, radius, r.increasedContrast ? 1.5 : 1.0,
                          r.increasedContrast ? r.t.ink.opacity(0.45) : r.t.line);
    QXPaint::popClip(s);
}

}  // namespace qx
