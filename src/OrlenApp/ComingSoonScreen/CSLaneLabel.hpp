/*
 * Draws a short caption turned to read upward, with optional hairlines across the label's top and
 * bottom edges. The constructor fixes the caption in upper case; measuring and drawing both lay it
 * out through the same helper, so the height asked for matches the text drawn. Without a title the
 * text stays empty, and both paths skip the layout and leave just the hairlines.
 */
#pragma once
#include <optional>
#include <string>

#include <glibmm/ustring.h>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>
#include <pangomm/layout.h>

#include "MediaShell/RGB.hpp"

namespace orlen {

// A lane's title turned a quarter anticlockwise so that it reads upward, 26
// wide and as tall as its row; a hairline along its bottom or its top.
class CSLaneLabel : public Gtk::Widget {
public:
    static constexpr double width = 26;
    CSLaneLabel(const std::optional<std::string>& title, const RGB& color, GdkRGBA line, bool bottom, bool top)
        : color_(color), line_(line), bottom_(bottom), top_(top) {
        // The widget name carries the title in lower case: "Films" gives "comingsoon-lane-films",
        // and no title gives plain "comingsoon-lane".
        set_name(title ? "comingsoon-lane-" + std::string(Glib::ustring(*title).lowercase()) : std::string("comingsoon-lane"));
        // Without a caption it draws only a hairline.
        if (!title) g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
        if (!title) return;
        text_ = Glib::ustring(*title).uppercase();
        // Assistive tools get the title as written, not the upper-case text that is drawn.
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title->c_str(), -1);
    }
    const std::string& text() const { return text_; }
    bool bottomLine() const { return bottom_; }
    bool topLine() const { return top_; }

protected:
    // Built afresh at each call. The const_cast is there because create_pango_layout is not const
    // while measure_vfunc is.
    Glib::RefPtr<Pango::Layout> layout() const {
        auto l = const_cast<CSLaneLabel*>(this)->create_pango_layout(text_);
        Pango::AttrList attrs;
        auto size = Pango::Attribute::create_attr_size(int(10 * PANGO_SCALE));
        attrs.insert(size);
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::SEMIBOLD);
        attrs.insert(weight);
        auto spacing = Pango::Attribute::create_attr_letter_spacing(int(1.2 * PANGO_SCALE));
        attrs.insert(spacing);
        l->set_attributes(attrs);
        return l;
    }
    void measure_vfunc(Gtk::Orientation o, int, int& minimum, int& natural, int& mb, int& nb) const override {
        mb = nb = -1;
        if (o == Gtk::Orientation::HORIZONTAL) {
            minimum = natural = int(width);
            return;
        }
        // An untitled label asks for no height of its own, so its row alone decides how tall it
        // gets.
        int w = 0, h = 0;
        if (!text_.empty()) layout()->get_pixel_size(w, h);
        minimum = natural = w;  // turned: the text's width is the label's height
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        auto* s = snapshot->gobj();
        const float w = float(get_width()), h = float(get_height());
        if (!text_.empty()) {
            auto l = layout();
            int tw = 0, th = 0;
            l->get_pixel_size(tw, th);
            gtk_snapshot_save(s);
            // The last transform applies to the text first: it is centred on the origin, turned,
            // then moved to the label's middle. For a 60 × 12 text in a 26 × 200 label, the start
            // of the line lands at (13, 130) and its end at (13, 70), hence upward.
            graphene_point_t centre = GRAPHENE_POINT_INIT(w / 2, h / 2);
            gtk_snapshot_translate(s, &centre);
            gtk_snapshot_rotate(s, -90);
            graphene_point_t origin = GRAPHENE_POINT_INIT(-float(tw) / 2, -float(th) / 2);
            gtk_snapshot_translate(s, &origin);
            const GdkRGBA c = color_.gdk(1);
            gtk_snapshot_append_layout(s, l->gobj(), &c);
            gtk_snapshot_restore(s);
        }
        // Drawn after the restore, so in the label's own unturned coordinates; the bottom line
        // starts at h - 1 to stay inside the label.
        const graphene_rect_t bottom = GRAPHENE_RECT_INIT(0, h - 1, w, 1), top = GRAPHENE_RECT_INIT(0, 0, w, 1);
        if (bottom_) gtk_snapshot_append_color(s, &line_, &bottom);
        if (top_) gtk_snapshot_append_color(s, &line_, &top);
    }

private:
    std::string text_;
    RGB color_;
    GdkRGBA line_;
    bool bottom_, top_;
};

}  // namespace orlen
