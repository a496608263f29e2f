#pragma once
// The month grid's day panel: a card with the day's heading and either
// "Nothing lands on this day." or its episodes and films, each group under
// an upper-cased caption ("1 EPISODE", "3 FILMS"), every row followed by a
// divider, the list scrolling by itself once taller than 640.
#include <optional>
#include <string>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoonScreen/CSContext.hpp"

namespace Gtk {
class Widget;
}

namespace orlen {

struct CSDayPanel {
    static constexpr double listMaximum = 640;
    static constexpr double poster = 48;
    static constexpr const char* emptyText = "Nothing lands on this day.";

    static Gtk::Widget* make(const DayKey& key, const ComingSoonFeed::Day* day, const ComingSoonFeed& feed,
                             const CSContext& context);
    // The caption's text: "1 EPISODE", "2 EPISODES".
    static std::string caps(const std::string& text);
    static std::string count(std::size_t n, const std::string& one);
};

}  // namespace orlen
