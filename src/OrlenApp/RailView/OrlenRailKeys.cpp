// The wide sidebar and the remote: the rows the remote's walk goes through,
// the bridge it is armed on while this sidebar is on screen, and a row's
// action as Return runs it.
#include "RailView/OrlenRail.hpp"

#include <utility>

#include "ChannelKeys/RailRowOrder.hpp"
#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "MediaShell/ShellState.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailState.hpp"
#include "Rail/RemoteRailBridge.hpp"
#include "Watching/RecentlyWatched.hpp"

namespace orlen {

std::vector<RailFocus::Row> OrlenRail::focusRows() {
    std::map<std::string, RailFocus::Row> byKey;
    std::vector<RailRowOrder::Section> sections;
    for (const auto& section : RailSections::all()) {
        const std::string key = section.key;
        RailRowOrder::Section s;
        s.key = key;
        s.collapsed = key != "comingsoon" && collapsed_.contains(RailRules::sectionTitle(key));
        auto add = [&](std::string rowKey, std::string title, std::function<void()> act) {
            s.rows.push_back(rowKey);
            byKey[rowKey] = RailFocus::Row{rowKey, std::move(title), std::move(act)};
        };
        auto channel = [&](const Channel& c) { add("ch:" + c.id, c.name, [this, c] { parts_.channels.open(c); }); };
        if (key == "tv") {
            auto nested = [this](const Channel& c) { return parts_.presence.isNested(c); };
            const auto tv = tvChannels();
            const NestStyle style = nestStyle();
            for (const auto& c : RailRules::topLevel(tv, nested)) {
                channel(c);
                if (NestStyles::listsChildren(style, expanded_.contains(c.id)))
                    for (const auto& child : RailRules::children(c, tv, nested)) channel(child);
            }
            add("row:Add a service", "Add a service", [this] {
                if (parts_.showPicker) parts_.showPicker();
            });
        } else if (key == "music") {
            for (const auto& c : musicChannels()) channel(c);
        } else if (key == "recent") {
            for (const auto& item : parts_.recent.items())
                add("recent:" + item.id(), item.title,
                    [this, channelID = item.channelID, url = item.url] { openRecent(channelID, url); });
        } else if (key == "comingsoon") {
            add("row:Coming soon", "Coming soon", [this] { parts_.channels.showComingSoon(); });
        } else if (key == "library") {
            add("row:Everyone", "Everyone", [this] { parts_.channels.showingChannels = false; });
            for (const auto& peer : parts_.shell.model.familyPeers())
                add("peer:" + peer.name, peer.name, [this, name = peer.name] { selectLibrary(name); });
            add("row:Music", "Music", [this] { pressLibraryMode(LibraryViewModel::Mode::music); });
            add("row:Video", "Video", [this] { pressLibraryMode(LibraryViewModel::Mode::video); });
            if (parts_.addFolder) add("row:Add a folder", "Add a folder", [this] { parts_.addFolder(); });
        } else if (key == "cloud") {
            // Return on a cloud row does what its click does: the remote can open Dropbox.
            for (const auto& peer : parts_.shell.model.cloudPeers())
                add("cloud:" + peer.name, peer.name, [this, name = peer.name] { selectLibrary(name); });
            add("row:Connect a service", "Connect a service", [this] { connectService(); });
        }
        sections.push_back(std::move(s));
    }
    std::vector<RailFocus::Row> out;
    for (auto& key : RailRowOrder::flatten(sectionOrder_, sections)) out.push_back(std::move(byKey[key]));
    return out;
}

void OrlenRail::armRemoteBridge() {
    if (!parts_.bridge) return;
    parts_.focus.offer(focusRows());
    // The hooks may outlive this sidebar: they reach it only while it lives,
    // and answer as empty hooks after. The focus and the rail state outlive it.
    auto alive = [token = std::weak_ptr<bool>(life_)] {
        auto a = token.lock();
        return a && *a;
    };
    RailFocus& focus = parts_.focus;
    RailState& rail = parts_.rail;
    RemoteRailHooks hooks;
    hooks.isFocused = [alive, &focus] { return alive() && focus.key.get().has_value(); };
    hooks.focusedTitle = [alive, &focus]() -> std::optional<std::string> {
        if (!alive()) return std::nullopt;
        auto title = focus.focusedTitle();
        if (!title) return std::nullopt;
        return "in " + *title;
    };
    hooks.enter = [this, alive, &focus, &rail] {
        if (!alive()) return false;
        rail.holdForRemoteFocus();
        focus.offer(focusRows());
        const bool entered = focus.enter();
        if (!entered) rail.releaseRemoteFocus();
        return entered;
    };
    hooks.exit = [alive, &focus, &rail] {
        if (!alive()) return;
        focus.key = std::nullopt;
        rail.releaseRemoteFocus();
    };
    hooks.key = [alive, &focus, &rail](const std::string& k) {
        if (!alive()) return false;
        // The row's action may close or rebuild this sidebar: only the
        // focus and the rail state are touched after it.
        const bool taken = focus.press(k);
        if (taken && k == "Return") rail.releaseRemoteFocus();
        return taken;
    };
    parts_.bridge->arm(std::move(hooks), this);
}

void OrlenRail::disarmRemoteBridge() {
    // A sidebar leaving while another one holds the walk leaves it alone.
    if (!parts_.bridge || !parts_.bridge->armedBy(this)) return;
    parts_.focus.key = std::nullopt;
    parts_.bridge->disarm(this);
}

bool OrlenRail::activate(const std::string& key) {
    auto it = rowsByKey_.find(key);
    if (it == rowsByKey_.end() || !it->second.act) return false;
    auto act = it->second.act;  // the action may rebuild the rows
    act();
    return true;
}

}  // namespace orlen
