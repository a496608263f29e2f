#pragma once
// The card look of the grant card (460 × 132): a round back button, the
// headline with the badge in front of it (or the failed route's sentence),
// and below it the application's tile, which is the command tile. Solid
// light or dark; it follows the colour scheme, not the skin. Main loop only.
#include <functional>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

#include "OrlenApp/Permissions/QXDragHelperLook.hpp"

namespace qx {

class QXDragHelperCard : public QXDragLook {
public:
    static constexpr int width = 460, height = 132;

    QXDragHelperCard(QXDragHelperModel& model, std::function<void()> onBack);

    Gtk::Button& back() { return *back_; }
    Gtk::Label& headlineLabel() { return *headline_; }
    QXDragHelperBadge& badge() { return *badge_; }
    const QXCardColors& colors() const { return colors_; }

private:
    void update(bool dark) override;

    Gtk::Button* back_ = nullptr;
    QXSymbolGlyph* chevron_ = nullptr;
    QXDragHelperBadge* badge_ = nullptr;
    Gtk::Label* headline_ = nullptr;
    Gtk::Label* name_ = nullptr;
    Gtk::Widget* grip_ = nullptr;
    QXCardColors colors_{};
    std::string css_;
};

}  // namespace qx
