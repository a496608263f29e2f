/*
 * Words the sign-in notices, keeps the last sync event as one line of text, and supplies the
 * callback that reports how a sign-in ended. recordText and readRecord are the two halves of one
 * format and must change together.
 */
#include "ChannelSignIns/ChannelCloudSync.hpp"

#include <glib.h>

#include <charconv>
#include <cmath>
#include <ctime>

#include "MarivoneAccount/MarivonePro.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

namespace {

std::string countedSignIns(const char* verb, int count) {
    return std::string(verb) + " " + std::to_string(count) + " channel " + (count == 1 ? "sign-in" : "sign-ins");
}

}  // namespace

std::string ChannelCloudSync::Copy::names(const std::vector<std::string>& ids, const NameOf& nameOf) {
    if (ids.empty()) return "some services";
    std::vector<std::string> shown;
    // Without a lookup function, or when it finds no name, the id itself is shown.
    for (const auto& id : ids) shown.push_back(nameOf ? nameOf(id).value_or(id) : id);
    if (shown.size() == 1) return shown[0];
    if (shown.size() == 2) return shown[0] + " and " + shown[1];
    std::string text;
    // Stops before the last name, which takes the "and": three names give "A, B, " here and "and
    // C" below.
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) text += shown[i] + ", ";
    return text + "and " + shown.back();
}

std::string ChannelCloudSync::Copy::pushedTitle(int count) { return countedSignIns("Saved", count); }

std::string ChannelCloudSync::Copy::pulledTitle(int count) { return countedSignIns("Copied", count); }

std::string ChannelCloudSync::recordText(int channels, double now) {
    // Fractions of a second are dropped: 1714555800.9 with 7 channels becomes
    // "2024-05-01T09:30:00Z|7", which readRecord returns as 1714555800 and 7.
    const std::time_t t = static_cast<std::time_t>(std::floor(now));
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(stamp) + "|" + std::to_string(channels);
}

void ChannelCloudSync::record(Defaults& defaults, const std::string& key, int channels, double now) {
    defaults.set(key, recordText(channels, now));
}

std::optional<std::pair<double, int>> ChannelCloudSync::readRecord(const std::string& text) {
    // Split at the first "|"; an empty piece does not count.
    const auto bar = text.find('|');
    // Both pieces must hold something, so "|7" and a date ending in the bar are refused.
    if (bar == std::string::npos || bar == 0 || bar + 1 == text.size()) return std::nullopt;
    const std::string date = text.substr(0, bar), count = text.substr(bar + 1);
    int channels = 0;
    auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), channels);
    // The number must use up the whole piece: from_chars stops early at "7 " or "7|2", which is
    // refused.
    if (error != std::errc() || end != count.data() + count.size()) return std::nullopt;
    // With no default time zone given, GLib returns null for a text that carries none, so the "Z"
    // that recordText writes is needed.
    GDateTime* moment = g_date_time_new_from_iso8601(date.c_str(), nullptr);
    if (!moment) return std::nullopt;
    const double seconds = static_cast<double>(g_date_time_to_unix(moment));
    g_date_time_unref(moment);
    return std::pair{seconds, channels};
}

std::optional<std::pair<double, int>> ChannelCloudSync::lastEvent(const Defaults& defaults, const std::string& key) {
    auto text = defaults.string(key);
    if (!text) return std::nullopt;
    return readRecord(*text);
}

marivone::SignInCompletion ChannelCloudSync::signInFlow() {
    // The sign-in may end after this object is gone. The weak pointer expires along with alive_,
    // so it has to be tested before anything reached through this is touched.
    return [this, alive = std::weak_ptr<int>(alive_)](std::optional<std::string> token,
                                                      std::optional<std::string> error) {
        if (!alive.lock()) return;
        // An error wins over a token if both are given; with neither, the sign-in ends without a
        // notice.
        if (error) {
            notices_.notice(failedTitle, *error);
            return;
        }
        if (!token) return;
        notices_.notice(signedInTitle(account_.email()), signedInMessage);
        if (afterSignIn_) afterSignIn_();
    };
}

}  // namespace orlen
