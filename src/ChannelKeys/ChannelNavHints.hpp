#pragma once
// Where the remote's focus ring starts on a channel page that has none yet,
// and where the phone's trackpad pointer rests. The top-most, then left-most
// element of a page is its masthead (the service's logo), which no viewer on
// the sofa wants; these rules skip site furniture and menus and start on, in
// order: a title page's own Play control, the first card of a
// continue-watching row, the first card of the page, the first pressable
// element, and only then whatever comes first. Kinds are compared exactly.
// Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelKeys/RemoteNavPolicy.hpp"
#include "ChannelKeys/SpatialNav.hpp"

namespace orlen {

struct ChannelNavHints {
    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };

    // The target the ring starts on (a copy of one item's target); none for
    // an empty page. `items` in the survey's (document) order.
    static std::optional<SpatialNav::Target> firstStop(const std::vector<RemoteNavPolicy::Item>& items);
    // The heading names a row of titles the viewer is in the middle of
    // ("Continue Watching for Ben", "My List"...).
    static bool isResumeRow(std::string_view row);
    // The centre of the ringed item (`currentID`), or, when no item carries
    // that id, of the first stop; none when that box has no area.
    static std::optional<Point> trackpadHome(const std::vector<RemoteNavPolicy::Item>& items, int currentID);

private:
    // The first of `targets` in reading order: the top row is every target
    // within max(24, h / 2) of the top-most one's y (edge inside), and the
    // left-most of it wins; ties go to the earlier in the list.
    static std::optional<SpatialNav::Target> readingOrderFirst(const std::vector<SpatialNav::Target>& targets);
};

}  // namespace orlen
