#pragma once
// What the remote's surfaces share in drawing: the greys that differ by colour
// scheme, the theme's accent, the success and warning colours, text in the
// body, headline, callout and title styles, and one of the app's symbols as a
// widget. Main loop only.
#include <optional>
#include <string>

#include <gtkmm.h>

#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

struct RemoteLook {
    // A grey of white level `light` in the light scheme and `dark` in the dark one.
    static Gdk::RGBA grey(bool isDark, double light, double dark, double opacity = 1);
    // The theme's accent colour (its selection colour), read from `widget`'s
    // style; the toolkit's default blue when the theme names none.
    static Gdk::RGBA accent(Gtk::Widget& widget);
    static Gdk::RGBA success(bool isDark);
    static Gdk::RGBA warning(bool isDark);
    static Gdk::RGBA white();
    // The grey the remote's windows stand on, as a CSS colour.
    static std::string windowGround(bool isDark);

    enum class Font { body, headline, callout, calloutSemibold, bodySemibold, title2 };
    // A wrapping, leading-aligned label of plain text (never markup).
    static Gtk::Label* text(const std::string& words, Font font = Font::body);
    // Sets `label`'s text unless it shows the same already: a text set again is laid out again.
    static void setText(Gtk::Label& label, const std::string& words);
    // Gives `label` the font's attributes alone (any colour it had goes).
    static void style(Gtk::Label& label, Font font);
    static void color(Gtk::Label& label, const Gdk::RGBA& color);
    static void muted(Gtk::Label& label, bool isDark);
    // A row of a symbol and a wrapping text, both in `color` (none: the text's own).
    static Gtk::Box* symbolLabel(const std::string& symbol, const std::string& words, Font font,
                                 const Gdk::RGBA* color, double symbolSize = 15);
    static Gtk::Box* row(int spacing = 8);
    static Gtk::Box* column(int spacing);
};

// Text that wraps to the width it is given. Its width never depends on a
// height: the toolkit otherwise searches, layout by layout, for the narrowest
// width that fits a height each time a row beside a symbol is allocated, and
// a step of a few such rows took hundreds of milliseconds to lay out. The
// widths are kept until the text, a property or the font changes: each
// measure otherwise shaped the whole text twice more.
class RemoteText : public Gtk::Label {
public:
    explicit RemoteText(const std::string& words);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;

private:
    struct Widths {
        guint fontSerial = 0;
        int minimum = 0, natural = 0;
    };
    mutable std::optional<Widths> widths_;
};

// Holds one widget whose width it answers as that widget's width at any
// height. A column of wrapping text in a row is asked for its width at the
// row's height, and the toolkit's box answers by searching for that width,
// laying out every line in the column at each width it tries (about twenty
// for the remote's legend, on every layout). The held widget fills its
// holder: aligned inside it, it would be asked the same again.
class RemoteWidthFirst : public Gtk::Widget {
public:
    explicit RemoteWidthFirst(Gtk::Widget& child);
    ~RemoteWidthFirst() override;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void release();
    Gtk::Widget* child_;
    qx::QXChildRelease letGo_{*this, [this] { release(); }};  // last: goes before what it lets go
};

// One of the app's symbols, `size` square, in one colour: `color`, or with
// none the text colour its place in the window gives it, read when drawn.
class RemoteSymbol : public Gtk::Widget {
public:
    RemoteSymbol(std::string name, double size, std::optional<Gdk::RGBA> color);
    const std::string& name() const { return name_; }
    // Draws another symbol or colour from the next frame on; the same ones change nothing.
    void show(const std::string& name, std::optional<Gdk::RGBA> color);

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    std::string name_;
    double size_;
    std::optional<Gdk::RGBA> color_;
};

}  // namespace orlen
