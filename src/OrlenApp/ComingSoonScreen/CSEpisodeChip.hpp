#pragma once
// A month grid's episode chip as one widget, the button itself and all it
// shows: on `background` with corners of 5, 5 in, the show's name (two lines
// at most) over a row of the channel's dot and, 3 after it, the where line.
// Measured, placed and drawn as a padded button holding CSChipFace's episode
// arrangement of two fitted text blocks was (mirrored right to left), so a
// month of chips costs a widget each rather than four. Its texts are its
// accessible label, in order. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "ComingSoonScreen/CSChipFace.hpp"
#include "ComingSoonScreen/CSShape.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "MediaShell/RGB.hpp"

namespace orlen {

class CSTextLayout;

class CSEpisodeChip : public CSButton {
public:
    static constexpr int padding = 5;
    static constexpr double radius = 5;

    CSEpisodeChip(const std::string& name, const CSText::Style& nameStyle, const std::string& where,
                  const CSText::Style& whereStyle, const RGB& dot, const RGB& outline, const RGB& fill,
                  std::function<void()> action);
    ~CSEpisodeChip() override;

    const std::string& name() const;
    const std::string& where() const;
    // The name's lines as drawn now.
    int nameLines() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural,
                       int& minimum_baseline, int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    // The where line's width in a face `width` wide.
    int whereWidth(int width) const;

    std::unique_ptr<CSTextLayout> name_, where_;
    RGB dot_, outline_, fill_;
    CSChipFace::DotRow dotRow_;
    // Placed in the last allocation, in the face (inside the padding).
    int faceWidth_ = 0, nameHeight_ = 0, whereX_ = 0, whereWidth_ = 0, rowY_ = 0, rowHeight_ = 0, dotX_ = 0;
};

}  // namespace orlen
