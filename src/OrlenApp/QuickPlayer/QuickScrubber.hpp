#pragma once
// The Quick Player's seek bar and the preview bubble above it.
//
// QuickScrubber draws, in an 18-point box whose whole rectangle takes the
// pointer: the track, the played part in the user's play colour, a mark per
// chapter, a lighter segment from the play head to the pointer when the
// pointer is ahead of it (not while pressing), and a knob on the play head
// while hovered or pressed; the bar is 6 points thick then, else 4. Pointer
// moves go to the controller's `hoverScrubber`; a press seeks on every change
// (the bubble follows), the release seeks once more and gives the keyboard
// back to the video view. Leaving clears the model's hover.
//
// QuickPreviewBubble is the card over the bar: the thumbnail (when one has
// come) over the time under the pointer; it takes no pointer input and is
// kept within the bar's width (a bar narrower than the card lines its
// trailing edge up with the bar's end).
//
// Both draw the model and act through its weak controller. Main thread only.
#include <memory>

#include <gdkmm/texture.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/widget.h>

#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"
#include "QXMenuKit/QXChildRelease.hpp"
#include "QXMenuKit/QXColor.hpp"
#include "QXMenuKit/QXPath.hpp"

namespace orlen {

class QuickPreviewBubble : public Gtk::Widget {
public:
    static constexpr double imageWidth = 188, imageHeight = 132;
    static constexpr double plainWidth = 72, plainHeight = 28;
    QuickPreviewBubble();
    void show(Glib::RefPtr<Gdk::Texture> image, double time);
    const Glib::RefPtr<Gdk::Texture>& image() const { return image_; }
    double time() const { return time_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    Glib::RefPtr<Gdk::Texture> image_;
    double time_ = 0;
};

class QuickScrubber : public Gtk::Widget {
public:
    static constexpr double height = 18;
    // `playColor` paints the played part.
    QuickScrubber(std::shared_ptr<QuickPlayerModel> model, qx::QXColor playColor);
    ~QuickScrubber() override;

    // The played fraction of a position in a film (0 without a duration).
    static double played(double position, double duration);
    // The fraction of the film under a pointer at `x` of a bar `width` wide.
    static double fractionAt(double x, double width);
    // Where the bubble's box sits in the bar's coordinates.
    static qx::QXRect bubbleBox(double width, double hover, bool withImage);

    bool hovering() const { return hovering_; }
    bool dragging() const { return dragging_; }
    QuickPreviewBubble& bubble() { return *bubble_; }
    // Whether the bubble is up now.
    bool bubbleShown() const;
    void setPlayColor(qx::QXColor color);
    // The model changed.
    void refresh();

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void hover(double x);
    void left();
    void press(double x);
    void release(double x);
    double barWidth() const;

    std::shared_ptr<QuickPlayerModel> model_;
    qx::QXColor playColor_;
    QuickPreviewBubble* bubble_ = nullptr;
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    bool hovering_ = false;
    bool dragging_ = false;
    qx::QXChildRelease letGo_{*this};  // last: goes before the children it lets go
};

}  // namespace orlen
