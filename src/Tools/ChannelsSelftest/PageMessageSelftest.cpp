/*
 * Feeds hand-built JSON messages to the inherited decode, then tries the helpers that format text
 * lines, and returns a text for each check that fails. The checks do not stop at a failure, so one
 * does not hide the next.
 */
#include "ChannelsSelftest/PageMessageSelftest.hpp"

#include <cmath>

namespace orlen {

std::vector<std::string> PageMessageSelftest::selftest() {
    std::vector<std::string> failures;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) failures.push_back("page message: " + what);
    };
    using nlohmann::json;
    check(decode(json::array()).kind == Kind::ignored, "an array is ignored");
    check(decode(json{{"value", 2}}).kind == Kind::ignored, "no action is ignored");
    check(decode(json{{"action", "other"}}).kind == Kind::ignored, "an unknown action is ignored");
    auto rate = decode(json{{"action", "rate"}});
    check(rate.kind == Kind::rate && rate.rate == 1.0 && rate.rateFinite, "a rate without value reads 1.0");
    // Text is not converted: "2" falls back to 1.0 just as a missing value does.
    check(decode(json{{"action", "rate"}, {"value", "2"}}).rate == 1.0, "a text rate reads 1.0");
    check(decode(json{{"action", "rate"}, {"value", 1.5}}).rate == 1.5, "rate 1.5");
    check(!decode(json{{"action", "rate"}, {"value", NAN}}).rateFinite, "NaN is not finite");
    check(decode(json{{"action", "watching"}, {"title", "T"}}).kind == Kind::ignored, "watching without url");
    check(decode(json{{"action", "watching"}, {"title", "T"}, {"url", 3}}).kind == Kind::ignored,
          "watching with a number url");
    auto w = decode(json{{"action", "watching"}, {"title", "T"}, {"url", "https://a/"}});
    check(w.kind == Kind::watching && w.title == "T" && w.url == "https://a/", "watching read");
    // The number 1 does not count as true; the flag needs a JSON boolean.
    check(!decode(json{{"action", "fullscreen"}, {"on", 1}}).on, "fullscreen on 1 reads false");
    check(decode(json{{"action", "fullscreen"}, {"on", true}}).on, "fullscreen on true");
    auto d = decode(json{{"action", "doubletoggle"}});
    check(d.host == "?" && d.ring == "[]", "doubletoggle defaults");
    // Time 0 prints as the Unix epoch. The CR and LF in the host become visible backslash escapes,
    // so the entry ends at its one real line break.
    check(keyEventLine(0, "a\r\nb", "[]") == "1970-01-01T00:00:00Z host=a\\r\\nb ring=[]\n", "line breaks escaped");
    check(oneLine(std::string(5000, 'x')).size() == fieldCap, "fields capped");
    // The two bytes are one UTF-8 character, so a cap of one byte drops it whole and leaves an
    // empty text.
    check(oneLine("\xC3\xA9", 1).empty(), "cap never splits a character");
    return failures;
}

}  // namespace orlen
