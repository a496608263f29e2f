/*
 * Draws the position bar and turns the pointer's x into a fraction of its width, which goes to the
 * controller for previews and seeks. What is shown comes back from the shared model: position,
 * duration, chapters, hover fraction and preview image. Hovering and pressing call the controller
 * first and then refresh(), which fills the bubble from the model and queues a new layout and
 * drawing. The bubble is a child widget laid out above the bar, outside the bar's own height.
 */
#include "OrlenApp/QuickPlayer/QuickScrubber.hpp"

#include <algorithm>
#include <cmath>

#include <gtkmm/snapshot.h>
#include <pangomm/layout.h>

#include "OrlenApp/QuickPlayer/QuickOverlayPieces.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerActions.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerOverlay.hpp"
#include "QXMenuKit/QXChildRelease.hpp"
#include "QXMenuKit/QXPaint.hpp"

namespace orlen {

namespace {

// The absolute size makes the text 12 pixels high whatever the font resolution. The "tnum" feature
// gives the digits equal widths, so a time does not jitter as it changes.
Glib::RefPtr<Pango::Layout> timeLayout(Gtk::Widget& widget, const std::string& text) {
    auto layout = widget.create_pango_layout(text);
    Pango::FontDescription font;
    font.set_absolute_size(12 * PANGO_SCALE);
    font.set_weight(Pango::Weight::SEMIBOLD);
    layout->set_font_description(font);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum"));
    pango_layout_set_attributes(layout->gobj(), attrs);
    // The layout keeps its own reference to the list, and the list owns the attribute, so only
    // this reference is given up.
    pango_attr_list_unref(attrs);
    return layout;
}

}  // namespace

// ----- QuickPreviewBubble

QuickPreviewBubble::QuickPreviewBubble() : Glib::ObjectBase("OrlenQuickPreviewBubble") {
    // The preview picture; the position beside it is read by the scrubber.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    // Pointer input passes through the bubble to what lies beneath it.
    set_can_target(false);
}

void QuickPreviewBubble::show(Glib::RefPtr<Gdk::Texture> image, double time) {
    // Compared before image_ is replaced. The measured size depends only on whether there is a
    // picture, so a different picture or time needs just a redraw.
    const bool resized = bool(image) != bool(image_);
    image_ = std::move(image);
    time_ = time;
    if (resized) queue_resize();
    queue_draw();
}

// Asks for one of two fixed sizes, whatever the picture's shape or the text's length; the card is
// then fitted and centred inside that box.
void QuickPreviewBubble::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                       int& minimumBaseline, int& naturalBaseline) const {
    const bool across = orientation == Gtk::Orientation::HORIZONTAL;
    minimum = natural = static_cast<int>(image_ ? (across ? imageWidth : imageHeight) : (across ? plainWidth : plainHeight));
    minimumBaseline = naturalBaseline = -1;
}

void QuickPreviewBubble::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    auto layout = timeLayout(*this, QuickPlayerOverlay::clock(time_));
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    const double boxW = get_width(), boxH = get_height();
    double cardW = 0, cardH = 0, imageW = 0, imageH = 0;
    if (image_) {
        // The picture fits 176 × 99 with its shape kept.
        const double iw = std::max(1, image_->get_width()), ih = std::max(1, image_->get_height());
        // The smaller ratio wins, so neither side overflows: 400 × 400 gives 0.2475 and a 99 × 99
        // picture. Small pictures are enlarged: 88 × 40 gives 2 and becomes 176 × 80.
        const double fit = std::min(176 / iw, 99 / ih);
        imageW = iw * fit;
        imageH = ih * fit;
        cardW = std::max(imageW, double(tw)) + 12;
        // From the top: 6 of margin, the picture, a gap of 5, the text and 6 of margin. The
        // offsets used for drawing below must add up to the same.
        cardH = imageH + 5 + th + 12;
    } else {
        cardW = tw + 16 + 4;
        cardH = th + 8 + 4;
    }
    const qx::QXRect card{(boxW - cardW) / 2, (boxH - cardH) / 2, cardW, cardH};
    qx::QXPaint::roundedFill(*snapshot, card, 11, QuickOverlayStyle::material);
    qx::QXPaint::roundedFill(*snapshot, card, 11, QuickOverlayStyle::ground);
    if (image_) {
        const qx::QXRect frame{card.midX() - imageW / 2, card.y + 6, imageW, imageH};
        qx::QXPaint::pushClip(*snapshot, frame, 8);
        // Black under the texture, so transparent pixels do not show the card.
        qx::QXPaint::roundedFill(*snapshot, frame, 0, {0, 0, 0, 1});
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(float(frame.x), float(frame.y), float(frame.width), float(frame.height));
        gtk_snapshot_append_texture(snapshot->gobj(), image_->gobj(), &bounds);
        qx::QXPaint::popClip(*snapshot);
        qx::QXPaint::text(*snapshot, layout, {card.midX() - tw / 2.0, frame.maxY() + 5}, QuickOverlayStyle::ink);
    } else {
        qx::QXPaint::text(*snapshot, layout, {card.midX() - tw / 2.0, card.midY() - th / 2.0}, QuickOverlayStyle::ink);
    }
}

// ----- QuickScrubber

QuickScrubber::QuickScrubber(std::shared_ptr<QuickPlayerModel> model, qx::QXColor playColor)
    : Glib::ObjectBase("OrlenQuickScrubber"), model_(std::move(model)), playColor_(playColor) {
    set_hexpand(true);
    setAccessibleLabel(*this, "Position");
    bubble_ = Gtk::make_managed<QuickPreviewBubble>();
    // Parented by hand, so this widget must place the bubble in size_allocate_vfunc and paint it
    // in snapshot_vfunc. It stays hidden until refresh() finds something to show.
    bubble_->set_parent(*this);
    bubble_->set_child_visible(false);

    motion_ = Gtk::EventControllerMotion::create();
    motion_->signal_enter().connect([this](double x, double) { hover(x); });
    motion_->signal_motion().connect([this](double x, double) { hover(x); });
    motion_->signal_leave().connect([this] { left(); });
    add_controller(motion_);

    drag_ = Gtk::GestureDrag::create();
    drag_->set_button(GDK_BUTTON_PRIMARY);
    // The press itself seeks, so a plain click works without any movement. Updates and the end
    // report offsets from the start: a press at x 40 dragged by 15 gives 55.
    drag_->signal_drag_begin().connect([this](double x, double) { press(x); });
    drag_->signal_drag_update().connect([this](double dx, double) {
        double x = 0, y = 0;
        drag_->get_start_point(x, y);
        press(x + dx);
    });
    drag_->signal_drag_end().connect([this](double dx, double) {
        double x = 0, y = 0;
        drag_->get_start_point(x, y);
        release(x + dx);
    });
    add_controller(drag_);
}

QuickScrubber::~QuickScrubber() = default;

double QuickScrubber::played(double position, double duration) {
    // Written as a negation so that a NaN duration is caught along with zero and negative ones.
    if (!(duration > 0)) return 0;
    const double p = position / duration;
    // Must come before the clamp, which would hand a NaN back unchanged.
    if (std::isnan(p)) return 0;
    return std::clamp(p, 0.0, 1.0);
}

// A drag may leave the bar: at width 200, x 250 gives 1 and x -10 gives 0. The minimum width of 1
// avoids dividing by zero before the first layout.
double QuickScrubber::fractionAt(double x, double width) {
    const double f = x / std::max(width, 1.0);
    if (std::isnan(f)) return 0;
    return std::clamp(f, 0.0, 1.0);
}

qx::QXRect QuickScrubber::bubbleBox(double width, double hover, bool withImage) {
    const double w = std::max(width, 1.0);
    const double bw = withImage ? QuickPreviewBubble::imageWidth : QuickPreviewBubble::plainWidth;
    const double bh = withImage ? QuickPreviewBubble::imageHeight : QuickPreviewBubble::plainHeight;
    // Centres the bubble on the hovered point and keeps it within the bar: at width 400 and hover
    // 0.1, a bubble 100 wide would start at -10 and is moved to 0. If the bubble is wider than the
    // bar, the right edges line up and it sticks out on the left.
    const double x = std::min(std::max(w * hover - bw / 2, 0.0), w - bw);
    // The negative y puts the bubble's lower edge 56 above the top of the bar.
    return {x, -(bh + 44 + 12), bw, bh};
}

// Both parts are needed, as the bubble's time is the fraction multiplied by the duration. It also
// guards the dereference in refresh().
bool QuickScrubber::bubbleShown() const { return model_->hoverFraction->has_value() && model_->duration.get() > 0; }

void QuickScrubber::setPlayColor(qx::QXColor color) {
    playColor_ = color;
    queue_draw();
}

double QuickScrubber::barWidth() const { return std::max(double(get_width()), 1.0); }

void QuickScrubber::refresh() {
    if (bubbleShown()) bubble_->show(model_->hoverImage.get(), *model_->hoverFraction.get() * model_->duration.get());
    bubble_->set_child_visible(bubbleShown());
    // The bubble's place follows the hover fraction and is worked out during allocation, so a
    // redraw alone would leave it where it was.
    queue_allocate();
    queue_draw();
}

void QuickScrubber::hover(double x) {
    hovering_ = true;
    if (auto c = model_->controller.lock()) c->hoverScrubber(fractionAt(x, barWidth()));
    // The bubble follows in the frame that handles the motion: the model's
    // own change notice comes after that frame is painted.
    refresh();
}

// Clears fraction and image together, so the bubble goes and no old picture is kept for the next
// hover. Without a controller only the local flag changes.
void QuickScrubber::left() {
    hovering_ = false;
    if (auto c = model_->controller.lock()) {
        auto& model = c->model();
        model.hoverFraction = std::nullopt;
        model.hoverImage = Glib::RefPtr<Gdk::Texture>();
    }
    refresh();
}

// Runs for the press and for each drag step, so the seek and the preview both follow the pointer.
void QuickScrubber::press(double x) {
    dragging_ = true;
    const double f = fractionAt(x, barWidth());
    if (auto c = model_->controller.lock()) {
        c->hoverScrubber(f);
        c->seekToFraction(f);
    }
    refresh();
}

void QuickScrubber::release(double x) {
    dragging_ = false;
    if (auto c = model_->controller.lock()) {
        // Seeks once more to the final point before the focus goes back to the video.
        c->seekToFraction(fractionAt(x, barWidth()));
        c->focusVideo();
    }
    queue_draw();
}

void QuickScrubber::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Asks for no width; the bar relies on hexpand and on what its parent gives it.
        minimum = 0;
        natural = 0;
    } else {
        minimum = natural = static_cast<int>(height);
    }
    minimumBaseline = naturalBaseline = -1;
}

void QuickScrubber::size_allocate_vfunc(int width, int, int) {
    const bool withImage = bool(model_->hoverImage.get());
    // Without a hover the bubble is still given a valid place, at the left end.
    const double hover = model_->hoverFraction->value_or(0);
    auto box = bubbleBox(width, hover, withImage);
    bubble_->size_allocate(Gtk::Allocation(static_cast<int>(std::lround(box.x)), static_cast<int>(std::lround(box.y)),
                                           static_cast<int>(box.width), static_cast<int>(box.height)),
                           -1);
}

void QuickScrubber::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double w = barWidth();
    const double duration = model_->duration.get();
    const double p = played(model_->position.get(), duration);
    // The bar thickens from 4 to 6 under the pointer or during a drag, and stays centred in the
    // fixed height, so nothing around it moves.
    const double t = hovering_ || dragging_ ? 6 : 4;
    const double top = (height - t) / 2;
    qx::QXPaint::roundedFill(*snapshot, {0, top, w, t}, t / 2, {1, 1, 1, 0.24});
    if (p > 0) qx::QXPaint::roundedFill(*snapshot, {0, top, w * p, t}, t / 2, playColor_);
    // The check keeps the division below valid. On a bar 400 wide, a chapter at 30 of 120 seconds
    // gets a mark from 99 to 101, centred on 100.
    if (duration > 0)
        for (const auto& chapter : model_->chapters.get())
            qx::QXPaint::roundedFill(*snapshot, {w * chapter.time / duration - 1, top, 2, t}, 0, {0, 0, 0, 0.55});
    // Lightens the stretch between the played part and the pointer, if the pointer is ahead: with
    // 0.25 played and a hover at 0.5, a bar 400 wide is lit from 100 to 200.
    if (auto h = model_->hoverFraction.get(); h && !dragging_ && p < *h)
        qx::QXPaint::roundedFill(*snapshot, {w * p, top, std::max(w * *h - w * p, 0.0), t}, t / 2, {1, 1, 1, 0.35});
    if (hovering_ || dragging_) {
        // Centred on the end of the played part, so at either end of the bar half of the knob
        // extends past it.
        const qx::QXRect knob{w * p - 6.5, height / 2 - 6.5, 13, 13};
        qx::QXPaint::outsetShadow(*snapshot, knob, 6.5, {0, 0, 0, 0.4}, 0, 1, 3);
        qx::QXPaint::roundedFill(*snapshot, knob, 6.5, {1, 1, 1, 1});
    }
    if (bubbleShown()) snapshot_child(*bubble_, snapshot);
}

}  // namespace orlen
