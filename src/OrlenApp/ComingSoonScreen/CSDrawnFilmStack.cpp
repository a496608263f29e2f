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
constexpr double posterStep = 0.55;  // of a poster's width
}  // namespace

CSDrawnFilmStack::CSDrawnFilmStack(const std::vector<ComingSoonFeed::FilmItem>& films, double poster,
                                   const Palette& palette, ArtworkLoader* artwork)
    : Glib::ObjectBase("OrlenCSDrawnFilmStack"), poster_(poster),
      count_(std::make_unique<CSTextLayout>(*this, CSKit::filmCount(films.size()),
                                            CSText::Style{11, CSText::Weight::medium, palette.textPrimary, 1, false,
                                                          true},
                                            false)) {
    set_name("comingsoon-filmstack");
    set_halign(Gtk::Align::START);
    const std::size_t k = std::min(films.size(), mostPosters);
    for (std::size_t i = 0; i < k; ++i) {  // later ones over earlier ones
        auto* p = Gtk::make_managed<CSPoster>(films[i].posterURL, poster, poster * 1.5, palette, artwork);
        p->set_parent(*this);
        posters_.push_back(p);
    }
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text().c_str(), -1);
    // The toolkit wants the children gone when the widget is disposed.
    signal_destroy().connect([this] { unparentPosters(); });
}

CSDrawnFilmStack::~CSDrawnFilmStack() { unparentPosters(); }

void CSDrawnFilmStack::unparentPosters() {
    for (auto* p : posters_) p->unparent();
    posters_.clear();
}

const std::string& CSDrawnFilmStack::text() const { return count_->text(); }

bool CSDrawnFilmStack::settled() const {
    return std::all_of(posters_.begin(), posters_.end(), [](const CSPoster* p) { return p->settled(); });
}

int CSDrawnFilmStack::stackWidth() const {
    // The stack's own width, or the last poster's far edge past it.
    const int asked = int(std::round(CSKit::stackWidth(posters_.size(), poster_)));
    if (posters_.empty()) return asked;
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
    minimum = natural = std::max(stackHeight(), countHeight());
}

int CSDrawnFilmStack::stackX(int width) const {
    return get_direction() == Gtk::TextDirection::RTL ? width - stackWidth() : 0;
}

int CSDrawnFilmStack::countX(int width) const {
    return get_direction() == Gtk::TextDirection::RTL ? width - stackWidth() - spacing - countWidth()
                                                      : stackWidth() + spacing;
}

void CSDrawnFilmStack::size_allocate_vfunc(int width, int height, int) {
    const int x = stackX(width), y = (height - stackHeight()) / 2;
    const int w = int(std::round(poster_)), h = stackHeight();
    for (std::size_t i = 0; i < posters_.size(); ++i) {
        // Put as a fixed stack puts a child: by a move of a fraction of a pixel.
        graphene_point_t at = GRAPHENE_POINT_INIT(float(x + poster_ * double(i) * posterStep), float(y));
        gtk_widget_allocate(posters_[i]->gobj(), w, h, -1, gsk_transform_translate(nullptr, &at));
    }
}

void CSDrawnFilmStack::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    for (auto* p : posters_) snapshot_child(*p, snapshot);
    const int height = get_height(), countH = countHeight();
    count_->draw(snapshot->gobj(), countX(get_width()), (height - countH) / 2, countWidth(), countH);
}

}  // namespace orlen
