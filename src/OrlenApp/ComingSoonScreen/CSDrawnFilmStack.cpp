/*
 * Draws up to three overlapping posters and a count of films inside a single button. The
 * constructor asks for the pictures, and each one that arrives only queues a redraw: sizes come
 * from the poster width and the count's text, so a late picture never moves the layout. Allocation
 * stores where the stack goes for the next snapshot, while the count's place is worked out again
 * at each draw from the widget's current size.
 */
#include "ComingSoonScreen/CSDrawnFilmStack.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSTextLayout.hpp"

namespace orlen {

namespace {
constexpr std::size_t mostPosters = 3;
// With posters 40 wide the left edges fall at 0, 22 and 44, so each later poster covers 18 of the
// one before it.
constexpr double posterStep = 0.55;  // of a poster's width
}  // namespace

CSDrawnFilmStack::CSDrawnFilmStack(const std::vector<ComingSoonFeed::FilmItem>& films, double poster,
                                   const Palette& palette, ArtworkLoader* artwork, std::function<void()> action)
    : Glib::ObjectBase("OrlenCSDrawnFilmStack"), CSButton(CSShape::Look{}, nullptr, std::move(action)),
      poster_(poster), palette_(palette),
      count_(std::make_unique<CSTextLayout>(*this, CSKit::filmCount(films.size()),
                                            CSText::Style{11, CSText::Weight::medium, palette.textPrimary, 1, false,
                                                          true},
                                            false)) {
    set_name("comingsoon-filmstack");
    set_halign(Gtk::Align::START);
    // The count's text was made from the full list, so five films show three posters beside a
    // count of five, and an empty list leaves the count alone.
    const std::size_t k = std::min(films.size(), mostPosters);
    // Sized once before any load is asked for, because each callback reaches its slot by index.
    posters_.resize(k);  // later ones over earlier ones
    for (std::size_t i = 0; i < k; ++i)
        posters_[i].ticket = CSPoster::load(films[i].posterURL, poster, poster * 1.5, artwork,
                                            [this, i](const Glib::RefPtr<Gdk::Texture>& texture) {
                                                auto& p = posters_[i];
                                                // Dropped before the picture is tested, so a load
                                                // that brought nothing also counts as finished in
                                                // settled().
                                                p.ticket.reset();
                                                if (!texture) return;  // no picture: the placeholder stays
                                                p.picture = texture;
                                                queue_draw();
                                            });
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text().c_str(), -1);
}

CSDrawnFilmStack::~CSDrawnFilmStack() = default;

const std::string& CSDrawnFilmStack::text() const { return count_->text(); }

bool CSDrawnFilmStack::settled() const {
    return std::all_of(posters_.begin(), posters_.end(), [](const Poster& p) { return !p.ticket; });
}

int CSDrawnFilmStack::stackWidth() const {
    // The stack's own width, or the last poster's far edge past it.
    const int asked = int(std::round(CSKit::stackWidth(posters_.size(), poster_)));
    // Leaves before size() - 1 below, which is unsigned and would wrap to a huge number with no
    // posters.
    if (posters_.empty()) return asked;
    // Two posters 25 wide end at 25 × 0.55 + 25 = 38.75, so the stack needs at least 39 whole
    // pixels for the last one to fit.
    const double last = poster_ * double(posters_.size() - 1) * posterStep + std::round(poster_);
    return std::max(asked, int(std::ceil(last)));
}

int CSDrawnFilmStack::stackHeight() const { return int(std::round(poster_ * 1.5)); }

int CSDrawnFilmStack::countWidth() const {
    int minimum = 0, natural = 0;
    count_->widths(minimum, natural);
    return natural;
}

int CSDrawnFilmStack::countHeight() const { return count_->heightFor(countWidth()); }

void CSDrawnFilmStack::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                     int& minimum_baseline, int& natural_baseline) const {
    minimum_baseline = natural_baseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        int least = 0, whole = 0;
        count_->widths(least, whole);
        minimum = stackWidth() + spacing + least;
        natural = stackWidth() + spacing + whole;
        return;
    }
    // The taller of the two sets the height, and the width on offer plays no part in it.
    minimum = natural = std::max(stackHeight(), countHeight());
}

int CSDrawnFilmStack::stackX(int width) const {
    return get_direction() == Gtk::TextDirection::RTL ? width - stackWidth() : 0;
}

int CSDrawnFilmStack::countX(int width) const {
    // Right to left in a width of 200, a stack of 80 starts at 120 and a count of 50 starts at 64,
    // so the count ends at 114, 6 before the stack.
    return get_direction() == Gtk::TextDirection::RTL ? width - stackWidth() - spacing - countWidth()
                                                      : stackWidth() + spacing;
}

void CSDrawnFilmStack::size_allocate_vfunc(int width, int height, int) {
    stackX_ = stackX(width);
    stackY_ = (height - stackHeight()) / 2;
}

void CSDrawnFilmStack::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const float w = float(std::round(poster_)), h = float(stackHeight());
    for (std::size_t i = 0; i < posters_.size(); ++i) {
        // Put where a fixed stack put its view, by a move of a fraction of a
        // pixel; a picture clipped to itself, as its view drew itself.
        const float x = float(stackX_ + poster_ * double(i) * posterStep), y = float(stackY_);
        // The placeholder takes its place as arguments; a picture is painted at the origin
        // instead, which is why only that path moves the snapshot first.
        if (!posters_[i].picture) {
            CSPoster::paintPlaceholder(*this, s, x, y, w, h, palette_);
            continue;
        }
        gtk_snapshot_save(s);
        graphene_point_t at = GRAPHENE_POINT_INIT(x, y);
        gtk_snapshot_translate(s, &at);
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, w, h);
        gtk_snapshot_push_clip(s, &bounds);
        CSPoster::paintPicture(*this, s, w, h, posters_[i].picture, palette_);
        // The clip was pushed after the save, so it has to be popped before the restore.
        gtk_snapshot_pop(s);
        gtk_snapshot_restore(s);
    }
    const int height = get_height(), countH = countHeight();
    count_->draw(snapshot->gobj(), countX(get_width()), (height - countH) / 2, countWidth(), countH);
}

}  // namespace orlen
