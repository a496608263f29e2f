/*
 * Holds the offered rows and the key of the focused one, and leaves to RailRowOrder which key a
 * step or a redraw leads to. Focus is kept by key, not by position, so it can outlast a replaced
 * list.
 */
#include "Rail/RailFocus.hpp"

#include <algorithm>

#include "ChannelKeys/RailRowOrder.hpp"

namespace orlen {

std::vector<std::string> RailFocus::keys() const {
    std::vector<std::string> out;
    for (auto& r : rows_) out.push_back(r.key);
    return out;
}

std::optional<std::string> RailFocus::focusedTitle() const {
    if (!key.get()) return std::nullopt;
    for (auto& r : rows_)
        if (r.key == *key.get()) return r.title;
    return std::nullopt;
}

void RailFocus::offer(std::vector<Row> rows) {
    std::optional<int> wasAt;
    // The old position must be taken before rows_ is replaced; it tells keep where the focus was
    // if its row is gone.
    auto old = keys();
    if (key.get()) {
        auto it = std::find(old.begin(), old.end(), *key.get());
        if (it != old.end()) wasAt = static_cast<int>(it - old.begin());
    }
    rows_ = std::move(rows);
    if (!key.get()) return;  // a redraw never takes the focus from the grid
    auto kept = RailRowOrder::keep(key.get(), keys(), wasAt);
    if (kept != key.get()) key = kept;
}

bool RailFocus::enter() {
    auto first = RailRowOrder::step(keys(), std::nullopt, +1);
    if (!first) return false;
    key = first;
    return true;
}

bool RailFocus::press(const std::string& k) {
    if (k == "Up" || k == "Down") {
        auto next = RailRowOrder::step(keys(), key.get(), k == "Up" ? -1 : +1);
        if (!next) return false;
        if (next != key.get()) key = next;
        return true;
    }
    if (k == "Return") {
        if (!key.get()) return false;
        auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.key == *key.get(); });
        // A focused key without a row leaves the press untaken and the focus as it is.
        if (it == rows_.end()) return false;
        // Copied, because an offer made inside the action would destroy the row that holds it.
        auto act = it->act;  // the action may offer new rows
        if (act) act();
        key = std::nullopt;  // opening a row ends the walk
        return true;
    }
    return false;
}

}  // namespace orlen
