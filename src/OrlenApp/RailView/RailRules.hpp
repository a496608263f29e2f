#pragma once
// The wide sidebar's rules without a display: which sections draw a block and
// what their headers count, which TV channels stand at the top level and which
// sit under a hub, how a section drag reorders the sections and a header click
// stores the collapsed set, who owns the row highlight (the pointer or the
// remote's walk), the texts of headers and the close button, when the library
// rows are lit, and the menu of a channel row.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "MediaShell/LibraryViewModel.hpp"
#include "Rail/RailSections.hpp"

namespace orlen {

struct RailRules {
    // The folded sections and unfolded hubs are stored as
    // RailViewSettings::collapsed and expandedParents.
    static constexpr const char* sectionPrefix = "section:";

    // The display title of a section key; any unknown key reads "Library".
    static std::string sectionTitle(const std::string& key);
    // A section header's text: its title in capitals.
    static std::string sectionCaption(const std::string& key);

    // What the sections read to decide their blocks.
    struct Counts {
        std::size_t tv = 0;       // every TV channel, nested ones too
        std::size_t music = 0;
        std::size_t history = 0;  // the whole history, not only the rows shown
        std::size_t cloudPeers = 0;
        std::size_t familyPeers = 0;
    };
    // Whether the block of `key` is drawn at all: music only with a music
    // channel, Recently watched only with a history, every other always.
    static bool blockPresent(const std::string& key, const Counts& counts);
    // The count a header shows while collapsed (Library adds its Everyone,
    // Music and Video rows); none for Coming soon, which has no header.
    static std::optional<std::size_t> headerCount(const std::string& key, const Counts& counts);

    using NestedTest = std::function<bool(const Channel&)>;
    // The TV channels drawn as rows of their own: the ones not nested, and a
    // nested one whose parent has no row here (unknown, or not on home), so
    // no channel that is counted and kept on home is left out.
    static std::vector<Channel> topLevel(const std::vector<Channel>& tv, const NestedTest& nested);
    // The nested children of `parent` among `tv`, in order; never one left at the top level.
    static std::vector<Channel> children(const Channel& parent, const std::vector<Channel>& tv, const NestedTest& nested);

    // Flips `title` in the collapsed set; answers the set as stored (sorted).
    static std::vector<std::string> toggle(std::set<std::string>& collapsed, const std::string& title);
    // The section order after dropping the dragged text on the header `target`
    // ("section:" + key); none when nothing moves.
    static std::optional<std::vector<std::string>> moveSection(const std::vector<std::string>& order,
                                                               const std::string& dragged, const std::string& target);
    // The key a drag over a header marks: the target without its prefix.
    static std::optional<std::string> sectionHover(const std::optional<std::string>& target);
    // Flips `id` in the expanded hubs; answers the set as stored (sorted).
    static std::vector<std::string> toggleExpanded(std::set<std::string>& expanded, const std::string& id);

    // The highlight behind the row `key`: the pointer's row is filled and
    // wins; with no row under the pointer the walk's row is filled and ringed.
    struct Highlight {
        bool fill = false;
        bool ring = false;
        bool operator==(const Highlight&) const = default;
    };
    static Highlight highlight(const std::string& key, const std::optional<std::string>& hovered,
                               const std::optional<std::string>& focused);
    // The hovered row after the pointer left `key`: kept when another row
    // already claimed it, whatever order the events came in.
    static std::optional<std::string> afterLeave(const std::optional<std::string>& hovered, const std::string& key);

    static std::string headerTooltip(const std::string& title, bool collapsed, std::size_t count);
    static std::string headerAccessibility(const std::string& title, bool collapsed, std::size_t count);
    // The close button's tooltip with the current chord of the sidebar toggle.
    static std::string closeTooltip(const std::string& chord);

    // Which of the library's Everyone, Music and Video rows are lit.
    struct LibraryLit {
        bool everyone = false, music = false, video = false;
        bool operator==(const LibraryLit&) const = default;
    };
    static LibraryLit libraryLit(bool showingChannels, const std::optional<std::string>& selectedPeer,
                                 LibraryViewModel::Mode mode);
    // The mode after pressing the Music or Video row: its mode, or all again.
    static LibraryViewModel::Mode pressMode(LibraryViewModel::Mode current, LibraryViewModel::Mode row);

    // One entry of a channel row's menu.
    struct MenuEntry {
        std::string label;
        std::string action;  // "unnest", "nest", "mark-out", "mark-in", "detect", "remove", "webapp"
        bool operator==(const MenuEntry&) const = default;
    };
    struct ChannelFacts {
        std::optional<std::string> parentName{};  // the parent, when the catalogue has it
        bool nestedRow = false;                 // drawn nested under its parent
        bool noLoginNeeded = false;
        bool signedIn = false;
        bool hasOverride = false;  // the user marked it either way
        bool hasWebApp = false;
    };
    static std::vector<MenuEntry> channelMenu(const ChannelFacts& facts);

    // A cloud or family library row. A cloud row is "listing" while the
    // Dropbox library is offline and its listing runs.
    static bool listing(const std::string& name, bool reachable, bool scanning);
    // The count a library row shows: its visible items when online, else
    // "listing…" while listing, else "offline".
    static std::string libraryCount(bool reachable, bool listing, std::int64_t visible);
    // Online and listing rows are drawn whole, the others faded.
    static double libraryOpacity(bool reachable, bool listing) { return reachable || listing ? 1.0 : 0.7; }
    static std::string cloudTooltip(const std::string& name, const std::optional<std::string>& dropboxAccount);

    // The icon strip: which of Home and Library is lit (never both), and
    // whether a channel is (only while the channels show).
    struct StripLit {
        bool home = false, library = false;
        bool operator==(const StripLit&) const = default;
    };
    static StripLit stripLit(bool showingChannels, bool channelActive);
    static bool stripChannelLit(bool showingChannels, const std::optional<std::string>& activeID, const std::string& id);
    // The household's dots: the first five peers; the tooltip names every one.
    static constexpr std::size_t maxDots = 5;
    static std::vector<LibraryViewModel::PeerStatus> householdDots(const std::vector<LibraryViewModel::PeerStatus>& peers);
    static std::string householdTooltip(const std::vector<LibraryViewModel::PeerStatus>& peers);
    // The badge's name: this computer's peer name, else the user's real name
    // (an unknown one, as GLib reports it, counts as none).
    static std::string badgeName(const std::string& myPeerName, const std::string& realName);
    // The first character of `name`, in upper case; empty for an empty name.
    static std::string initial(const std::string& name);
};

}  // namespace orlen
