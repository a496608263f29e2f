#pragma once
// The compact stack of a day's films as one widget: up to three poster
// views, each 0.55 of a poster's width after the one before (later ones over
// earlier ones), and beside them, 6 after, the count ("3 films") it draws
// itself, both centred on the row. It measures, places and draws as the box
// of a fixed stack of those posters and a count label did (mirrored right to
// left as the box mirrored it, the posters' order kept), with three widgets
// fewer, for a month grid whose every cell had one or two of those stacks.
// The posters stay views of their own, put at a fraction of a pixel as the
// fixed stack put them, so they draw as they did. Named
// "comingsoon-filmstack"; the count is its accessible label. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/widget.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "MediaShell/Palette.hpp"

namespace orlen {

class ArtworkLoader;
class CSPoster;
class CSTextLayout;

class CSDrawnFilmStack : public Gtk::Widget {
public:
    static constexpr int spacing = 6;
    // Posters `poster` wide and 1.5 × as high.
    CSDrawnFilmStack(const std::vector<ComingSoonFeed::FilmItem>& films, double poster, const Palette& palette,
                     ArtworkLoader* artwork);
    ~CSDrawnFilmStack() override;

    const std::string& text() const;
    std::size_t posters() const { return posters_.size(); }
    // Every poster's load came back, or there was none to ask.
    bool settled() const;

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
    void unparentPosters();

    double poster_;
    std::vector<CSPoster*> posters_;
    std::unique_ptr<CSTextLayout> count_;
};

}  // namespace orlen
