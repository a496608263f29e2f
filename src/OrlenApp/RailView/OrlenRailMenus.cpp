// The wide sidebar's menus: a channel row's entries, and the menu a row or
// header opens by its secondary click or the remote's Menu.
#include "RailView/OrlenRail.hpp"

#include <utility>

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/SignInOverrides.hpp"
#include "MenuKit/PopoverMenuName.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

// Collects what RailRules::channelMenu needs to know of the channel, then pairs each label it
// returns with a function picked by its action word. An action word that matches no branch leaves
// the function empty, and choose() passes over such an entry. The functions hold copies of the id
// or channel, since the row they came from may be rebuilt before one runs.
std::vector<OrlenRail::Entry> OrlenRail::channelEntries(const Channel& channel, bool nestedRow) {
    RailRules::ChannelFacts facts;
    // A channel whose parent is not in the catalogue keeps an empty parentName.
    if (channel.parentID) {
        for (const auto& c : parts_.presence.channels())
            if (c.id == *channel.parentID) facts.parentName = c.name;
    }
    facts.nestedRow = nestedRow;
    facts.noLoginNeeded = ChannelPresence::noLoginNeeded().contains(channel.id);
    facts.signedIn = parts_.presence.isSignedIn(channel);
    facts.hasOverride = SignInOverrides(parts_.defaults).mark(channel.id).has_value();
    facts.hasWebApp = channel.safariWebAppURL().has_value();
    std::vector<Entry> out;
    for (auto& e : RailRules::channelMenu(facts)) {
        std::function<void()> act;
        const std::string id = channel.id;
        if (e.action == "unnest") {
            act = [this, id] {
                // The set is copied, changed and assigned back whole, so the stored value changes
                // in one step.
                auto nested = parts_.presence.nested.get();
                nested.erase(id);
                parts_.presence.nested = nested;
            };
        } else if (e.action == "nest") {
            act = [this, id] { parts_.presence.nest(id); };
        } else if (e.action == "mark-out") {
            act = [this, id] { setOverride(id, false); };
        } else if (e.action == "mark-in") {
            act = [this, id] { setOverride(id, true); };
        } else if (e.action == "detect") {
            act = [this, id] { setOverride(id, std::nullopt); };
        } else if (e.action == "remove") {
            act = [this, id] { parts_.presence.hide(id); };
        } else if (e.action == "webapp") {
            act = [channel] { channel.openSafariWebApp(); };
        }
        out.push_back({e.label, std::move(act)});
    }
    return out;
}

// Lists the labels for a header or row key, in menu order. A header's list is stored, while a
// row's is built anew on each call. An unknown key, or a row without entries, gives an empty list,
// which openMenu takes as no menu.
std::vector<std::string> OrlenRail::menuLabels(const std::string& key) const {
    std::vector<std::string> out;
    if (key.starts_with(RailRules::sectionPrefix)) {
        auto it = headerEntries_.find(key.substr(std::string(RailRules::sectionPrefix).size()));
        if (it != headerEntries_.end())
            for (auto& e : it->second) out.push_back(e.label);
        return out;
    }
    auto it = rowsByKey_.find(key);
    if (it != rowsByKey_.end() && it->second.entries)
        for (auto& e : it->second.entries()) out.push_back(e.label);
    return out;
}

// Finds the entry by its label when the choice is made, so one that has gone since the menu opened
// gives false. Of two entries with the same label, the first that has a function runs.
bool OrlenRail::choose(const std::string& key, const std::string& label) {
    // A copy of the list, because the function run below may rebuild the rows and replace the
    // stored one.
    std::vector<Entry> entries;
    if (key.starts_with(RailRules::sectionPrefix)) {
        auto it = headerEntries_.find(key.substr(std::string(RailRules::sectionPrefix).size()));
        if (it != headerEntries_.end()) entries = it->second;
    } else if (auto it = rowsByKey_.find(key); it != rowsByKey_.end() && it->second.entries) {
        entries = it->second.entries();
    }
    for (auto& e : entries)
        if (e.label == label && e.act) {
            e.act();
            return true;
        }
    return false;
}

bool OrlenRail::openMenu(const std::string& key) {
    Gtk::Widget* anchor = key.starts_with(RailRules::sectionPrefix)
                              ? static_cast<Gtk::Widget*>(header(key.substr(std::string(RailRules::sectionPrefix).size())))
                              : static_cast<Gtk::Widget*>(row(key));
    const auto labels = menuLabels(key);
    // A popover can show only inside a window, so a rail without a root opens nothing.
    if (!anchor || labels.empty() || !get_root()) return false;
    closeMenu();
    auto model = Gio::Menu::create();
    auto group = Gio::SimpleActionGroup::create();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Labels are free text, so the actions go by position: two entries become railmenu.e0 and
        // railmenu.e1.
        const std::string name = "e" + std::to_string(i);
        model->append(labels[i], "railmenu." + name);
        // The weak pointer covers the wait between click and posted task: if life_ has gone or
        // holds false by then, the rail is not touched.
        group->add_action(name, [this, key, label = labels[i], alive = std::weak_ptr<bool>(life_)] {
            // Run after the menu has gone: the choice may rebuild the rows.
            MainQueue::post([this, key, label, alive] {
                if (auto a = alive.lock(); a && *a) choose(key, label);
            });
        });
    }
    menuPopover_ = std::make_unique<Gtk::PopoverMenu>(model);
    // Read by the row (or section) it belongs to.
    std::string owner;
    if (key.starts_with(RailRules::sectionPrefix)) {
        if (auto it = headerTitles_.find(key.substr(std::string(RailRules::sectionPrefix).size()));
            it != headerTitles_.end())
            owner = it->second;
    } else if (auto it = rowsByKey_.find(key); it != rowsByKey_.end()) {
        owner = it->second.title;
    }
    PopoverMenuName::set(*menuPopover_, owner.empty() ? std::string(sidebarMenuName) : owner);
    menuPopover_->insert_action_group("railmenu", group);
    menuPopover_->set_has_arrow(false);
    menuPopover_->set_position(Gtk::PositionType::BOTTOM);
    // The popover hangs on the rail, not on the row, so its anchor point has to be turned into the
    // rail's coordinates. A row 200 wide and 30 high at (0, 100) gives the point (100, 115).
    menuPopover_->set_parent(*this);
    double x = 0, y = 0;
    anchor->translate_coordinates(*this, anchor->get_width() / 2.0, anchor->get_height() / 2.0, x, y);
    menuPopover_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    menuPopover_->popup();
    return true;
}

// Takes the popover down and off the rail at once, but hands its ownership to a posted task, so it
// is not destroyed inside a signal of its own. After release() the member is null and a second
// call returns at the top.
void OrlenRail::closeMenu() {
    if (!menuPopover_) return;
    menuPopover_->popdown();
    menuPopover_->unparent();
    MainQueue::post([menu = std::shared_ptr<Gtk::PopoverMenu>(menuPopover_.release())] {});
}

}  // namespace orlen
