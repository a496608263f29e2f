#pragma once
#include <algorithm>
#include <optional>

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace orlen {

// One day cell of the table: its child 8 in at the top leading corner, its
// ground behind, a hairline along the leading edge and, when asked, along
// the bottom, and, when asked, a bar `barHeight` high along the top.
class CSTimelineCell : public Gtk::Widget {
public:
    static constexpr double padding = 8;
    struct Look {
        std::optional<GdkRGBA> ground;
        GdkRGBA line{};
        bool bottomLine = false;
        std::optional<GdkRGBA> bar;
        double barHeight = 2;
    };
    CSTimelineCell(Gtk::Widget& child, Look look) : child_(child), look_(look) {
        // Frames its child, which is what is read.
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
        child_.set_parent(*this);
        set_hexpand(true);
        // The toolkit wants the child gone when the cell is disposed, before
        // the C++ object goes (at finalization).
        signal_destroy().connect([this] { release(); });
    }
    ~CSTimelineCell() override { release(); }
    const Look& look() const { return look_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }
    void measure_vfunc(Gtk::Orientation o, int for_size, int& minimum, int& natural, int& mb,
                       int& nb) const override {
        const int pad = int(2 * padding);
        int mn = 0, nt = 0, b1 = -1, b2 = -1;
        child_.measure(o, for_size < 0 ? -1 : std::max(0, for_size - pad), mn, nt, b1, b2);
        minimum = mn + pad;
        natural = nt + pad;
        mb = nb = -1;
    }
    void size_allocate_vfunc(int width, int height, int) override {
        const int pad = int(padding);
        const int w = std::max(0, width - 2 * pad);
        int mn = 0, nt = 0, b1 = -1, b2 = -1;
        child_.measure(Gtk::Orientation::VERTICAL, w, mn, nt, b1, b2);
        child_.size_allocate(Gdk::Rectangle(pad, pad, w, std::min(nt, std::max(mn, height - 2 * pad))), -1);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        auto* s = snapshot->gobj();
        const float w = float(get_width()), h = float(get_height());
        auto fill = [&](const GdkRGBA& c, float x, float y, float rw, float rh) {
            const graphene_rect_t r = GRAPHENE_RECT_INIT(x, y, rw, rh);
            gtk_snapshot_append_color(s, &c, &r);
        };
        if (look_.ground) fill(*look_.ground, 0, 0, w, h);
        snapshot_child(child_, snapshot);
        fill(look_.line, 0, 0, 1, h);
        if (look_.bottomLine) fill(look_.line, 0, h - 1, w, 1);
        if (look_.bar) fill(*look_.bar, 0, 0, w, float(look_.barHeight));
    }

private:
    void release() {
        if (!parented_) return;
        parented_ = false;
        child_.unparent();
    }

    Gtk::Widget& child_;
    bool parented_ = true;
    Look look_;
};

}  // namespace orlen
