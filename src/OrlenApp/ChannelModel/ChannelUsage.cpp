/*
 * Keeps each channel's open times in one stored JSON value and turns them into a ranking. Both the
 * writing and the ranking path begin by reading that value through store, which reduces whatever
 * it finds to lists of numbers, so neither has to check shapes again. The ranking is computed
 * afresh from the times on each call.
 */
#include "ChannelModel/ChannelUsage.hpp"

#include <algorithm>
#include <cmath>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelModelSettings.hpp"
#include "Platform/Clock.hpp"

namespace orlen {

ChannelUsage::Record ChannelUsage::store(const Defaults& defaults) {
    Record out;
    auto value = ChannelModelSettings::channelOpens.value(defaults);
    if (!value || !value->is_object()) return out;
    for (const auto& [id, times] : value->items()) {
        std::vector<double> list;
        if (times.is_array()) {
            for (const auto& t : times) {
                if (!t.is_number()) {
                    // One bad entry drops the id's whole list, but the id itself stays in the
                    // record with no opens.
                    list.clear();
                    break;
                }
                list.push_back(t.get<double>());
            }
        }
        out.emplace_back(id, std::move(list));
    }
    return out;
}

void ChannelUsage::record(const std::string& id, double at, Defaults& defaults) {
    Record rec = store(defaults);
    auto it = std::find_if(rec.begin(), rec.end(), [&](const auto& e) { return e.first == id; });
    if (it == rec.end()) it = rec.insert(rec.end(), {id, {}});
    it->second.push_back(at);
    // The size test guards the subtraction, since end() - kept would lie before begin() in a
    // shorter list. With 61 times the oldest one goes.
    if (it->second.size() > kept) it->second.erase(it->second.begin(), it->second.end() - kept);
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key_, times] : rec) out[key_] = times;
    ChannelModelSettings::channelOpens.write(defaults, std::move(out));
}

std::vector<std::string> ChannelUsage::topByRecency(const std::optional<std::string>& excluding, int limit, double now,
                                                    const std::function<bool(const std::string&)>& known,
                                                    const Defaults& defaults) {
    std::vector<std::pair<std::string, double>> scored;
    for (const auto& [id, times] : store(defaults)) {
        if (excluding && id == *excluding) continue;
        if (!known(id)) continue;
        double score = 0;
        // An open made right now adds 1 and one 259200 seconds old about 0.37, so two opens of
        // that age (0.74) rank below one fresh open. An id without times scores 0 and can still be
        // listed.
        for (double t : times) score += std::exp(-(now - t) / decaySeconds);
        scored.emplace_back(id, score);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> out;
    for (const auto& s : scored) {
        if (static_cast<int>(out.size()) >= limit) break;
        out.push_back(s.first);
    }
    return out;
}

}  // namespace orlen
