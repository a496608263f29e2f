#pragma once
// What steers a playback sweep, read from the environment: the channel ids,
// the hold, the page zoom, a channel's own start page, and the words the
// opening line uses for the jars and the person signed in. Pure.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelKeys/UrlParts.hpp"

namespace orlen::Playback {

struct SweepVerify {
    using Env = std::map<std::string, std::string>;

    static constexpr const char* idsVariable = "ORLEN_VERIFY_PLAYBACK";
    static constexpr const char* holdVariable = "ORLEN_VERIFY_PLAYBACK_HOLD";
    static constexpr const char* noTelevisionVariable = "SWEEP_NO_TV";
    static constexpr const char* zoomVariable = "ORLEN_TV_ZOOM";
    static constexpr const char* aimPrefix = "ORLEN_AIM_";
    static constexpr double defaultHold = 70;
    static constexpr double longestHold = 3600;

    struct Hold {
        double seconds = defaultHold;
        // The line naming a value that was a number but no usable hold.
        std::optional<std::string> refused;
    };
    struct StartPage {
        std::optional<UrlParts> address;
        // "<id>: refused the start page <value>" for an aim that is no page
        // the sweep may load.
        std::optional<std::string> refused;
    };

    // The ids split at commas, empty pieces dropped, blanks and tabs trimmed.
    static std::vector<std::string> ids(std::string_view value);
    // A finite number of seconds from 0 to `longestHold`; anything that is
    // not a number falls back in silence, a number out of that range with
    // the refused line.
    static Hold hold(const std::optional<std::string>& value);
    // A number greater than 0, else none.
    static std::optional<double> zoom(const std::optional<std::string>& value);
    // The zoom as the log writes it: at least one fractional digit.
    static std::string zoomText(double zoom);
    // The hold as the lines print it, truncated toward zero.
    static long long whole(double seconds);
    static bool noTelevision(const Env& env);
    // The aim of `id` when it is a page the sweep may load, else the stored
    // start-here page (`preferences` by preference key), else none.
    static StartPage startPage(const Env& env, const std::string& id,
                               const std::map<std::string, std::string>& preferences);
    // The setting when it holds a name, else the first word of the login's
    // real name (its first comma-separated field), else "this user".
    static std::string ownerName(const std::optional<std::string>& setting, std::string_view realName);
    // The opening line's jar text.
    static std::string jarText(bool verifyJar, const std::string& owner);
};

}  // namespace orlen::Playback
