#pragma once
// The logo mark the user chose, drawn into a square of `size` points: the
// teal picture when that mark is chosen and its file is there, else the mark
// kit's vector art in the chosen palette with the play colour of
// "orlen.mark.play" (none when that names no colour). It follows both
// preferences as they change. Assistive technology reads it as an image
// labelled "Orlen Player".
#include <memory>

#include <gtkmm/widget.h>

#include "Home/OrlenMarkChoice.hpp"
#include "OrlenMarkKit/OrlenMarkArt.hpp"
#include "Platform/Defaults.hpp"
#include "QXMenuKit/QXColor.hpp"

namespace orlen {

class OrlenMark : public Gtk::Widget {
public:
    OrlenMark(double size, qx::QXColor ground, Defaults& defaults, MarkFiles files);
    ~OrlenMark() override;

    // What it draws now: the picture (when it draws one) or else the art.
    bool drawsPicture() const { return bool(picture_); }
    const OrlenMarkArt& art() const { return art_; }
    OrlenMarkChoice choice() const { return choice_; }

    // The vector art of a choice and play colour text over `ground`.
    static OrlenMarkArt artFor(OrlenMarkChoice choice, const std::string& play, qx::QXColor ground);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override;

private:
    void read();

    double size_;
    qx::QXColor ground_;
    Defaults& defaults_;
    MarkFiles files_;
    OrlenMarkChoice choice_ = OrlenMarkChoice::shipped();
    OrlenMarkArt art_;
    Glib::RefPtr<Gdk::Texture> picture_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
    Defaults::Token markWatch_, playWatch_;
};

}  // namespace orlen
