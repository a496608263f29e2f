#pragma once
// The look of the kit's fields (the picker, the date field): a rounded box in
// the theme's radius with its text, optional glyphs, a border and a focus ring.
#include <optional>
#include <string>

#include <gtkmm/widget.h>

#include "QXMenuKit/QXGlyph.hpp"
#include "QXMenuKit/QXPath.hpp"
#include "QXMenuKit/QXResolved.hpp"

namespace qx {

struct QXFieldFace {
    std::string text;
    bool placeholder = false;
    std::optional<QXGlyph> leading;
    std::optional<QXGlyph> trailing;
    bool open = false;
    bool focused = false;
    bool disabled = false;
    double font = 15;  // already scaled by the desktop's text size

    static constexpr double minHeight = 38;
    static constexpr double insetTop = 8, insetLeading = 11, insetBottom = 8, insetTrailing = 10;

    bool ringed() const { return open || focused; }
    // The face's natural size for its text.
    double naturalWidth() const;
    double height() const;
    // Draws the face filling `rect`.
    void paint(Gtk::Snapshot& s, const QXRect& rect, const QXResolved& r) const;
};

// A widget drawing a field face (hidden from accessibility: its owner speaks
// for it).
class QXFieldFaceView : public Gtk::Widget {
public:
    QXFieldFaceView();
    const QXFieldFace& face() const { return face_; }
    void setFace(QXFieldFace face);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    QXFieldFace face_;
};

}  // namespace qx
