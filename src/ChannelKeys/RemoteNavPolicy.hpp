#pragma once
// Rules over the elements the page collector reads from a channel page: which
// of them a D-pad move may land on (duplicates, off-screen slides, furniture
// and menus left out), which painted video is the film being watched, and
// whether a label names a primary play control. Boxes are page points from the
// viewport's top-left corner.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelKeys/SpatialNav.hpp"

namespace orlen {

struct RemoteNavPolicy {
    struct Item {
        SpatialNav::Target target;
        std::string kind;  // "content", "menu", "chrome" or "other"
        bool actionable = false;
        std::string row;  // the heading of a content card's row; not read here
        bool isPrimary() const;
        bool operator==(const Item&) const = default;
    };

    struct Video {
        double x = 0, y = 0, w = 0, h = 0;
        double viewportShare = 0;  // 0 to 1
        bool fullscreen = false;
        bool paused = false;
        bool ended = false;
        bool muted = false;
        int readyState = 0;  // HTML media ready state, 0 to 4
        bool operator==(const Video&) const = default;
    };

    static const std::vector<std::string>& primaryPrefixes();  // 13, lower case
    static const std::vector<std::string>& pagerLabels();      // 9, lower case

    // Without default-ignorable code points, trimmed of white space, lower-cased.
    static std::string normalize(std::string_view label);
    // "HomeHome" read once: a label of 4 or more characters, an even count,
    // whose halves are equal; anything else unchanged.
    static std::string undoubled(std::string_view label);
    static bool isPrimaryLabel(std::string_view label);
    static std::vector<Item> mergeDuplicates(const std::vector<Item>& items);
    // The targets a move may land on; viewportWidth 0 or less cuts nothing.
    static std::vector<SpatialNav::Target> pool(const std::vector<Item>& items, double viewportWidth);
    static std::optional<Video> filmVideo(const std::vector<Video>& videos, const std::vector<Item>& items);

    // The label rules the pool and merge stand on; a test may swap one for a
    // broken one to see the self-test catch it.
    struct Rules {
        bool (*isPrimary)(std::string_view);
        std::string (*undoubled)(std::string_view);
    };
    static Rules standardRules() { return {&RemoteNavPolicy::isPrimaryLabel, &RemoteNavPolicy::undoubled}; }
    static std::vector<Item> mergeDuplicates(const std::vector<Item>& items, const Rules& rules);
    static std::vector<SpatialNav::Target> pool(const std::vector<Item>& items, double viewportWidth, const Rules& rules);
};

}  // namespace orlen
