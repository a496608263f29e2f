#pragma once
// Pictures of the Quick Player's on-screen controls in nine states of a
// made-up film, written as PNG files without a window of the player, a film
// or the engine: each state is its own model drawn by the real overlay over
// the given frame (filled and cropped, never letterboxed) or, without one, a
// grey gradient. Statuses: 0 all nine written; 2 a state could not be drawn
// or encoded ("snapshot: could not render <name>"); 3 a file could not be
// written ("snapshot: <reason>"). The run stops at the first failure; the
// files before it stay. Main thread only.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"
#include "QXMenuKit/QXChildRelease.hpp"

namespace orlen {

class QuickSnapshotCanvas : public Gtk::Widget {
public:
    // `overlay` fills the canvas above the frame (or the gradient).
    QuickSnapshotCanvas(double width, double height, Glib::RefPtr<Gdk::Pixbuf> frame, Gtk::Widget& overlay);
    ~QuickSnapshotCanvas() override;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double width_, height_;
    Glib::RefPtr<Gdk::Texture> frame_;
    Gtk::Widget& overlay_;
    qx::QXChildRelease release_{*this};
};

struct QuickPlayerSnapshot {
    struct State {
        std::string name;
        double width = 0, height = 0;  // points
        std::shared_ptr<QuickPlayerModel> model;
    };
    // A picture of a canvas drawn at twice its size.
    struct Picture {
        int width = 0, height = 0;  // pixels
        std::string png;            // empty: it could not be encoded
    };
    // Draws a mapped canvas of `width` points off screen; none when it cannot.
    using Render = std::function<std::optional<Picture>(Gtk::Widget& canvas, int width)>;

    static constexpr const char* firstState = "01-controls-playing";
    // The nine states, in order; `hover` is state 02's thumbnail.
    static std::vector<State> states(Glib::RefPtr<Gdk::Texture> hover);
    // The frame image scaled to cover `width` × `height` pixels and cropped
    // about its centre; none when `path` cannot be read as an image.
    static Glib::RefPtr<Gdk::Pixbuf> cover(const std::filesystem::path& path, int width, int height);
    static int snapshot(const std::filesystem::path& into, const std::optional<std::filesystem::path>& frame,
                        const Render& render, std::ostream& out, std::ostream& err);
};

}  // namespace orlen
