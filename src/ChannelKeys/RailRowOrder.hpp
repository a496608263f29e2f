#pragma once
// The sidebar's walking order: its sections flattened in the stored order, one
// step of the remote's focus walk, and where the focus lands after a redraw.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct RailRowOrder {
    using Key = std::optional<std::string>;

    struct Section {
        std::string key;                // the section key ("tv", "music"...)
        bool collapsed = false;         // its rows are skipped
        std::vector<std::string> rows;  // row keys in drawing order
        bool operator==(const Section&) const = default;
    };

    // The rows of the sections named by `order` (collapsed ones skipped, unknown
    // keys ignored), then those of sections `order` does not name, as given.
    static std::vector<std::string> flatten(const std::vector<std::string>& order, const std::vector<Section>& sections);
    // One step of the walk. Stops at both ends (never wraps, never clamps a long
    // jump); with no focus, or a focus that is gone, it lands on the first row.
    static Key step(const std::vector<std::string>& rows, const Key& from, int delta);
    // The focus after the rows changed: its own row when still there, else the
    // row now at its old index (clamped), never a new focus.
    static Key keep(const Key& key, const std::vector<std::string>& rows, std::optional<int> wasAt);

    // How the self-test prints a key and a row list.
    static std::string describe(const Key& key);
    static std::string describe(const std::vector<std::string>& rows);

    // The rules the self-test checks; a test may hand in altered ones.
    struct Rules {
        std::function<std::vector<std::string>(const std::vector<std::string>&, const std::vector<Section>&)> flatten =
            RailRowOrder::flatten;
        std::function<Key(const std::vector<std::string>&, const Key&, int)> step = RailRowOrder::step;
        std::function<Key(const Key&, const std::vector<std::string>&, std::optional<int>)> keep = RailRowOrder::keep;
    };
};

}  // namespace orlen
