/*
 * Draws the chosen logo mark, as a texture or as vector art, centred in a square. `read` is the
 * one place where preferences become drawing state: the constructor calls it once, and both
 * observers call it again through the main queue. `snapshot_vfunc` then draws from the cached
 * members without reading preferences or files.
 */
#include "Home/OrlenMark.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "OrlenMarkKit/OrlenMarkKitSettings.hpp"
#include "Platform/MainQueue.hpp"
#include "Home/HomeSettings.hpp"

namespace orlen {

OrlenMark::OrlenMark(double size, qx::QXColor ground, Defaults& defaults, MarkFiles files)
    : Glib::ObjectBase("OrlenMark"), size_(size), ground_(ground), defaults_(defaults), files_(std::move(files)) {
    set_focusable(false);
    set_can_target(false);
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Orlen Player", -1);
    read();
    // Observers run on the writing thread; the redraw goes to the main loop.
    auto changed = [this, life = std::weak_ptr<bool>(life_)](const std::string&, const auto&) {
        // The flag is tested when the posted call runs, not when it is queued: a mark destroyed in
        // between leaves it false or expired, and `read` never touches the dead object.
        MainQueue::post([this, life] {
            if (auto alive = life.lock(); alive && *alive) read();
        });
    };
    markWatch_ = HomeSettings::mark.observe(defaults_, changed);
    playWatch_ = OrlenMarkKitSettings::playColor.observe(defaults_, changed);
}

OrlenMark::~OrlenMark() { *life_ = false; }

OrlenMarkArt OrlenMark::artFor(OrlenMarkChoice choice, const std::string& play, qx::QXColor ground) {
    OrlenMarkArt art;
    art.variant = OrlenMarkArt::Variant::icon;
    art.color = {242 / 255.0, 242 / 255.0, 242 / 255.0, 1};
    art.ground = ground;
    art.palette = std::string(choice.palette());
    art.playColor = OrlenPlayColor::fromRaw(play);
    return art;
}

void OrlenMark::read() {
    choice_ = OrlenMarkChoice::stored(defaults_);
    // An empty picture is what sends `snapshot_vfunc` to the vector art, so the art is prepared on
    // every read, even when a picture covers it.
    picture_ = choice_.rasterIcon(files_);
    art_ = artFor(choice_, OrlenMarkKitSettings::playColor.read(defaults_), ground_);
    queue_draw();
}

void OrlenMark::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                              int& natural_baseline) const {
    // Rounded up so the mark is not squeezed: a size of 20.5 asks for 21, and the drawing keeps
    // 20.5 with a margin of 0.25 on each side.
    minimum = natural = static_cast<int>(std::ceil(size_));
    minimum_baseline = natural_baseline = -1;
}

void OrlenMark::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double w = get_width(), h = get_height();
    const double side = std::min({size_, w, h});
    const double x = (w - side) / 2, y = (h - side) / 2;
    if (picture_) {
        // Fitted whole into the square, keeping its aspect ratio.
        const double pw = picture_->get_width(), ph = picture_->get_height();
        // The smaller ratio fits both sides: a 200 × 100 picture in a side of 50 gets min(0.25,
        // 0.5), is drawn 50 × 25 and starts 12.5 below the square's top.
        const double scale = std::min(side / pw, side / ph);
        const double dw = pw * scale, dh = ph * scale;
        graphene_rect_t r = GRAPHENE_RECT_INIT(float(x + (side - dw) / 2), float(y + (side - dh) / 2), float(dw),
                                               float(dh));
        gtk_snapshot_append_texture(snapshot->gobj(), picture_->gobj(), &r);
        return;
    }
    art_.snapshot(*snapshot, {x, y, side, side}, get_scale_factor());
}

}  // namespace orlen
