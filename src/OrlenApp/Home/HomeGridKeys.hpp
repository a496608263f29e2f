#pragma once
// The keys of the home grid's cursor: the handler the application installs as
// ShortcutStore::gridKey (the phone and the Siri Remote send their directions
// through it too). While the home grid is shown and a cursor is set, Left and
// Right step one tile, Up and Down one row (ChannelState::gridColumns, at
// least 1), all clamped to the first and last tile; Return opens the cursor's
// channel and Escape clears the cursor.
#include <functional>
#include <optional>
#include <string>

namespace orlen {

class ChannelPresence;
class ChannelState;

struct HomeGridKeys {
    // The cursor's new position for an arrow key, from position `index` among
    // `count` tiles in rows of `columns`; none for any other key.
    static std::optional<int> step(const std::string& key, int index, int count, int columns);

    // Answers whether it took the key.
    static bool handle(const std::string& key, ChannelState& state, ChannelPresence& presence);
    // The hook for ShortcutStore::gridKey over these two objects.
    static std::function<bool(const std::string&)> hook(ChannelState& state, ChannelPresence& presence);
};

}  // namespace orlen
