#pragma once
// The compact stack of a day's films as one widget: up to three posters,
// each 0.55 of a poster's width after the one before (later ones over
// earlier ones), and beside them, 6 after, the count ("3 films"), both
// centred on the row. It measures, places and draws as the box of a fixed
// stack of poster views and a count label did (mirrored right to left as the
// box mirrored it, the posters' order kept), as one widget with no children,
// for a month grid whose every cell had one or two of those stacks; it is
// the button that opens the day as well, as the frameless button that held
// the box was (clicked anywhere on it, `action` runs). It asks
// for each poster's picture as a poster view does and draws each where the
// fixed stack put its view, at a fraction of a pixel: a picture clipped to
// the poster, a placeholder as the display's kept picture of it for that
// place, as the view draws them. Named "comingsoon-filmstack" until its owner names
// the control; the count is its accessible label. Main thread only.
#include <memory>
#include <string>
#include <vector>


#include <gdkmm/texture.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoonScreen/CSKit.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "MediaShell/Palette.hpp"

namespace orlen {

class CSTextLayout;

class CSDrawnFilmStack : public CSButton {
public:
    static constexpr int spacing = 6;
    // Posters `poster` wide and 1.5 × as high.
    CSDrawnFilmStack(const std::vector<ComingSoonFeed::FilmItem>& films, double poster, const Palette& palette,
                     ArtworkLoader* artwork, std::function<void()> action);
    ~CSDrawnFilmStack() override;

    const std::string& text() const;
    std::size_t posters() const { return posters_.size(); }
    // Every poster's load came back, or there was none to ask.
    bool settled() const;
    // The poster at `i` (in order) shows its picture.
    bool showsPicture(std::size_t i) const { return i < posters_.size() && bool(posters_[i].picture); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    int stackWidth() const;
    int stackHeight() const;
    int countWidth() const;
    int countHeight() const;
    // Where the stack and the count start, packed from the start as a box
    // packs its children.
    int stackX(int width) const;
    int countX(int width) const;
    struct Poster {
        Glib::RefPtr<Gdk::Texture> picture;
        std::unique_ptr<ArtworkLoader::Ticket> ticket;
    };

    double poster_;
    Palette palette_;
    std::vector<Poster> posters_;
    int stackX_ = 0, stackY_ = 0;  // placed in the last allocation
    std::unique_ptr<CSTextLayout> count_;
};

}  // namespace orlen
