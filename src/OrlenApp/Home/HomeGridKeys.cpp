/*
 * Moves, opens or clears the home grid's cursor by key name. The cursor is stored as a channel id,
 * so each press looks up its position among the visible channels, steps that index and stores the
 * id found there.
 */
#include "Home/HomeGridKeys.hpp"

#include <algorithm>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"

namespace orlen {

std::optional<int> HomeGridKeys::step(const std::string& key, int index, int count, int columns) {
    if (count <= 0) return std::nullopt;
    const int c = std::max(1, columns), last = count - 1;
    if (key == "Left") return std::clamp(index - 1, 0, last);
    if (key == "Right") return std::clamp(index + 1, 0, last);
    if (key == "Up") return std::clamp(index - c, 0, last);
    // With 7 tiles in 3 columns, Down from index 5 gives 8 and is clamped to 6; Up from index 1
    // gives -2 and lands on 0.
    if (key == "Down") return std::clamp(index + c, 0, last);
    return std::nullopt;
}

bool HomeGridKeys::handle(const std::string& key, ChannelState& state, ChannelPresence& presence) {
    if (!state.showingChannels.get() || state.active.get() || !state.cursor.get()) return false;
    const std::vector<Channel> visible = presence.visible();
    const std::string cursor = *state.cursor.get();
    auto it = std::find_if(visible.begin(), visible.end(), [&](const Channel& c) { return c.id == cursor; });
    if (it == visible.end()) {
        state.cursor = std::nullopt;  // the channel left home
        return false;
    }
    if (key == "Return") {
        state.open(*it);
        return true;
    }
    if (key == "Escape") {
        state.cursor = std::nullopt;
        return true;
    }
    // At an edge the step returns the same index, and the key still counts as taken.
    auto to = step(key, static_cast<int>(it - visible.begin()), static_cast<int>(visible.size()), state.gridColumns);
    if (!to) return false;
    state.cursor = visible[static_cast<size_t>(*to)].id;
    return true;
}

std::function<bool(const std::string&)> HomeGridKeys::hook(ChannelState& state, ChannelPresence& presence) {
    // Both objects are captured by reference and must outlive the returned function.
    return [&state, &presence](const std::string& key) { return handle(key, state, presence); };
}

}  // namespace orlen
