#include "Channels/WatchProbe.hpp"

namespace orlen {

std::optional<nlohmann::json> WatchProbe::read(const std::optional<std::string>& answer) {
    if (!answer) return std::nullopt;
    auto value = nlohmann::json::parse(*answer, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

bool WatchProbe::playing(const nlohmann::json& probe) {
    auto video = probe.find("video"), paused = probe.find("paused");
    return video != probe.end() && video->is_boolean() && video->get<bool>() && paused != probe.end() &&
           paused->is_boolean() && !paused->get<bool>();
}

nlohmann::json WatchProbe::tick(const Channel& channel, const nlohmann::json& probe) {
    auto text = [&](const char* key) {
        auto it = probe.find(key);
        return it != probe.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto t = probe.find("t");
    double current = t != probe.end() && t->is_number() ? t->get<double>() : 0.0;
    return nlohmann::json{{"channelID", channel.id},
                          {"storeChannelID", channel.storeChannelID()},
                          {"title", text("title")},
                          {"url", text("url")},
                          {"currentTime", current},
                          {"seconds", seconds}};
}

std::vector<std::string> WatchProbe::selftest() {
    std::vector<std::string> failures;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) failures.push_back("watch probe: " + what);
    };
    struct Row {
        const char* answer;
        bool object;
        bool playing;
    };
    static const Row rows[] = {
        {R"({"video":true,"paused":false})", true, true},
        {R"({"video":true,"paused":true})", true, false},
        {R"({"video":true})", true, false},
        {R"({"video":false,"paused":false})", true, false},
        {R"({"video":"true","paused":false})", true, false},
        {R"({"video":true,"paused":0})", true, false},
        {R"([1,2])", false, false},
        {R"(not json)", false, false},
    };
    for (const auto& r : rows) {
        auto probe = read(std::string(r.answer));
        check(probe.has_value() == r.object, std::string("object ") + r.answer);
        if (probe) check(playing(*probe) == r.playing, std::string("playing ") + r.answer);
    }
    check(!read(std::nullopt), "no answer");
    Channel hub;
    hub.id = "marvel";
    hub.parentID = "disneyplus";
    auto info = tick(hub, nlohmann::json{{"title", "T"}, {"t", 12.5}, {"url", 3}});
    check(info.size() == 6, "six keys");
    check(info["storeChannelID"] == "disneyplus" && info["channelID"] == "marvel", "hub ids");
    check(info["url"] == "" && info["currentTime"] == 12.5 && info["seconds"] == 5.0, "defaults and time");
    return failures;
}

}  // namespace orlen
