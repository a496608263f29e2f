/*
 * Fills a private font map with text faces on a worker thread, so that a window can take the map
 * with some or all of that work done. `start` reads the font settings from a probe label on the
 * calling thread and hands copies to the worker, which lays out the checklist's faces in order and
 * looks at `cancel_` before each. `take` and the destructor go through `stop`, which sets
 * `cancel_` and joins, so the map passes between the threads without a lock.
 */
#include "OrlenApp/Permissions/QXWizardFaceWarmup.hpp"

#include <gtkmm/label.h>
#include <pangomm/context.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <array>
#include <memory>
#include <string>

namespace qx {

namespace {

// Title, subtitle, row titles, the optional tag, benefits and "Skip for now",
// the Allow button, a waiting row's button, the footnote, a row's placeholder
// outline, the closing "Done".
constexpr std::array<QXWizardFace, 10> checklist{{{24, Pango::Weight::SEMIBOLD},
                                                  {13, Pango::Weight::NORMAL},
                                                  {14, Pango::Weight::SEMIBOLD},
                                                  {10, Pango::Weight::MEDIUM},
                                                  {12, Pango::Weight::NORMAL},
                                                  {12.5, Pango::Weight::SEMIBOLD},
                                                  {12.5, Pango::Weight::MEDIUM},
                                                  {11, Pango::Weight::NORMAL},
                                                  {11, Pango::Weight::SEMIBOLD},
                                                  {13.5, Pango::Weight::SEMIBOLD}}};

// The letters the screens' copy is set in: each glyph's extents are loaded
// with its face.
constexpr const char* sample =
    "Set up the Player. It needs two permissions: Allow Done Skip for now Optional "
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;'\"()-?!/";

// The layout itself is thrown away; what stays is the face and glyph data that the context's font
// map has cached.
void layCopy(PangoContext* context, const QXWizardFace& face) {
    std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(pango_layout_new(context), g_object_unref);
    // Works on a copy, so the context keeps its own description and a face changes the size and
    // weight but not the family.
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_copy(pango_context_get_font_description(context)), pango_font_description_free);
    // Pango counts in units of 1/1024, so a size of 12.5 becomes 12800.
    pango_font_description_set_absolute_size(font.get(), face.size * PANGO_SCALE);
    pango_font_description_set_weight(font.get(), static_cast<PangoWeight>(face.weight));
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_text(layout.get(), sample, -1);
    int width = 0, height = 0;
    // Asking for the size forces the layout to be computed, which is what loads the face; the
    // numbers are not used.
    pango_layout_get_pixel_size(layout.get(), &width, &height);
}

using FontOptions = std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)>;
using FontDescription = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;

}  // namespace

std::span<const QXWizardFace> QXWizardFaceWarmup::checklistFaces() { return checklist; }

QXWizardFaceWarmup::QXWizardFaceWarmup(Lay lay) : lay_(lay ? std::move(lay) : Lay(layCopy)) {}

// The worker uses `this`, and destroying a std::thread that is still joinable ends the program, so
// it is joined first.
QXWizardFaceWarmup::~QXWizardFaceWarmup() { stop(); }

void QXWizardFaceWarmup::start() {
    // Without a display `started_` stays false, so a later call can still start the worker.
    if (started_ || !gtk_is_initialized()) return;
    started_ = true;
    // What a label's context carries: the display's font options and
    // resolution, the style's family and size.
    Gtk::Label probe;
    auto like = probe.create_pango_context();
    const cairo_font_options_t* options = pango_cairo_context_get_font_options(like->gobj());
    // The options belong to `like`, which goes when `start` returns, while the worker may still be
    // running.
    FontOptions copied(options ? cairo_font_options_copy(options) : nullptr, cairo_font_options_destroy);
    const double resolution = pango_cairo_context_get_resolution(like->gobj());
    FontDescription family(pango_font_description_copy(pango_context_get_font_description(like->gobj())),
                           pango_font_description_free);
    map_ = Glib::wrap(pango_cairo_font_map_new());
    // The worker has the map to itself until `take` has joined it.
    PangoFontMap* map = map_->gobj();
    worker_ = std::thread([this, map, copied = std::move(copied), resolution, family = std::move(family)] {
        std::unique_ptr<PangoContext, decltype(&g_object_unref)> context(pango_font_map_create_context(map),
                                                                         g_object_unref);
        if (copied) pango_cairo_context_set_font_options(context.get(), copied.get());
        // A resolution that was not set reads as negative; the worker's context then keeps its
        // default.
        if (resolution > 0) pango_cairo_context_set_resolution(context.get(), resolution);
        if (family) pango_context_set_font_description(context.get(), family.get());
        for (const auto& face : checklist) {
            if (cancel_.load()) break;
            lay_(context.get(), face);
            ++laid_;
        }
    });
}

void QXWizardFaceWarmup::stop() {
    cancel_ = true;
    // Not joinable when the worker never started or was joined before, so repeated calls are fine.
    if (worker_.joinable()) worker_.join();
}

Glib::RefPtr<Pango::FontMap> QXWizardFaceWarmup::take() {
    stop();
    return map_;
}

}  // namespace qx
