/*
 * Turns what the stores say about a channel into a context menu and carries out the row the user
 * picks. items() decides which rows apply, model() draws them as Gio menu entries, and actions()
 * registers the matching actions, whose activation ends in run(). The action strings tie these
 * steps together, so a renamed one has to change in items() and in run() alike. Except for opening
 * the web app, run() works by changing the stores or the channel's presence.
 */
#include "Home/TileMenu.hpp"

#include <giomm/menuitem.h>
#include <giomm/simpleaction.h>
#include <glibmm/markup.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "ChannelModel/SignInOverrides.hpp"

namespace orlen {

TileMenu::TileMenu(ChannelPresence& presence, Defaults& defaults, LivePages* pages)
    : presence_(presence), defaults_(defaults), pages_(pages) {}

std::vector<TileMenu::Item> TileMenu::items(const Channel& channel, bool signedIn) const {
    using Kind = Item::Kind;
    std::vector<Item> out;
    if (!ChannelPresence::noLoginNeeded().count(channel.id)) {
        out.push_back({Kind::button, signedIn ? "Mark as not signed in" : "Mark as signed in", "mark"});
        // The second row is offered only while a mark made by hand is stored, as there is nothing
        // to clear otherwise.
        if (SignInOverrides(defaults_).mark(channel.id))
            out.push_back({Kind::button, "Detect sign-in automatically", "detect"});
    }
    out.push_back({Kind::button, "Remove from home", "remove"});
    out.push_back(Item{.kind = Kind::separator});
    out.push_back({Kind::toggle, "Block ads and trackers", "blocking", ChannelBlocking::isOn(channel, defaults_)});
    if (channel.isCustom) out.push_back({Kind::button, "Delete this site", "delete", false, true});
    if (channel.safariWebAppURL()) out.push_back({Kind::button, "Open the web app", "webapp"});
    return out;
}

void TileMenu::run(const std::string& action, const Channel& channel, bool signedIn, bool on) {
    if (action == "mark" || action == "detect") {
        SignInOverrides marks(defaults_);
        // "mark" stores the opposite of what the tile read when the menu was built: a tile shown
        // as signed in stores false. "detect" passes no value.
        marks.set(channel.id, action == "mark" ? std::optional<bool>(!signedIn) : std::nullopt);
        presence_.refresh();
    } else if (action == "remove") {
        presence_.hide(channel.id);
    } else if (action == "blocking") {
        ChannelBlocking::set(channel, on, defaults_);
        if (pages_) pages_->drop(channel.id);
    } else if (action == "delete") {
        CustomChannels::remove(channel.id, defaults_);
        presence_.refreshCatalog();
    } else if (action == "webapp") {
        // Looked up again: an app removed since the menu opened starts nothing.
        channel.openSafariWebApp();
    }
}

Glib::RefPtr<Gio::Menu> TileMenu::model(const std::vector<Item>& items, const Palette& palette) {
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    for (const auto& item : items) {
        if (item.kind == Item::Kind::separator) {
            // Empty sections are skipped, so a separator at the start, or two in a row, leaves no
            // blank section.
            if (section->get_n_items() > 0) menu->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        const std::string detailed = std::string(group) + "." + item.action;
        if (item.destructive) {
            // A menu row has no destructive role of its own: the label carries the colour.
            auto row = Gio::MenuItem::create("<span foreground=\"" + palette.failureText.cssHex() + "\">" +
                                                 Glib::Markup::escape_text(item.label) + "</span>",
                                             detailed);
            // With markup on, an unescaped "&" or "<" in the label would be parsed, hence the
            // escaping above.
            row->set_attribute_value("use-markup", Glib::Variant<bool>::create(true));
            section->append_item(row);
        } else {
            section->append(item.label, detailed);
        }
    }
    // No separator follows the last section, so it is appended here.
    if (section->get_n_items() > 0) menu->append_section(section);
    return menu;
}

Glib::RefPtr<Gio::SimpleActionGroup> TileMenu::actions(const Channel& channel, bool signedIn) {
    auto actions = Gio::SimpleActionGroup::create();
    for (const auto& item : items(channel, signedIn)) {
        if (item.kind == Item::Kind::separator) continue;
        const std::string name = item.action;
        if (item.kind == Item::Kind::toggle) {
            auto action = Gio::SimpleAction::create_bool(name, item.on);
            // The action is held as a raw pointer: a counted one inside its own signal would keep
            // the action alive for good. The channel is copied, so the tile may go while the menu
            // is open.
            auto toggled = [this, channel, signedIn, name, a = action.get()](const Glib::VariantBase&) {
                bool now = false;
                a->get_state(now);
                a->set_state(Glib::Variant<bool>::create(!now));
                run(name, channel, signedIn, !now);
            };
            action->signal_activate().connect(sigc::track_object(toggled, *this));
            actions->add_action(action);
        } else {
            actions->add_action(
                name, sigc::track_object([this, channel, signedIn, name] { run(name, channel, signedIn); }, *this));
        }
    }
    return actions;
}

}  // namespace orlen
