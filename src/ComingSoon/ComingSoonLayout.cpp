/*
 * Maps layouts and filters to their ids and display text, and ids back to values. A value's enum
 * number is its row in a constant table, so reading text is an index and fromId is a scan.
 */
#include "ComingSoon/ComingSoonLayout.hpp"

namespace orlen {

namespace {

struct LayoutNames {
    std::string_view id, title, symbol;
};
// Rows must follow ComingSoonLayout::Case: agenda is 2, so its text sits in the third row.
constexpr std::array<LayoutNames, 5> layoutNames{{
    {"monthGrid", "Month grid", "calendar"},
    {"showBoard", "Show board", "rectangle.grid.1x2"},
    {"agenda", "Agenda", "list.bullet.below.rectangle"},
    {"posterTimeline", "Poster timeline", "photo.on.rectangle.angled"},
    {"shelves", "Shelves", "square.stack.3d.up"},
}};

struct FilterNames {
    std::string_view id, title;
};
// Rows follow ComingSoonFilter::Case in the same way.
constexpr std::array<FilterNames, 3> filterNames{{
    {"everything", "Everything"},
    {"episodes", "Episodes"},
    {"films", "Films"},
}};

}  // namespace

std::optional<ComingSoonLayout> ComingSoonLayout::fromId(std::string_view id) {
    for (Case c : allCases)
        if (layoutNames[c].id == id) return ComingSoonLayout(c);
    return std::nullopt;
}

ComingSoonLayout ComingSoonLayout::resolve(std::optional<std::string_view> stored) {
    if (!stored) return defaultLayout();
    // An unknown id, such as "Agenda" with a capital, falls back just as a missing one does.
    return fromId(*stored).value_or(defaultLayout());
}

std::string_view ComingSoonLayout::id() const { return layoutNames[case_].id; }
std::string_view ComingSoonLayout::title() const { return layoutNames[case_].title; }
std::string_view ComingSoonLayout::symbol() const { return layoutNames[case_].symbol; }

std::optional<ComingSoonFilter> ComingSoonFilter::fromId(std::string_view id) {
    for (Case c : allCases)
        if (filterNames[c].id == id) return ComingSoonFilter(c);
    return std::nullopt;
}

std::string_view ComingSoonFilter::id() const { return filterNames[case_].id; }
std::string_view ComingSoonFilter::title() const { return filterNames[case_].title; }

}  // namespace orlen
