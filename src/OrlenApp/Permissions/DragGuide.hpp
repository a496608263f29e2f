#pragma once
// The inset under a permission screen's buttons for a permission granted by
// hand: two sentences telling how to run the grant command, and a row with
// the application's mark carrying the command tile (drag it into a terminal;
// it grows a little under the pointer unless motion is reduced, and its
// shadow deepens), "drag me", an arrow and a dashed drop box standing for the
// terminal. The tile hands out the command's text, never a file.
#include <string>

#include "OrlenApp/Permissions/QXCommandDragSource.hpp"
#include "OrlenApp/Permissions/WizardPaint.hpp"
#include "PermissionKit/QXWizardBrand.hpp"

namespace qx {

// The mark under the pointer: its scale and shadow follow `hovering`.
class DragGuideMark : public QXBin {
public:
    static constexpr int side = 52;
    static constexpr double hoverScale = 1.06, seconds = 0.18;
    explicit DragGuideMark(Gtk::Widget* child);
    ~DragGuideMark() override;
    void setHovering(bool on);
    bool hovering() const { return hovering_; }
    double scale() const { return scale_; }
    double shadowOpacity() const { return hovering_ ? 0.2 : 0.1; }
    double shadowRadius() const { return hovering_ ? 9 : 5; }
    bool animating() const { return tick_ != 0; }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int&, int&) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool hovering_ = false;
    double scale_ = 1, from_ = 1;
    guint tick_ = 0;
};

class DragGuide : public QXBin {
public:
    static constexpr const char* tooltip = "Drag the command into a terminal window";
    // `command`: the grant command the tile drags and copies.
    DragGuide(const QXWizardBrand& brand, bool dark, const std::string& appName, std::string command,
              Glib::RefPtr<Gdk::Paintable> icon);
    DragGuideMark& mark() const { return *mark_; }
    QXCommandDragSource& source() const { return *source_; }
    const std::string& firstLine() const { return first_; }

private:
    DragGuideMark* mark_ = nullptr;
    QXCommandDragSource* source_ = nullptr;
    std::string first_;
};

}  // namespace qx
