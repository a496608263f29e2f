/*
 * Builds the card of a followed show: a poster box, an optional NEW badge, the name, the status
 * and a channel line. The constructor lays out every widget, with the poster image hidden over a
 * tinted placeholder. When the card is realized it asks the artwork loader for the image, and the
 * loader's callback reveals it. Tinted paints the placeholder and the channel dot and keeps the
 * blurred shadow of the placeholder's name. Pointer events only switch a style class, whose effect
 * is written in css().
 */
#include "Watching/UpNextCard.hpp"

#include <algorithm>

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/snapshot.h>
#include <cmath>
#include <memory>
#include <vector>

#include <pango/pangocairo.h>

#include "ChannelKeys/UrlParts.hpp"
#include "MediaMetadata/Film.hpp"
#include "MediaShell/TextStyle.hpp"
#include "Watching/UpNextCardText.hpp"
#include "Watching/UpNextSymbol.hpp"

namespace orlen {

namespace {

// Makes a left-aligned, one-line label that takes the width it is given and ends in an ellipsis
// when the text does not fit. It is managed, so the container it is added to owns it. The NEW
// badge undoes the width, expand and ellipsis settings afterwards.
Gtk::Label* label(const std::string& text, double size, Pango::Weight weight, const RGB& color, const char* name) {
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    l->set_name(name);
    l->set_xalign(0);
    l->set_single_line_mode(true);
    l->set_ellipsize(Pango::EllipsizeMode::END);
    // The card is as wide as asked: a long text is cut, never widens it.
    l->set_max_width_chars(1);
    l->set_hexpand(true);
    TextStyles::apply(*l, size, weight, color);
    return l;
}

// Blurs an A8 picture in place as the toolkit blurs a shadow: three box
// passes of `box` pixels across, then three down (on a turned copy, so that
// every pass walks along memory).
void blurAlpha(unsigned char* data, int width, int height, int stride, int box) {
    // A box below two pixels would change nothing, and an empty picture has no pixels to walk.
    if (box < 2 || width <= 0 || height <= 0) return;
    // One scratch line, long enough for the longer side, serves both directions.
    std::vector<unsigned char> line(static_cast<std::size_t>(std::max(width, height)));
    // The window is always `box` pixels: 9 gives 4 before and 4 after, while an even 4 gives 2
    // before and 1 after.
    const int before = box / 2, after = box - before - 1;
    auto passes = [&](unsigned char* row, int count) {
        for (int round = 0; round < 3; ++round) {
            // The row is overwritten as the window moves, so the sums read from a copy of the
            // values before this round.
            std::copy(row, row + count, line.begin());
            int sum = 0;
            // Starts with the window of pixel 0. Pixels beyond either edge count as zero, so the
            // blur fades out there.
            for (int i = 0; i <= after && i < count; ++i) sum += line[std::size_t(i)];
            for (int i = 0; i < count; ++i) {
                // Adding half the box rounds to the nearest value. A window full of 255 still
                // gives 255, so the byte cannot overflow.
                row[i] = static_cast<unsigned char>((sum + box / 2) / box);
                // Slides the window by one. With a box of 5 at i = 4 it covers 2 to 6; pixel 2
                // leaves and 7 enters, ready for i = 5.
                const int out = i - before, in = i + after + 1;
                if (out >= 0) sum -= line[std::size_t(out)];
                if (in < count) sum += line[std::size_t(in)];
            }
        }
    };
    // Rows lie `stride` bytes apart, which may be more than the width; the turned copy is packed,
    // with `height` bytes for each column.
    for (int y = 0; y < height; ++y) passes(data + std::ptrdiff_t(y) * stride, width);
    std::vector<unsigned char> turned(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) turned[std::size_t(x) * height + y] = data[std::ptrdiff_t(y) * stride + x];
    for (int x = 0; x < width; ++x) passes(turned.data() + std::size_t(x) * height, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) data[std::ptrdiff_t(y) * stride + x] = turned[std::size_t(x) * height + y];
}

// The placeholder's gradient (the tint at 0.95 to 0.65, top left to bottom
// right, on a 12-point radius) or the channel's dot (the tint inside a 0.5
// point line of `line` at 0.5), drawn without a style sheet of its own.
//
// The gradient also draws the name's shadow (0 2 5 at 0.35, as a text shadow
// of the style sheet would): the toolkit's software renderer blurs a text
// shadow over the whole window being drawn, for every card; here it is blurred
// once on the card's own picture and kept until the name or the size changes.
class Tinted : public Gtk::Box {
public:
    enum class Shape { gradient, dot };
    // `line` is read for the dot only, so the card passes the tint a second time for the gradient.
    Tinted(Shape shape, const RGB& tint, const RGB& line)
        : Glib::ObjectBase("OrlenUpNextTinted"), shape_(shape), tint_(tint), line_(line) {}
    // Keeps a plain pointer, so the label has to live as long as this widget draws. The card
    // ensures that by making the label its child.
    void shadowUnder(Gtk::Label* label) { shadowed_ = label; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const double w = get_width(), h = get_height();
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(w), float(h));
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
        if (shape_ == Shape::dot) {
            const double r = std::min(w, h) / 2;
            // The radius is reduced by half the line's width to keep the outline inside the
            // widget: a 7-point dot has its path at 3.25, and the 0.5 line covers 3.0 to 3.5.
            cairo_arc(cr, w / 2, h / 2, r - 0.25, 0, 2 * M_PI);
            cairo_set_source_rgb(cr, tint_.r, tint_.g, tint_.b);
            // The path is preserved because the stroke below uses it again.
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 0.5);
            cairo_set_source_rgba(cr, line_.r, line_.g, line_.b, 0.5);
            cairo_stroke(cr);
        } else {
            upNextRoundedPath(cr, 0, 0, w, h, 12);
            cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, w, h);
            cairo_pattern_add_color_stop_rgba(gradient, 0, tint_.r, tint_.g, tint_.b, 0.95);
            cairo_pattern_add_color_stop_rgba(gradient, 1, tint_.r, tint_.g, tint_.b, 0.65);
            cairo_set_source(cr, gradient);
            cairo_fill(cr);
            // The context holds its own reference to the pattern, so this gives up only the one
            // made here.
            cairo_pattern_destroy(gradient);
            drawShadow(cr, int(w), int(h));
        }
        // The drawing is finished before the base class adds the children, which puts the name on
        // top of the gradient and its shadow.
        cairo_destroy(cr);
        Gtk::Box::snapshot_vfunc(snapshot);
    }

private:
    struct SurfaceFree {
        void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    };
    // The key the kept shadow was drawn for; a difference in any field makes drawShadow() draw it
    // anew. Sizes and the text's origin are in widget units, and `scale` turns them into device
    // pixels.
    struct Drawn {
        int width = 0, height = 0, scale = 0;
        double x = 0, y = 0;
        std::string text;
        bool operator==(const Drawn&) const = default;
    };

    // Paints the name's shadow from the label's own layout, so its line breaks match the visible
    // text. The costly drawing and blurring happen only when the key changes; other calls just lay
    // the kept picture down.
    void drawShadow(cairo_t* cr, int w, int h) {
        if (!shadowed_ || !shadowed_->get_visible() || w <= 0 || h <= 0) return;
        PangoLayout* layout = gtk_label_get_layout(shadowed_->gobj());
        if (!layout) return;
        int lx = 0, ly = 0;
        // The offsets place the text within the label; the conversion below moves that point into
        // this widget's coordinates, where the shadow is painted. If the two cannot be related, no
        // shadow is drawn.
        gtk_label_get_layout_offsets(shadowed_->gobj(), &lx, &ly);
        graphene_point_t from = GRAPHENE_POINT_INIT(float(lx), float(ly)), at;
        if (!gtk_widget_compute_point(GTK_WIDGET(shadowed_->gobj()), GTK_WIDGET(gobj()), &from, &at)) return;
        // The text is copied into the key, so a later comparison does not depend on the layout's
        // buffer.
        const Drawn now{w, h, std::max(1, get_scale_factor()), at.x, at.y, pango_layout_get_text(layout)};
        if (!shadow_ || !(now == drawn_)) {
            drawn_ = now;
            // The picture is sized in device pixels, 320 by 480 for a 160 by 240 box at scale 2.
            // The device scale set below lets the drawing go on in widget units.
            shadow_.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, w * now.scale, h * now.scale));
            // Cairo reports a failed creation through the status, not a null pointer. Dropping the
            // surface leaves shadow_ empty, so the next draw tries again.
            if (cairo_surface_status(shadow_.get()) != CAIRO_STATUS_SUCCESS) {
                shadow_.reset();
                return;
            }
            cairo_surface_set_device_scale(shadow_.get(), now.scale, now.scale);
            cairo_t* mask = cairo_create(shadow_.get());
            // An A8 surface stores coverage only, so the text's colour is irrelevant here; the
            // black and its strength are applied when the picture is used as a mask.
            cairo_move_to(mask, now.x + shadowX, now.y + shadowY);
            pango_cairo_show_layout(mask, layout);
            cairo_destroy(mask);
            // Cairo wants a flush before its pixels are touched directly and a dirty mark
            // afterwards, hence the pair of calls around the blur.
            cairo_surface_flush(shadow_.get());
            // The toolkit's box for a blur of 5: half of it as the deviation,
            // in device pixels.
            const double deviation = shadowBlur / 2 * now.scale;
            // At scale 1 the deviation is 2.5, which gives 4.7 and a box of 5; at scale 2 it is 5,
            // which gives 9.4 and a box of 9.
            const int box = int(std::floor(deviation * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
            blurAlpha(cairo_image_surface_get_data(shadow_.get()), cairo_image_surface_get_width(shadow_.get()),
                      cairo_image_surface_get_height(shadow_.get()), cairo_image_surface_get_stride(shadow_.get()),
                      box);
            cairo_surface_mark_dirty(shadow_.get());
        }
        // The clip keeps the shadow within the rounded corners, and the save and restore keep that
        // clip from reaching later drawing.
        cairo_save(cr);
        upNextRoundedPath(cr, 0, 0, w, h, 12);
        cairo_clip(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, shadowAlpha);
        cairo_mask_surface(cr, shadow_.get(), 0, 0);
        cairo_restore(cr);
    }

    static constexpr double shadowX = 0, shadowY = 2, shadowBlur = 5, shadowAlpha = 0.35;
    Shape shape_;
    RGB tint_, line_;
    Gtk::Label* shadowed_ = nullptr;
    std::unique_ptr<cairo_surface_t, SurfaceFree> shadow_;
    Drawn drawn_;
};

}  // namespace

// The badge's background is the only value taken from the palette. The hover class sits on the
// card while the lift applies to the poster inside it, so both class names must match those set in
// the constructor.
std::string UpNextCard::css(const Palette& p) {
    return ".upnext-poster { border-radius: 12px; box-shadow: 0 3px 7px rgba(0,0,0,0.18);"
           " transition: box-shadow 250ms ease-out, transform 250ms ease-out; }"
           ".upnext-card.hover .upnext-poster { box-shadow: 0 7px 14px rgba(0,0,0,0.35); transform: scale(1.03); }"
           ".upnext-card { padding: 0; background: none; border: none; box-shadow: none; }"
           ".upnext-badge { border-radius: 999px; padding: 3px 7px; background-color: " +
           p.signedIn.cssHex() +
           "; }";
}

std::optional<std::string> UpNextCard::posterURL(const std::optional<std::string>& posterPath,
                                                 const ServiceBase& imageBase, std::string_view width) {
    // The empty test has to precede front(). With no result here the card never asks for artwork
    // and keeps its placeholder.
    if (!posterPath || posterPath->empty() || posterPath->front() != '/') return std::nullopt;
    auto url = tmdbImageURL(imageBase, width, *posterPath);
    if (!url || !UrlParts::parse(*url)) return std::nullopt;
    return url;
}

// Having an address is not enough: this turns true only after the loader's callback has set a
// texture.
bool UpNextCard::showsPoster() const { return poster_ && poster_->get_paintable(); }

UpNextCard::UpNextCard(const FollowedShow& show, const std::optional<Channel>& channel, const Palette& palette,
                       double w, double now, const std::string& locale, ArtworkLoader& artwork,
                       std::optional<std::string> posterURL, const Glib::RefPtr<Gtk::CssProvider>& look)
    : posterURL_(std::move(posterURL)), artwork_(artwork) {
    set_name("upnext-card");
    add_css_class("upnext-card");
    set_has_frame(false);
    set_valign(Gtk::Align::START);
    // This one answer decides the badge, the weight of the status line and its colour, so the
    // three agree.
    const bool unseen = show.hasUnwatchedAired(now);
    const std::string status = UpNextCardText::statusLine(show, now, locale);
    // Appended to the channel's name further down, so it is not drawn for a show without a
    // channel.
    const std::string note = UpNextCardText::broadcastNote(show, now);

    // A widget's own style sheet reaches that widget alone: each styled part gets the row's.
    auto styled = [&look](Gtk::Widget& widget) {
        widget.get_style_context()->add_provider(look, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    };
    styled(*this);
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    stack->set_size_request(static_cast<int>(w), -1);
    stack->set_hexpand(false);

    // The poster box: the placeholder in the tint (the poster image is drawn
    // over it once the artwork loader serves this row).
    const RGB tint = channel ? RGB(channel->brandHex) : palette.surface;
    auto* poster = Gtk::make_managed<Gtk::Overlay>();
    // Stacks the poster and its marks; the card's label says what they show.
    g_object_set(poster->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    poster->set_name("upnext-poster");
    poster->add_css_class("upnext-poster");
    poster->set_size_request(static_cast<int>(w), static_cast<int>(w * 1.5));
    styled(*poster);
    auto* placeholder = Gtk::make_managed<Tinted>(Tinted::Shape::gradient, tint, tint);
    placeholder->set_name("upnext-placeholder");
    auto* name = Gtk::make_managed<Gtk::Label>(show.name);
    name->set_name("upnext-placeholder-name");
    name->add_css_class("upnext-placeholder-name");
    styled(*name);
    name->set_wrap(true);
    name->set_justify(Gtk::Justification::CENTER);
    // Together with wrapping and expanding, this lets a long name break into lines within the
    // poster instead of widening it.
    name->set_max_width_chars(1);
    name->set_hexpand(true);
    name->set_margin(10);
    TextStyles::apply(*name, 15, Pango::Weight::HEAVY, RGB(0xFFFFFF));
    placeholder->append(*name);
    placeholder->shadowUnder(name);
    poster->set_child(*placeholder);
    // The poster over the placeholder, cut with its rounded corners by the loader.
    poster_ = Gtk::make_managed<Gtk::Picture>();
    poster_->set_name("upnext-poster-image");
    poster_->set_content_fit(Gtk::ContentFit::COVER);
    poster_->set_can_shrink(true);
    poster_->set_visible(false);
    poster->add_overlay(*poster_);
    if (posterURL_) {
        // At the box's size in pixels, known once the card is on a surface.
        signal_realize().connect([this, w] {
            // A card can be realized more than once, for example after being moved to another
            // window; the flag keeps it to one request.
            if (asked_) return;
            asked_ = true;
            const int scale = std::max(1, get_scale_factor());
            // Each side is cut to whole points before scaling, as for the box itself: a width of
            // 125 at scale 2 asks for 250 by 374, exactly twice the 125 by 187 box.
            ticket_ = artwork_.loadRounded(*posterURL_, static_cast<int>(w) * scale, static_cast<int>(w * 1.5) * scale,
                                           12.0 * scale, [this](const Glib::RefPtr<Gdk::Texture>& texture) {
                if (!texture) return;  // the placeholder stays
                poster_->set_paintable(texture);
                poster_->set_visible(true);
            });
        });
    }
    if (unseen) {
        auto* badge = label("NEW", 10, Pango::Weight::BOLD, palette.onAccent, "upnext-badge");
        badge->add_css_class("upnext-badge");
        styled(*badge);
        // Reverses what label() set for stretching text, so the pill hugs its word and shows it
        // whole.
        badge->set_max_width_chars(-1);
        badge->set_hexpand(false);
        badge->set_ellipsize(Pango::EllipsizeMode::NONE);
        badge->set_halign(Gtk::Align::START);
        badge->set_valign(Gtk::Align::START);
        badge->set_margin(8);
        poster->add_overlay(*badge);
    }
    stack->append(*poster);

    stack->append(*label(show.name, 13, Pango::Weight::SEMIBOLD, palette.textPrimary, "upnext-name"));
    stack->append(*label(status, 11.5, unseen ? Pango::Weight::MEDIUM : Pango::Weight::NORMAL,
                         unseen ? palette.textPrimary : palette.textSecondary, "upnext-status"));
    if (channel) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        line->set_name("upnext-channel");
        auto* dot = Gtk::make_managed<Tinted>(Tinted::Shape::dot, tint, palette.textSecondary);
        dot->set_name("upnext-dot");
        dot->set_size_request(7, 7);
        dot->set_valign(Gtk::Align::CENTER);
        line->append(*dot);
        line->append(*label(channel->name + note, 11, Pango::Weight::NORMAL, palette.textSecondary,
                            "upnext-channel-name"));
        stack->append(*line);
    }
    set_child(*stack);
    const std::string spoken = UpNextCardText::accessibilityLabel(show, now, locale);
    // Gives assistive technology one phrase for the whole card, made from the same show, time and
    // locale as the visible status.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(), -1);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        hover_ = true;
        add_css_class("hover");
    });
    motion->signal_leave().connect([this] {
        hover_ = false;
        remove_css_class("hover");
    });
    add_controller(motion);
}

}  // namespace orlen
