#pragma once
// The Coming Soon screen's five layouts and three filters, and the switches
// tests give the feed builder.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace orlen {

class ComingSoonLayout {
public:
    enum Case : std::uint8_t { monthGrid, showBoard, agenda, posterTimeline, shelves };

    constexpr ComingSoonLayout(Case value) : case_(value) {}

    // In the order the screen's capsules list them.
    static constexpr std::array<Case, 5> allCases{monthGrid, showBoard, agenda, posterTimeline, shelves};
    static constexpr ComingSoonLayout defaultLayout() { return agenda; }
    // The preference holding the chosen layout's id.
    // The user's layout is stored as ComingSoonSettings::layout.

    // The layout whose id is exactly `id` (letter case included), or none.
    static std::optional<ComingSoonLayout> fromId(std::string_view id);
    // A stored preference's layout: its exact id's, else the default.
    static ComingSoonLayout resolve(std::optional<std::string_view> stored);

    constexpr Case value() const { return case_; }
    std::string_view id() const;      // "monthGrid"...
    std::string_view title() const;   // "Month grid"...
    std::string_view symbol() const;  // the symbol image's name: "calendar"...

    constexpr bool operator==(const ComingSoonLayout&) const = default;

private:
    Case case_;
};

class ComingSoonFilter {
public:
    enum Case : std::uint8_t { everything, episodes, films };

    constexpr ComingSoonFilter(Case value) : case_(value) {}

    static constexpr std::array<Case, 3> allCases{everything, episodes, films};
    static std::optional<ComingSoonFilter> fromId(std::string_view id);

    constexpr Case value() const { return case_; }
    std::string_view id() const;     // "everything", "episodes", "films"
    std::string_view title() const;  // "Everything", "Episodes", "Films"

    constexpr bool operator==(const ComingSoonFilter&) const = default;

private:
    Case case_;
};

// What a test asks of one feed build; the application builds with the
// defaults.
struct ComingSoonTestHooks {
    // A day's films entry before its episodes instead of after them.
    bool filmsFirst = false;
    // A film's arrival day in the screen's calendar instead of New York's.
    bool filmDayInScreenZone = false;

    bool operator==(const ComingSoonTestHooks&) const = default;
};

}  // namespace orlen

template <>
struct std::hash<orlen::ComingSoonLayout> {
    std::size_t operator()(orlen::ComingSoonLayout layout) const noexcept { return layout.value(); }
};
template <>
struct std::hash<orlen::ComingSoonFilter> {
    std::size_t operator()(orlen::ComingSoonFilter filter) const noexcept { return filter.value(); }
};
