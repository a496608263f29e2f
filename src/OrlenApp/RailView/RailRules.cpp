/*
 * Answers the wide sidebar's and the icon strip's questions as plain functions of their arguments,
 * with no state of its own. The caller owns the collapsed and expanded sets, the section order and
 * the hovered row: toggle changes the set it is handed, while moveSection and afterLeave return a
 * new value to store. topLevel and children divide one channel list between them by the same
 * nesting test, so both must be given the same list and the same test.
 */
#include "RailView/RailRules.hpp"

#include <algorithm>

#include <glib.h>

#include "Home/BadgeInitial.hpp"
#include "MediaShell/Pluralize.hpp"

namespace orlen {

std::string RailRules::sectionTitle(const std::string& key) {
    if (key == "library") return "Library";
    return RailSections::title(key).value_or("Library");
}

std::string RailRules::sectionCaption(const std::string& key) {
    std::string caption = sectionTitle(key);
    // Works byte by byte. The unsigned char parameter keeps bytes above 127 from reaching
    // std::toupper as negative values, which it does not accept.
    std::transform(caption.begin(), caption.end(), caption.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return caption;
}

bool RailRules::blockPresent(const std::string& key, const Counts& counts) {
    if (key == "music") return counts.music > 0;
    if (key == "recent") return counts.history > 0;
    return true;
}

std::optional<std::size_t> RailRules::headerCount(const std::string& key, const Counts& counts) {
    if (key == "tv") return counts.tv;
    if (key == "music") return counts.music;
    if (key == "recent") return counts.history;
    if (key == "comingsoon") return std::nullopt;
    if (key == "cloud") return counts.cloudPeers;
    // Library and every key not named above end here: with two family peers the header counts 5,
    // the peers and three fixed rows.
    return counts.familyPeers + 3;
}

std::vector<Channel> RailRules::topLevel(const std::vector<Channel>& tv, const NestedTest& nested) {
    // The ids are gathered in a pass of their own because a child may stand before its parent in
    // tv.
    std::set<std::string> ids;
    for (const auto& c : tv) ids.insert(c.id);
    std::vector<Channel> out;
    for (const auto& c : tv) {
        // A parent that is itself nested still has its row when its own
        // parent has none; one level of hubs is all the catalogue holds.
        const bool underARow = nested(c) && c.parentID && ids.contains(*c.parentID) && *c.parentID != c.id;
        // Take hub A, B nested under A, and C nested under an id that is not in the list: the
        // result is A and C, and B is left to children(A). A channel that names itself as its
        // parent stays here too, since children skips it.
        if (!underARow) out.push_back(c);
    }
    return out;
}

std::vector<Channel> RailRules::children(const Channel& parent, const std::vector<Channel>& tv,
                                         const NestedTest& nested) {
    std::vector<Channel> out;
    // The counterpart of topLevel: when the parent is not in tv, its nested channels are already
    // rows of their own there, and returning them here would show them twice.
    if (!std::any_of(tv.begin(), tv.end(), [&](const Channel& c) { return c.id == parent.id; })) return out;
    for (const auto& c : tv)
        if (c.id != parent.id && c.parentID == parent.id && nested(c)) out.push_back(c);
    return out;
}

std::vector<std::string> RailRules::toggle(std::set<std::string>& collapsed, const std::string& title) {
    // erase returns how many entries it removed, so zero means the title was absent and has to go
    // in.
    if (!collapsed.erase(title)) collapsed.insert(title);
    return {collapsed.begin(), collapsed.end()};
}

std::optional<std::vector<std::string>> RailRules::moveSection(const std::vector<std::string>& order,
                                                               const std::string& dragged, const std::string& target) {
    const std::string prefix = sectionPrefix;
    if (!dragged.starts_with(prefix) || !target.starts_with(prefix)) return std::nullopt;
    const std::string from = dragged.substr(prefix.size()), to = target.substr(prefix.size());
    auto i = std::find(order.begin(), order.end(), from);
    auto j = std::find(order.begin(), order.end(), to);
    if (i == order.end() || j == order.end() || from == to) return std::nullopt;
    // The target's index is taken in the old order but used after the removal, so a section lands
    // behind its target when dragged down and in front of it when dragged up. In a, b, c, dropping
    // a on c gives b, c, a, and dropping c on a gives c, a, b.
    const auto at = static_cast<std::size_t>(j - order.begin());
    std::vector<std::string> out = order;
    // i points into order, not into the copy, so it is turned into an offset first.
    out.erase(out.begin() + (i - order.begin()));
    out.insert(out.begin() + static_cast<long>(std::min(at, out.size())), from);
    return out;
}

std::optional<std::string> RailRules::sectionHover(const std::optional<std::string>& target) {
    if (!target) return std::nullopt;
    const std::string prefix = sectionPrefix;
    return target->starts_with(prefix) ? target->substr(prefix.size()) : *target;
}

std::vector<std::string> RailRules::toggleExpanded(std::set<std::string>& expanded, const std::string& id) {
    return toggle(expanded, id);
}

RailRules::Highlight RailRules::highlight(const std::string& key, const std::optional<std::string>& hovered,
                                          const std::optional<std::string>& focused) {
    // A hovered row silences the walk on all rows: with a hovered and b focused, a is filled
    // without a ring and b gets nothing.
    if (hovered) return {*hovered == key, false};
    const bool walk = focused && *focused == key;
    return {walk, walk};
}

std::optional<std::string> RailRules::afterLeave(const std::optional<std::string>& hovered, const std::string& key) {
    // When the pointer enters b before the leave of a arrives, hovered is already b; clearing it
    // then would lose b's highlight.
    if (hovered && *hovered == key) return std::nullopt;
    return hovered;
}

namespace {
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

std::string RailRules::headerTooltip(const std::string& title, bool collapsed, std::size_t count) {
    if (!collapsed) return "Hide " + lower(title);
    return "Show " + lower(title) + " (" + std::to_string(count) + " underneath)";
}

std::string RailRules::headerAccessibility(const std::string& title, bool collapsed, std::size_t count) {
    if (!collapsed) return title + ", expanded";
    return title + ", collapsed, " + std::to_string(count) + " items";
}

std::string RailRules::closeTooltip(const std::string& chord) {
    return "Close the sidebar (" + chord + "); move the pointer to the left edge to bring it back";
}

RailRules::LibraryLit RailRules::libraryLit(bool showingChannels, const std::optional<std::string>& selectedPeer,
                                            LibraryViewModel::Mode mode) {
    if (showingChannels) return {};
    // The first light depends on the peer alone and the other two on the mode alone, so music mode
    // with no peer selected lights both Everyone and Music.
    return {!selectedPeer.has_value(), mode == LibraryViewModel::Mode::music, mode == LibraryViewModel::Mode::video};
}

LibraryViewModel::Mode RailRules::pressMode(LibraryViewModel::Mode current, LibraryViewModel::Mode row) {
    // Pressing the row of the current mode releases it: music pressed in music mode gives all,
    // pressed in video mode it gives music.
    return current == row ? LibraryViewModel::Mode::all : row;
}

std::vector<RailRules::MenuEntry> RailRules::channelMenu(const ChannelFacts& f) {
    std::vector<MenuEntry> out;
    // Both nesting labels need the parent's name, so without one neither is offered, whatever
    // nestedRow says.
    if (f.parentName) {
        if (f.nestedRow)
            out.push_back({"Pull out from under " + *f.parentName, "unnest"});
        else
            out.push_back({"Nest under " + *f.parentName, "nest"});
    }
    // hasOverride is read only inside this block: a channel that needs no login gets neither the
    // marks nor the way back to detection.
    if (!f.noLoginNeeded) {
        out.push_back(f.signedIn ? MenuEntry{"Mark as not signed in", "mark-out"} : MenuEntry{"Mark as signed in", "mark-in"});
        if (f.hasOverride) out.push_back({"Detect sign-in automatically", "detect"});
    }
    // Added without a condition, so the menu is never empty.
    out.push_back({"Remove from home", "remove"});
    if (f.hasWebApp) out.push_back({"Open the web app", "webapp"});
    return out;
}

}  // namespace orlen

namespace orlen {

bool RailRules::listing(const std::string& name, bool reachable, bool scanning) {
    return !reachable && name == "Dropbox" && scanning;
}

std::string RailRules::libraryCount(bool reachable, bool listing, std::int64_t visible) {
    // Tested first, so an online library shows its count even when listing is true.
    if (reachable) return Pluralize::items(visible);
    return listing ? "listing\u2026" : "offline";
}

std::string RailRules::cloudTooltip(const std::string& name, const std::optional<std::string>& dropboxAccount) {
    if (name != "Dropbox") return name;
    if (dropboxAccount) return "Dropbox, signed in as " + *dropboxAccount;
    return "Dropbox, through rclone on this computer";
}

RailRules::StripLit RailRules::stripLit(bool showingChannels, bool channelActive) {
    // While a channel is open neither place is lit: true and true give false, false, and the light
    // belongs to stripChannelLit.
    return {showingChannels && !channelActive, !showingChannels};
}

bool RailRules::stripChannelLit(bool showingChannels, const std::optional<std::string>& activeID, const std::string& id) {
    // An empty activeID is unequal to every id, so no channel lights when none is active.
    return showingChannels && activeID == id;
}

std::vector<LibraryViewModel::PeerStatus> RailRules::householdDots(const std::vector<LibraryViewModel::PeerStatus>& peers) {
    // The smaller size keeps the end iterator inside the list: three peers give three, seven give
    // the first five.
    return {peers.begin(), peers.begin() + static_cast<std::ptrdiff_t>(std::min(peers.size(), maxDots))};
}

std::string RailRules::householdTooltip(const std::vector<LibraryViewModel::PeerStatus>& peers) {
    std::string out;
    for (const auto& p : peers) {
        // The break goes before each line but the first, so the text has no trailing one, and no
        // peers give an empty text.
        if (!out.empty()) out += "\n";
        out += p.name + ": " + (p.reachable ? "online" : "offline");
    }
    return out;
}

std::string RailRules::badgeName(const std::string& myPeerName, const std::string& realName) {
    return BadgeInitial::name(myPeerName, realName);
}

std::string RailRules::initial(const std::string& name) { return BadgeInitial::initial(name); }

}  // namespace orlen
