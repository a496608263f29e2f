/*
 * Turns the live sidebar state and the preferences into a popup menu and runs the choices made in
 * it. entries() produces a plain list of labels, ticks and closures; open() converts that list
 * into a Gio menu model with an action group, while choose() runs the same closures by label with
 * no popover involved. A pick in the popover is posted to the main queue and guarded by life_, so
 * it does nothing once the RailMenu is gone. The closures refer to the objects passed in Parts,
 * which must therefore outlive them.
 */
#include "RailView/RailMenu.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>

#include "MenuKit/PopoverMenuName.hpp"
#include "Platform/MainQueue.hpp"
#include "Rail/RailSettings.hpp"
#include "Rail/RailState.hpp"
#include "RailView/RailRules.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

namespace {

using Kind = RailMenu::Entry::Kind;

// "Title (chord)", or the title alone when the action has no chord.
std::string withChords(const std::string& title, const std::vector<std::string>& chords) {
    // Empty chords are skipped: {"A", "", "B"} gives "Title (A, B)", and {""} gives the bare
    // title.
    std::string list;
    for (const auto& c : chords) {
        if (c.empty()) continue;
        if (!list.empty()) list += ", ";
        list += c;
    }
    return list.empty() ? title : title + " (" + list + ")";
}

RailMenu::Entry separator() { return {Kind::separator, {}, false, {}, {}}; }

// A radio choice: choosing it while ticked changes nothing.
RailMenu::Entry radio(const std::string& label, bool ticked, std::function<void()> turnOn) {
    // The tick is the one from when the entry was built, not from when it is chosen, so an entry
    // is only valid for a freshly built list.
    return {Kind::toggle, label, ticked,
            [ticked, turnOn = std::move(turnOn)] {
                if (!ticked) turnOn();
            },
            {}};
}

}  // namespace

RailMenu::RailMenu(Parts parts) : parts_(std::move(parts)) {}

// The flag goes false before the popover is torn down: a choice still queued finds it false or
// already expired and is dropped.
RailMenu::~RailMenu() {
    *life_ = false;
    close();
}

std::vector<RailMenu::Entry> RailMenu::entries() const {
    RailState& rail = parts_.rail;
    Defaults& defaults = parts_.defaults;
    const std::string mode = rail.mode().get();
    // The closures keep the bare pointer, so only string literals or other text that outlives the
    // menu may be passed.
    auto setMode = [&rail](const char* m) { return [&rail, m] { rail.setMode(m); }; };
    std::vector<Entry> out;
    // The pin chord is passed on to the page, so this entry names none.
    out.push_back(radio("Always Shown", mode == "always", setMode("always")));
    out.push_back(radio("Shown at Home", mode == "home", setMode("home")));
    out.push_back(radio("Autohide", mode == "autohide", setMode("autohide")));
    out.push_back(separator());
    const std::string toggle = parts_.shortcuts.primary(ShortcutAction::toggleSidebar).display();
    out.push_back({Kind::button, withChords(rail.collapsed.get() ? "Show Sidebar" : "Hide Sidebar", {toggle}), false,
                   [&rail] {
                       rail.hovering = false;
                       // The value is read again when the entry runs, whereas the label was fixed
                       // when the list was built.
                       rail.collapsed = !rail.collapsed.get();
                   },
                   {}});
    const bool peek = RailState::peekEnabled(defaults);
    out.push_back({Kind::toggle,
                   withChords("Peek While Stepping Channels",
                              {parts_.shortcuts.primary(ShortcutAction::previousChannel).display(),
                               parts_.shortcuts.primary(ShortcutAction::nextChannel).display()}),
                   peek,
                   [&defaults, peek] { RailSettings::railPeekOnStep.write(defaults, !peek); },
                   {}});
    out.push_back(separator());
    // The closed look is written to the preference; the sidebar state picks it up.
    // A stored look that is neither leaves both entries without a tick.
    std::string closed = rail.closedStyle().get();
    // With nothing stored, or one of the two known looks, the tick follows the sidebar state
    // instead.
    if (auto stored = RailSettings::railClosedStyle.stored(defaults);
        stored && *stored != "hidden" && *stored != "strip")
        closed = *stored;
    auto storeClosed = [&defaults](const char* style) {
        return [&defaults, style] { RailSettings::railClosedStyle.write(defaults, style); };
    };
    out.push_back({Kind::submenu, "When Closed", false, {},
                   {radio("Hidden", closed == "hidden", storeClosed("hidden")),
                    radio("Icon Strip", closed == "strip", storeClosed("strip"))}});
    const std::string height = RailSettings::sidebarHeight.read(defaults);
    auto storeHeight = [&defaults](const char* h) {
        return [&defaults, h] { RailSettings::sidebarHeight.write(defaults, std::string(h)); };
    };
    out.push_back({Kind::submenu, "Height", false, {},
                   {radio("Full", height == "full", storeHeight("full")),
                    radio("Responsive", height == "responsive", storeHeight("responsive"))}});
    out.push_back(separator());
    out.push_back({Kind::button, "Sidebar Settings…", false, parts_.openSettings, {}});
    return out;
}

// Splits at the first slash: "When Closed/Icon Strip" looks for "When Closed", then its child
// "Icon Strip". Labels must match whole, chord included. The closure runs at once, and true means
// it ran, even if a ticked radio changed nothing. A submenu named alone has no closure and gives
// false.
bool RailMenu::choose(const std::string& path) {
    const auto slash = path.find('/');
    const std::string first = path.substr(0, slash);
    for (auto& entry : entries()) {
        if (entry.label != first) continue;
        if (slash == std::string::npos) {
            if (!entry.act) return false;
            entry.act();
            return true;
        }
        for (auto& child : entry.children)
            if (child.label == path.substr(slash + 1) && child.act) {
                child.act();
                return true;
            }
    }
    return false;
}

void RailMenu::open(Gtk::Widget& anchor, double x, double y) {
    close();
    auto group = Gio::SimpleActionGroup::create();
    // One counter serves all nesting levels, so names never clash: "Always Shown" is e0, and
    // "Hidden" inside its submenu is e5.
    int next = 0;
    std::function<Glib::RefPtr<Gio::Menu>(const std::vector<Entry>&)> build =
        [&](const std::vector<Entry>& list) {
            auto model = Gio::Menu::create();
            auto section = Gio::Menu::create();
            for (const auto& entry : list) {
                // A separator ends the running section, and GTK draws the line between sections;
                // the last section is appended after the loop.
                if (entry.kind == Kind::separator) {
                    model->append_section(section);
                    section = Gio::Menu::create();
                    continue;
                }
                if (entry.kind == Kind::submenu) {
                    section->append_submenu(entry.label, build(entry.children));
                    continue;
                }
                const std::string name = "e" + std::to_string(next++);
                // Run once the menu has gone: the choice may rebuild the sidebar.
                auto run = [act = entry.act, alive = std::weak_ptr<bool>(life_)] {
                    MainQueue::post([act, alive] {
                        if (auto a = alive.lock(); a && *a && act) act();
                    });
                };
                if (entry.kind == Kind::toggle)
                    group->add_action_bool(name, run, entry.ticked);
                else
                    group->add_action(name, run);
                // The prefix must equal the name the group is inserted under below, or the items
                // find no action and stay insensitive.
                section->append(entry.label, "railmenu." + name);
            }
            model->append_section(section);
            return model;
        };
    auto model = build(entries());
    popover_ = std::make_unique<Gtk::PopoverMenu>(model, Gtk::PopoverMenu::Flags::NESTED);
    PopoverMenuName::set(*popover_, menuName);
    popover_->insert_action_group("railmenu", group);
    popover_->set_has_arrow(false);
    popover_->set_position(Gtk::PositionType::BOTTOM);
    popover_->set_parent(anchor);
    popover_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    popover_->popup();
}

// Safe to repeat, since popover_ is empty after the first call. A menu the user dismisses stays
// held until the next open() or close().
void RailMenu::close() {
    if (!popover_) return;
    popover_->popdown();
    popover_->unparent();
    // The widget is detached now but deleted from the queue, so it is not destroyed inside one of
    // its own signal handlers.
    MainQueue::post([menu = std::shared_ptr<Gtk::PopoverMenu>(popover_.release())] {});
}

}  // namespace orlen
