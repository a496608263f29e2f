#pragma once
// The card look of the grant card (460 × 132): a round back button, the
// status symbol and the headline (or the failed route's sentence), which
// shrinks to 85 % before it is cut and sets the application's name and the
// pane's title in semibold, and below it the application's tile, which is
// the command tile, with a "Copy command" link once no prompt can open. The
// tile lifts a little under the pointer (not with reduced motion, not once
// granted); the key symbol bobs while the password is awaited. Solid light
// or dark; it follows the colour scheme, not the skin. Main loop only.
#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

#include <gtkmm/spinner.h>

#include "OrlenApp/Permissions/FitLabel.hpp"
#include "OrlenApp/Permissions/QXDragHelperLook.hpp"

namespace qx {

class QXDragHelperCard : public QXDragLook {
public:
    static constexpr int width = 460, height = 132;

    QXDragHelperCard(QXDragHelperModel& model, std::function<void()> onBack);

    Gtk::Button& back() { return *back_; }
    FitLabel& headlineLabel() { return *headline_; }
    // The status symbol's name, "" while the waiting arc turns.
    std::string statusSymbol() const;
    Gtk::Button& copyLink() { return *copyLink_; }
    Gtk::Widget& tile() { return *tile_; }
    const QXCardColors& colors() const { return colors_; }
    const std::string& css() const { return css_; }

private:
    void update(bool dark) override;

    Gtk::Button* back_ = nullptr;
    QXSymbolGlyph* chevron_ = nullptr;
    Gtk::Overlay* status_ = nullptr;
    QXSymbolGlyph* symbol_ = nullptr;
    Gtk::Spinner* arc_ = nullptr;
    FitLabel* headline_ = nullptr;
    Gtk::Label* name_ = nullptr;
    Gtk::Box* tile_ = nullptr;
    Gtk::Button* copyLink_ = nullptr;
    Gtk::Box* linkRoom_ = nullptr;
    bool bobAsked_ = false;
    QXCardColors colors_{};
    std::string css_;
};

}  // namespace qx
