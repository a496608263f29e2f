/*
 * Checks how read parses a page's answer, how playing judges it, and what tick builds from such an
 * answer for a channel; failures come back as texts.
 */
#include "ChannelsSelftest/WatchProbeSelftest.hpp"

namespace orlen {

std::vector<std::string> WatchProbeSelftest::selftest() {
    std::vector<std::string> failures;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) failures.push_back("watch probe: " + what);
    };
    struct Row {
        const char* answer;
        bool object;
        bool playing;
    };
    // playing needs real JSON booleans, video true and paused false. A missing paused, the text
    // "true" or a 0 reads as not playing.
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
    // Counted before the lookups below, because operator[] on a non-const object adds a missing
    // key.
    check(info.size() == 6, "six keys");
    check(info["storeChannelID"] == "disneyplus" && info["channelID"] == "marvel", "hub ids");
    // The number given as url reads as empty text, and t comes back as currentTime.
    check(info["url"] == "" && info["currentTime"] == 12.5 && info["seconds"] == 5.0, "defaults and time");
    return failures;
}

}  // namespace orlen
