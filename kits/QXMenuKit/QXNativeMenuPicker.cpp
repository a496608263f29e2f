/*
 * Gives a menu button a menu of radio items for the options a subclass supplies. `build` makes one
 * action and one item per option; a choice goes through `choose` to the subclass's `write`, and
 * `refresh` then asks `current` again and updates the marks and the face. The click itself marks
 * nothing, so a binding that turns a choice down keeps its old mark.
 */
#include "QXMenuKit/QXNativeMenuPicker.hpp"

#include <set>

#include <gtk/gtk.h>
#include <gtkmm/popovermenu.h>

#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXNativeTint.hpp"

namespace qx {

std::string QXNativeMenuField::actionName(std::size_t position) { return "option" + std::to_string(position); }

QXNativeMenuField::QXNativeMenuField(std::string label)
    : Glib::ObjectBase("QXNativeMenuPicker"), label_(std::move(label)) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label_.c_str(), -1);
    set_child(faceView_);
    set_has_frame(false);
    add_css_class("qx-native-picker");
    // The menu starts empty because `build` calls pure virtual methods, which cannot run from this
    // constructor; the subclass calls it once its own members are set.
    menu_ = Gio::Menu::create();
    actions_ = Gio::SimpleActionGroup::create();
    insert_action_group(actionGroup, actions_);
    set_menu_model(menu_);
    // The kit's accent on the menu, from the style in force where it stands.
    signal_map().connect([this] { QXNativeTint::apply(*this, QXEnvironment::of(*this).resolved()); });
}

void QXNativeMenuField::build(const std::vector<std::pair<std::string, bool>>& items) {
    menu_->remove_all();
    for (const auto& name : actions_->list_actions()) actions_->remove_action(name);
    items_.clear();
    const auto at = current();
    // Targets are numbers, so the state "none" matches no item.
    const Glib::ustring state = at ? std::to_string(*at) : std::string("none");
    for (std::size_t i = 0; i < items.size(); ++i) {
        // One action per item (so a disabled item is insensitive), each
        // carrying the selected position as its state: the item with that
        // target shows as the chosen radio.
        auto action = Gio::SimpleAction::create(actionName(i), Glib::VARIANT_TYPE_STRING,
                                                Glib::Variant<Glib::ustring>::create(state));
        action->set_enabled(!items[i].second);
        // With a handler connected, GIO leaves the state alone, and `refresh` sets it.
        action->signal_activate().connect([this, i](const Glib::VariantBase&) { choose(i); });
        actions_->add_action(action);
        items_.push_back(action);
        auto item = Gio::MenuItem::create(items[i].first, "");
        // With position 2 selected all the states are "2", so just the item with target "2" is
        // marked.
        item->set_action_and_target(std::string(actionGroup) + "." + actionName(i),
                                    Glib::Variant<Glib::ustring>::create(std::to_string(i)));
        menu_->append_item(item);
    }
    refresh();
}

void QXNativeMenuField::choose(std::size_t position) {
    // Direct callers get the same limits as the menu, where a disabled action cannot be activated.
    if (position >= items_.size() || !items_[position]->get_enabled()) return;
    write(position);
    refresh();
}

void QXNativeMenuField::refresh() {
    const auto at = current();
    const Glib::ustring state = at ? std::to_string(*at) : std::string("none");
    for (auto& a : items_) a->set_state(Glib::Variant<Glib::ustring>::create(state));
    QXFieldFace face;
    face.text = at ? labelAt(*at) : label_;
    face.placeholder = false;  // the fallback name reads like a value
    face.trailing = QXGlyph::chevronDown;
    face.font = 15 * QXEnvironment::of(*this).appearance.textScale;
    faceView_.setFace(face);
}

}  // namespace qx
