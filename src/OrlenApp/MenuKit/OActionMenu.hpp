#pragma once
// The application's action-menu button: the kit's action menu drawn in the
// app's menu style.
#include <string>
#include <vector>

#include "QXMenuKit/QXActionMenu.hpp"

namespace orlen {

class OActionMenu : public qx::QXActionMenu {
public:
    OActionMenu(std::string accessibilityLabel, std::vector<qx::QXMenuSection> sections, Gtk::Widget& label,
                qx::QXPopupPresenter& presenter, qx::QXActionMenuOptions options = {});
};

}  // namespace orlen
