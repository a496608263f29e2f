/*
 * Maps each shelf to its raw text, heading and tile ratio; `fromRaw` searches the texts `rawValue`
 * gives, so the two cannot disagree.
 */
#include "MediaShell/ShelfID.hpp"

namespace orlen {

std::optional<ShelfID> ShelfID::fromRaw(std::string_view raw) {
    for (Value v : all)
        if (ShelfID(v).rawValue() == raw) return ShelfID(v);
    return std::nullopt;
}

std::string_view ShelfID::rawValue() const {
    switch (value_) {
        case keepWatching: return "keepWatching";
        case films: return "films";
        case music: return "music";
    }
    // Reached only when `value_` holds no named case, such as a number cast to `Value`.
    return "films";
}

std::string_view ShelfID::title() const {
    switch (value_) {
        case keepWatching: return "Keep watching";
        case films: return "Films";
        case music: return "Music";
    }
    return "Films";
}

double ShelfID::ratio() const { return value_ == music ? 1.0 : 2.0 / 3.0; }

}  // namespace orlen
