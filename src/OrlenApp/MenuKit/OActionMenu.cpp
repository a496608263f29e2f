/*
 * Builds the kit's action menu from the caller's label, sections and presenter, then sets on that
 * one widget the style computed during construction, so later palette changes don't reach it.
 */
#include "MenuKit/OActionMenu.hpp"

#include "MenuKit/MenuKitBridge.hpp"
#include "QXMenuKit/QXEnvironment.hpp"

namespace orlen {

OActionMenu::OActionMenu(std::string accessibilityLabel, std::vector<qx::QXMenuSection> sections, Gtk::Widget& label,
                         qx::QXPopupPresenter& presenter, qx::QXActionMenuOptions options)
    : Glib::ObjectBase("OActionMenu"),
      qx::QXActionMenu(std::move(accessibilityLabel), std::move(sections), label, presenter, std::move(options)) {
    qx::QXEnvironment::setStyle(*this, MenuKitBridge::style());
}

}  // namespace orlen
