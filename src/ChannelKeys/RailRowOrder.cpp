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
    for (auto& key : order)
        if (auto it = byKey.find(key); it != byKey.end()) append(*it->second);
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
            return from;
        }
    }
    return rows.front();
}

RailRowOrder::Key RailRowOrder::keep(const Key& key, const std::vector<std::string>& rows, std::optional<int> wasAt) {
    if (rows.empty() || !key) return std::nullopt;
    if (std::find(rows.begin(), rows.end(), *key) != rows.end()) return key;
    if (!wasAt) return rows.front();
    int last = static_cast<int>(rows.size()) - 1;
    return rows[std::min(last, std::max(*wasAt, 0))];
}

std::string RailRowOrder::describe(const Key& key) { return key ? "\"" + *key + "\"" : "nil"; }

std::string RailRowOrder::describe(const std::vector<std::string>& rows) {
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) out += (i ? ", \"" : "\"") + rows[i] + "\"";
    return out + "]";
}

std::vector<std::string> RailRowOrder::selftest() { return selftest(Rules{}); }

std::vector<std::string> RailRowOrder::selftest(const Rules& rules) {
    using Rows = std::vector<std::string>;
    std::vector<std::string> failures;
    auto check = [&](const std::string& name, const auto& got, const auto& wanted) {
        if (got != wanted)
            failures.push_back("rail rows " + name + ": got " + describe(got) + ", wanted " + describe(wanted));
    };
    const Section music{"music", false, {"ch:suno"}};
    const Section recent{"recent", false, {"recent:0"}};
    const Section tv{"tv", false, {"ch:hbo", "ch:crunchyroll", "add:service"}};
    const Section library{"library", true, {"lib:everyone", "lib:music"}};
    const Section cloud{"cloud", false, {"cloud:dropbox"}};
    const Rows tvRows = tv.rows;

    check("the stored order wins", rules.flatten({"tv", "music", "recent", "library"}, {music, recent, tv, library}),
          Rows{"ch:hbo", "ch:crunchyroll", "add:service", "ch:suno", "recent:0"});
    check("a dragged order", rules.flatten({"tv", "recent", "music"}, {tv, music, recent}),
          Rows{"ch:hbo", "ch:crunchyroll", "add:service", "recent:0", "ch:suno"});
    check("a collapsed section is skipped", rules.flatten({"tv", "library"}, {tv, library}), tvRows);
    check("an unknown section still draws", rules.flatten({"tv"}, {tv, cloud}),
          Rows{"ch:hbo", "ch:crunchyroll", "add:service", "cloud:dropbox"});
    check("a stale section name is ignored", rules.flatten({"gone", "tv"}, {tv}), tvRows);
    check("nothing to walk", rules.flatten({"tv"}, {}), Rows{});

    const Rows abc = {"a", "b", "c"};
    const Key a = "a", b = "b", c = "c";
    check("entering lands on the first row", rules.step(abc, std::nullopt, +1), a);
    check("down", rules.step(abc, a, +1), b);
    check("up", rules.step(abc, b, -1), a);
    check("down at the bottom stays", rules.step(abc, c, +1), c);
    check("up at the top stays", rules.step(abc, a, -1), a);
    check("a vanished row restarts", rules.step(abc, std::string("gone"), +1), a);
    check("an empty rail has nowhere to go", rules.step({}, a, +1), Key{});

    check("the ring follows its row", rules.keep(c, {"x", "c", "y"}, 2), c);
    check("a gone row lands nearby", rules.keep(c, {"x", "y", "z"}, 2), Key{"z"});
    check("an index past the end clamps", rules.keep(c, {"x"}, 2), Key{"x"});
    return failures;
}

}  // namespace orlen
