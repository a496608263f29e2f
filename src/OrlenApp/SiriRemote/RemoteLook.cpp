/*
 * Builds the labels, symbols, boxes and colours from which the remote's views are put together.
 * Labels are RemoteText widgets, which remember their measured widths until a property or the font
 * changes; fonts and colours are both kept as Pango attributes, so the font has to be set before
 * the colour. RemoteWidthFirst wraps one child and has its height follow its width, and
 * RemoteSymbol draws a symbol that can take its colour from the surrounding style.
 */
#include "OrlenApp/SiriRemote/RemoteLook.hpp"

#include <algorithm>
#include <cmath>

#include "MediaShell/Palette.hpp"
#include "QXMenuKit/QXSymbol.hpp"
#include "Settings/SettingsMuted.hpp"

namespace orlen {

namespace {
Gdk::RGBA rgba(double r, double g, double b, double a = 1) {
    Gdk::RGBA c;
    c.set_rgba(r, g, b, a);
    return c;
}
Gdk::RGBA fromPalette(const RGB& c) { return rgba(c.r, c.g, c.b); }
}  // namespace

// Both levels run from 0 (black) to 1 (white): light 0.9 and dark 0.2 give 0.2 on a dark ground.
Gdk::RGBA RemoteLook::grey(bool isDark, double light, double dark, double opacity) {
    const double level = isDark ? dark : light;
    return rgba(level, level, level, opacity);
}

std::string RemoteLook::windowGround(bool isDark) { return isDark ? "rgb(33,33,33)" : "rgb(247,247,247)"; }

// Tries the newer theme colour name first, then the older one. A theme that defines neither gets
// the fixed blue below, so there is always a colour to draw with.
Gdk::RGBA RemoteLook::accent(Gtk::Widget& widget) {
    GdkRGBA found;
    auto* context = gtk_widget_get_style_context(widget.gobj());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    for (const char* name : {"accent_bg_color", "theme_selected_bg_color"})
        if (gtk_style_context_lookup_color(context, name, &found)) return Gdk::RGBA(&found, true);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return rgba(0x35 / 255.0, 0x84 / 255.0, 0xe4 / 255.0);
}

Gdk::RGBA RemoteLook::success(bool isDark) { return fromPalette(Palette::forScheme(isDark).successText); }
Gdk::RGBA RemoteLook::warning(bool isDark) { return fromPalette(Palette::forScheme(isDark).warningText); }
Gdk::RGBA RemoteLook::white() { return rgba(1, 1, 1); }

// The label is managed, so the container it is added to takes over its lifetime.
Gtk::Label* RemoteLook::text(const std::string& words, Font font) {
    auto* label = Gtk::make_managed<RemoteText>(words);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::FILL);
    label->set_hexpand(true);
    label->set_natural_wrap_mode(Gtk::NaturalWrapMode::NONE);
    label->set_max_width_chars(1);  // wrap at the width given, not at a width of its own choosing
    style(*label, font);
    return label;
}

// Setting even the same text could notify and make RemoteText drop its remembered widths, so a
// view that refreshes often skips it.
void RemoteLook::setText(Gtk::Label& label, const std::string& words) {
    if (label.get_text().raw() != words) label.set_text(words);
}

// Replaces the whole attribute list, including a foreground set by color(), so a label that
// changes its font needs its colour set again. Body sets an empty list, which returns the label to
// the plain font.
void RemoteLook::style(Gtk::Label& label, Font font) {
    Pango::AttrList attrs;
    auto add = [&](Pango::Attribute a) { attrs.insert(a); };
    switch (font) {
        case Font::body: break;
        case Font::headline:
        case Font::bodySemibold: add(Pango::Attribute::create_attr_weight(Pango::Weight::BOLD)); break;
        case Font::callout: add(Pango::Attribute::create_attr_scale(0.92)); break;
        case Font::calloutSemibold:
            add(Pango::Attribute::create_attr_scale(0.92));
            add(Pango::Attribute::create_attr_weight(Pango::Weight::SEMIBOLD));
            break;
        case Font::title2:
            add(Pango::Attribute::create_attr_scale(1.45));
            add(Pango::Attribute::create_attr_weight(Pango::Weight::SEMIBOLD));
            break;
    }
    label.set_attributes(attrs);
}

// Keeps the font attributes and swaps only the foreground. A label without attributes hands back a
// null list, which has to be replaced before anything is added.
void RemoteLook::color(Gtk::Label& label, const Gdk::RGBA& c) {
    auto attrs = label.get_attributes();
    if (!attrs.gobj()) attrs = Pango::AttrList();
    // Pango takes 16-bit channels: 0.5 becomes 32768 (32767.5 rounded) and 1.0 becomes 65535. The
    // alpha of `c` is not carried over.
    auto fg = Pango::Attribute::create_attr_foreground(guint16(std::lround(c.get_red() * 65535)),
                                                       guint16(std::lround(c.get_green() * 65535)),
                                                       guint16(std::lround(c.get_blue() * 65535)));
    attrs.change(fg);
    label.set_attributes(attrs);
}

void RemoteLook::muted(Gtk::Label& label, bool isDark) { settingsMuted(label, isDark); }

Gtk::Box* RemoteLook::symbolLabel(const std::string& symbol, const std::string& words, Font font,
                                  const Gdk::RGBA* c, double symbolSize) {
    auto* box = row(6);
    // Overrides the centring that row() sets: when the words wrap, the symbol should stay beside
    // the first line.
    box->set_valign(Gtk::Align::START);
    auto* label = text(words, font);
    // Without a colour the symbol takes the text's: read when drawn, since the
    // label is in no window yet and would give the toolkit's default.
    auto* mark = Gtk::make_managed<RemoteSymbol>(symbol, symbolSize, c ? std::optional<Gdk::RGBA>(*c) : std::nullopt);
    mark->set_valign(Gtk::Align::START);
    mark->set_margin_top(1);
    if (c) color(*label, *c);
    box->append(*mark);
    box->append(*label);
    return box;
}

Gtk::Box* RemoteLook::row(int spacing) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, spacing);
    box->set_valign(Gtk::Align::CENTER);
    return box;
}

Gtk::Box* RemoteLook::column(int spacing) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    box->set_halign(Gtk::Align::FILL);
    return box;
}

RemoteText::RemoteText(const std::string& words) : Glib::ObjectBase("OrlenRemoteText"), Gtk::Label(words) {
    // Any property (text, markup, attributes, wrapping) may change the widths.
    g_signal_connect(gobj(), "notify", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                         static_cast<RemoteText*>(self)->widths_.reset();
                     }),
                     this);
}

// Heights go to the label's own measuring, as they depend on the width given. Widths do not depend
// on `for_size`, so one remembered pair serves every horizontal request.
void RemoteText::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                               int& minimum_baseline, int& natural_baseline) const {
    if (orientation == Gtk::Orientation::VERTICAL) {
        Gtk::Label::measure_vfunc(orientation, for_size, minimum, natural, minimum_baseline, natural_baseline);
        return;
    }
    // The widget's font context counts its changes (a new font or scale).
    auto* context = gtk_widget_get_pango_context(GTK_WIDGET(const_cast<RemoteText*>(this)->gobj()));
    const guint serial = pango_context_get_serial(context);
    minimum_baseline = natural_baseline = -1;
    // Property changes clear the pair through the notify handler, but a font change in the context
    // does not pass there, so the serial must match as well.
    if (widths_ && widths_->fontSerial == serial) {
        minimum = widths_->minimum;
        natural = widths_->natural;
        return;
    }
    Gtk::Label::measure_vfunc(orientation, -1, minimum, natural, minimum_baseline, natural_baseline);
    // Natural: the text on one line, so a row gives it the room it has.
    auto layout = const_cast<RemoteText*>(this)->create_pango_layout(get_text());
    auto attributes = get_attributes();
    layout->set_attributes(attributes);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    // The layout has no width set, so it breaks only where the text itself has line breaks. GTK
    // requires the natural width to be no less than the minimum, hence the maximum of the two.
    natural = std::max(minimum, width);
    widths_ = Widths{serial, minimum, natural};
}

RemoteWidthFirst::RemoteWidthFirst(Gtk::Widget& child)
    : Glib::ObjectBase("OrlenRemoteWidthFirst"), child_(&child) {
    child.set_parent(*this);
}

// Does not unparent the child; release() has to run before this, since GTK expects a widget to
// have no children left when it is finalized.
RemoteWidthFirst::~RemoteWidthFirst() = default;

// Clearing the pointer makes a second call harmless and lets measuring and allocation go on with
// no child, as an empty widget of size 0.
void RemoteWidthFirst::release() {
    if (child_) child_->unparent();
    child_ = nullptr;
}

Gtk::SizeRequestMode RemoteWidthFirst::get_request_mode_vfunc() const {
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

// The width is asked for with -1, free of any height, and the height then for the width actually
// given. This is the order the request mode above promises.
void RemoteWidthFirst::measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                                     int& minimum_baseline, int& natural_baseline) const {
    minimum = natural = 0;
    minimum_baseline = natural_baseline = -1;
    if (child_)
        child_->measure(orientation, orientation == Gtk::Orientation::HORIZONTAL ? -1 : for_size, minimum, natural,
                        minimum_baseline, natural_baseline);
}

void RemoteWidthFirst::size_allocate_vfunc(int width, int height, int baseline) {
    if (child_) child_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

RemoteSymbol::RemoteSymbol(std::string name, double size, std::optional<Gdk::RGBA> color)
    : Glib::ObjectBase("OrlenRemoteSymbol"), name_(std::move(name)), size_(size), color_(color) {
    // The symbol is decoration beside a text, so screen readers pass over it. The -1 ends the
    // argument list.
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

// A redraw is enough, with no new layout, because the size depends on size_ alone and not on the
// symbol's name.
void RemoteSymbol::show(const std::string& name, std::optional<Gdk::RGBA> color) {
    if (name == name_ && color == color_) return;
    name_ = name;
    color_ = color;
    queue_draw();
}

// The same whole number of pixels serves both directions, rounded up so the symbol is not cut off:
// 13.5 asks for 14.
void RemoteSymbol::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                                 int& natural_baseline) const {
    minimum = natural = static_cast<int>(std::ceil(size_));
    minimum_baseline = natural_baseline = -1;
}

// Without a colour of its own the symbol reads the style at each drawing, so it follows a change
// of theme.
void RemoteSymbol::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    Gdk::RGBA c;
    if (color_) c = *color_;
    else {
        GdkRGBA own;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(gobj())), &own);
        G_GNUC_END_IGNORE_DEPRECATIONS
        c = Gdk::RGBA(&own, true);
    }
    qx::QXSymbol::draw(*snapshot, name_, qx::QXRect{0, 0, double(get_width()), double(get_height())}, size_,
                       qx::QXColor{c.get_red(), c.get_green(), c.get_blue(), c.get_alpha()});
}

}  // namespace orlen
