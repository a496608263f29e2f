#pragma once
// A poster timeline's episode tile as one widget, the button itself and all
// it shows: the poster (its placeholder until the picture loads) at the
// leading edge and, `spacing` after it, two texts one over the other, 1
// between, each as wide as the rest of the tile. Placed as a poster widget
// and two fitted text blocks in a plain button were (CSChipFace's poster
// arrangement), so a week of tiles costs a widget each rather than five. Its
// texts are its accessible label, in order. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/widget.h>

#include "ComingSoonScreen/CSPosterPicture.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "MediaShell/Palette.hpp"

namespace orlen {

class CSTextLayout;

class CSTimelineTile : public CSButton {
public:
    struct Poster {
        std::optional<std::string> url;
        double width = 0, height = 0;
    };
    CSTimelineTile(Poster poster, const Palette& palette, ArtworkLoader* artwork, const std::string& first,
                   const CSText::Style& firstStyle, const std::string& second, const CSText::Style& secondStyle,
                   int spacing, std::function<void()> action);
    ~CSTimelineTile() override;

    static constexpr int lineSpacing = 1;

    const std::string& first() const;
    const std::string& second() const;
    bool showsPicture() const { return bool(picture_.picture()); }
    // The poster's load came back (with a picture or without), or there was none to make.
    bool settled() const { return picture_.settled(); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    int posterWidth() const;
    int posterHeight() const;
    // The texts' width in a tile `width` wide.
    int textWidth(int width) const;
    // A text's least width (what a fitted block asks).
    int textLeast() const;

    Poster poster_;
    Palette palette_;
    int spacing_;
    std::unique_ptr<CSTextLayout> first_, second_;
    CSPosterPicture picture_;
    // Where each was placed in the last allocation.
    int posterX_ = 0, textX_ = 0, textWidth_ = 0, firstHeight_ = 0, secondHeight_ = 0;
};

}  // namespace orlen
