#pragma once
// The glass look of the grant card (380 × 84): the application's icon with a
// round badge over its top-right corner, the name, one or two lines of what
// to do (or the failed route's sentence), and a grip, on a translucent fill
// that a brand's dark ground may tint. Its context menu goes back to the
// application or copies the command. Main loop only.
#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

#include "OrlenApp/Permissions/QXDragHelperLook.hpp"

namespace qx {

class QXDragHelperGlass : public QXDragLook {
public:
    static constexpr int width = 380, height = 84;
    static constexpr const char* tooltip = "Type your password in the prompt, or copy the command and run it in a terminal";

    QXDragHelperGlass(QXDragHelperModel& model, std::function<void()> onBack);

    double cornerRadius() { return 20 * model().skin().cornerScale; }
    QXDragHelperBadge& badge() { return *badge_; }
    Gtk::Label& nameLabel() { return *name_; }
    Gtk::Label& lineLabel() { return *line_; }
    Gtk::Widget& grip() { return *grip_; }
    Gtk::Widget& card() { return *card_; }
    // The colours drawn now.
    const QXGlassColors& colors() const { return colors_; }
    // The style sheet loaded last, for the look's checks.
    const std::string& css() const { return css_; }

private:
    void update(bool dark) override;

    Gtk::Box* card_ = nullptr;
    Gtk::Picture* icon_ = nullptr;
    QXDragHelperBadge* badge_ = nullptr;
    Gtk::Label* name_ = nullptr;
    Gtk::Label* line_ = nullptr;
    Gtk::Widget* grip_ = nullptr;
    QXGlassColors colors_{};
    std::string css_;
    bool bobAsked_ = false;
};

}  // namespace qx
