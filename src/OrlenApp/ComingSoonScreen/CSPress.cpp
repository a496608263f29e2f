#include "ComingSoonScreen/CSPress.hpp"

#include <algorithm>
#include <memory>

#include <glib.h>
#include <gtkmm/native.h>
#include <gtkmm/widget.h>

#include "Platform/Log.hpp"

namespace orlen {

void CSPress::run(ChannelState& state) {
    if (!enabled_ || started_) return;
    started_ = true;
    if (plan_)
        plan_->start(state);
    else
        Log::line("Coming Soon: the press plan is not part of this program");
}

void CSPress::record(const std::string& id, const Rect& rect, const std::string& token) {
    frames_[id] = Frame{rect, token};
}

void CSPress::forget(const std::string& id, const std::string& token) {
    auto it = frames_.find(id);
    if (it != frames_.end() && it->second.token == token) frames_.erase(it);
}

std::optional<CSPress::Frame> CSPress::frame(const std::string& id) const {
    auto it = frames_.find(id);
    if (it == frames_.end()) return std::nullopt;
    return it->second;
}

void CSPress::Enrolled::set(Gtk::Widget* widget) {
    // Held already: left as it is (taking the widget's weak pointer off and
    // on again costs its month's first frame more than its bookkeeping).
    if (widget && alive_ && widget_ == widget) return;
    if (alive_) g_object_remove_weak_pointer(G_OBJECT(alive_), &alive_);
    widget_ = widget;
    alive_ = widget ? widget->gobj() : nullptr;
    if (alive_) g_object_add_weak_pointer(G_OBJECT(alive_), &alive_);
}

Gtk::Widget* CSPress::control(const std::string& id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.widget();
}

void CSPress::enroll(const std::string& id, Gtk::Widget& widget) {
    // The entries of controls gone are swept whenever the table has doubled
    // since the last sweep (screens made again enroll new ones).
    if (controls_.size() >= sweepAt_) {
        std::erase_if(controls_, [](const auto& entry) { return !entry.second.widget(); });
        sweepAt_ = std::max<std::size_t>(512, 2 * controls_.size());
    }
    controls_[id].set(&widget);
}

std::optional<CSPress::Rect> CSFrameProbe::frameOf(Gtk::Widget& widget) {
    auto* root = widget.get_root();
    if (!root) return std::nullopt;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(root->gobj()), &bounds)) return std::nullopt;
    return CSPress::Rect{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
}

bool CSFrameProbe::centreShows(Gtk::Widget& widget, const CSPress::Rect& rect) {
    auto* root = widget.get_root();
    if (!root) return false;
    const double x = rect.x + rect.width / 2, y = rect.y + rect.height / 2;
    for (auto* p = widget.get_parent(); p && p != dynamic_cast<Gtk::Widget*>(root); p = p->get_parent()) {
        if (p->get_overflow() != Gtk::Overflow::HIDDEN) continue;
        auto clip = frameOf(*p);
        if (!clip || x < clip->x || y < clip->y || x >= clip->x + clip->width || y >= clip->y + clip->height)
            return false;
    }
    return true;
}

namespace {
struct Probe {
    std::string id;
    std::string token;
    CSPress* press;
    std::optional<CSPress::Rect> last;
    guint tick = 0;

    void record(Gtk::Widget& widget) {
        auto rect = CSFrameProbe::frameOf(widget);
        if (rect && !CSFrameProbe::centreShows(widget, *rect)) rect.reset();
        if (!rect) {
            // Scrolled or clipped out of sight: a click there lands elsewhere.
            if (last) press->forget(id, token);
            last.reset();
            return;
        }
        // Recorded again when another probe of the same id let the entry go.
        if (rect == last && press->frame(id)) return;
        last = rect;
        press->record(id, *rect, token);
    }
    // Records now, then on every frame the widget's clock draws.
    static void follow(const std::shared_ptr<Probe>& probe, Gtk::Widget& widget) {
        probe->record(widget);
        probe->tick = widget.add_tick_callback([probe, w = &widget](const Glib::RefPtr<Gdk::FrameClock>&) {
            probe->record(*w);
            return true;
        });
    }
};
}  // namespace

void CSFrameProbe::attach(Gtk::Widget& widget, const std::string& id, CSPress& press) {
    char* uuid = g_uuid_string_random();
    auto probe = std::make_shared<Probe>(Probe{id, uuid, &press, std::nullopt, 0});
    g_free(uuid);
    // Frames move with layout: each drawn frame compares the control's place
    // with the one recorded (the probe costs nothing while the switch is off,
    // as it is then never attached).
    auto* w = &widget;
    widget.signal_map().connect([probe, w] {
        probe->last.reset();
        Probe::follow(probe, *w);
    });
    widget.signal_unmap().connect([probe, w] {
        if (probe->tick) w->remove_tick_callback(probe->tick);
        probe->tick = 0;
        probe->last.reset();
        probe->press->forget(probe->id, probe->token);
    });
    if (widget.get_mapped()) Probe::follow(probe, widget);
}

void CSPress::record(const std::string& id, Gtk::Widget& control) {
    enroll(id, control);
    if (enabled_) CSFrameProbe::attach(control, id, *this);
}

namespace {
GQuark csNameQuark() {
    static const GQuark quark = g_quark_from_static_string("orlen-cs-name");
    return quark;
}
}  // namespace

void csName(Gtk::Widget& widget, const std::string& name) {
    g_object_set_qdata_full(G_OBJECT(widget.gobj()), csNameQuark(), g_strdup(name.c_str()), g_free);
}

std::string csNameOf(const Gtk::Widget& widget) {
    const auto* name = static_cast<const char*>(g_object_get_qdata(G_OBJECT(widget.gobj()), csNameQuark()));
    return name ? std::string(name) : std::string(widget.get_name());
}

void csID(Gtk::Widget& widget, const std::string& id, CSPress& press) {
    csName(widget, id);
    press.record(id, widget);
}

}  // namespace orlen
