/*
 * Builds a capsule row in one pass and wires its buttons to a pick callback and, if wanted, to
 * digit keys. The selection is fixed at construction: a press reports the item's id through pick
 * and restyles nothing here. Digit keys go through the same buttons, so clicks and keys share one
 * path. CSNumberKey knows only a count and a callback, which lets other widgets use it too.
 */
#include "ComingSoonScreen/CSCapsules.hpp"

#include <gtkmm/shortcutcontroller.h>

#include "ComingSoonScreen/CSPress.hpp"
#include "ComingSoonScreen/CSText.hpp"
#include "MenuKit/SymbolView.hpp"

namespace orlen {

std::optional<std::string> CSNumberKey::key(std::size_t index, const std::optional<Gdk::ModifierType>& modifiers) {
    if (!modifiers || index > 8) return std::nullopt;
    return std::to_string(index + 1);
}

void CSNumberKey::apply(Gtk::Widget& holder, std::size_t count, const std::optional<Gdk::ModifierType>& modifiers,
                        std::function<void(std::size_t index)> press) {
    if (!modifiers) return;
    auto controller = Gtk::ShortcutController::create();
    // Global scope lets the keys work while the focus is outside the holder.
    controller->set_scope(Gtk::ShortcutScope::GLOBAL);
    for (std::size_t i = 0; i < count; ++i) {
        auto digit = key(i, modifiers);
        // Indexes only grow, so once one has no digit none of the following has either.
        if (!digit) break;
        auto trigger = Gtk::KeyvalTrigger::create(gdk_keyval_from_name(digit->c_str()), *modifiers);
        // Each action keeps its own copy of the callback and its index, as both outlive this call.
        // Returning true marks the key press as handled.
        auto act = Gtk::CallbackAction::create([press, i](Gtk::Widget&, const Glib::VariantBase&) {
            press(i);
            return true;
        });
        controller->add_shortcut(Gtk::Shortcut::create(trigger, act));
    }
    holder.add_controller(controller);
}

CSCapsules::CSCapsules(std::vector<CSCapsule> items, const std::string& selected, const std::string& idPrefix,
                       const CSContext& c, std::optional<Gdk::ModifierType> shortcut,
                       std::function<void(const std::string& id)> pick)
    : CSShape([&] {
          auto look = CSShape::padded(3);
          look.capsule = true;
          look.fill = c.palette.surface;
          look.stroke = c.palette.textSecondary;
          look.strokeAlpha = 0.22;
          return look;
      }()) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::CENTER);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        // An unknown selected id leaves no capsule filled.
        const bool chosen = item.id == selected;
        const RGB ink = chosen ? c.palette.onAccent : c.palette.textPrimary;
        auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        if (item.symbol) label->append(*Gtk::make_managed<SymbolView>(*item.symbol, 11, ink));
        label->append(*CSText::make(item.title, {12, chosen ? CSText::Weight::semibold : CSText::Weight::regular,
                                                 ink, 1, false, true}));
        CSShape::Look look;
        look.capsule = true;
        if (chosen) look.fill = c.palette.accent;
        look.padLeft = look.padRight = 11;
        look.padTop = look.padBottom = 5;
        // The id is copied because the items vanish when the constructor ends.
        auto* button = Gtk::make_managed<CSButton>(look, label, [pick, id = item.id] { pick(id); });
        csID(*button, idPrefix + "." + item.id, c.press());
        // Tells assistive technology what the fill shows by colour alone.
        if (chosen) gtk_accessible_update_state(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, TRUE, -1);
        buttons_.push_back(button);
        row->append(*button);
    }
    setChild(row);
    // Done after the loop so that the count covers every button. The handler looks its button up
    // by index at press time, so the order of buttons_ must not change. Capturing this works
    // because the controller belongs to this very widget.
    CSNumberKey::apply(*this, buttons_.size(), shortcut, [this](std::size_t i) { buttons_[i]->activate(); });
}

}  // namespace orlen
