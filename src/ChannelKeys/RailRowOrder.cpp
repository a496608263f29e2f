/*
 * Builds the visible list of sidebar rows and moves or repairs a selection within it. The
 * selection is a row's key rather than its position, so each function looks it up again in the
 * rows it is given.
 */
#include "ChannelKeys/RailRowOrder.hpp"

#include <algorithm>
#include <map>

namespace orlen {

std::vector<std::string> RailRowOrder::flatten(const std::vector<std::string>& order,
                                               const std::vector<Section>& sections) {
    std::map<std::string, const Section*> byKey;
    for (auto& s : sections) byKey[s.key] = &s;  // a later section with the same key stands for it
    std::vector<std::string> out;
    auto append = [&](const Section& s) {
        if (!s.collapsed) out.insert(out.end(), s.rows.begin(), s.rows.end());
    };
    // Keys in the order that match no section are passed over.
    for (auto& key : order)
        if (auto it = byKey.find(key); it != byKey.end()) append(*it->second);
    // Sections missing from the order follow in their given sequence, so a new one still shows.
    for (auto& s : sections)
        if (std::find(order.begin(), order.end(), s.key) == order.end()) append(s);
    return out;
}

RailRowOrder::Key RailRowOrder::step(const std::vector<std::string>& rows, const Key& from, int delta) {
    if (rows.empty()) return std::nullopt;
    if (from) {
        auto it = std::find(rows.begin(), rows.end(), *from);
        if (it != rows.end()) {
            long t = static_cast<long>(it - rows.begin()) + delta;
            if (t >= 0 && t < static_cast<long>(rows.size())) return rows[t];
            // No wrapping: a step past either end stays on the current row.
            return from;
        }
    }
    // With no selection, or one no longer listed, the first row is chosen whatever the delta.
    return rows.front();
}

RailRowOrder::Key RailRowOrder::keep(const Key& key, const std::vector<std::string>& rows, std::optional<int> wasAt) {
    if (rows.empty() || !key) return std::nullopt;
    if (std::find(rows.begin(), rows.end(), *key) != rows.end()) return key;
    if (!wasAt) return rows.front();
    int last = static_cast<int>(rows.size()) - 1;
    // The row now in the old place takes over. If position 3 of four rows vanishes, three remain
    // and position 2 is chosen.
    return rows[std::min(last, std::max(*wasAt, 0))];
}

std::string RailRowOrder::describe(const Key& key) { return key ? "\"" + *key + "\"" : "nil"; }

std::string RailRowOrder::describe(const std::vector<std::string>& rows) {
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) out += (i ? ", \"" : "\"") + rows[i] + "\"";
    return out + "]";
}

}  // namespace orlen
