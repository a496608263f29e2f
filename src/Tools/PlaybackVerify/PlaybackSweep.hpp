#pragma once
// The playback sweep's toolbox: its log, its waits, and the readings of the
// channel page on screen it walks towards a film (the playback sample, the
// viewport, the video census, the page fingerprint and the census of the
// remote's targets, the hit test of one target), with the rules that pick the
// Play control and the cards still worth pressing and say whether a film is
// on screen or the sweep has arrived at it.
//
// Every line goes to standard error as "[Orlen sweep] <line>" and, stamped
// "yyyy-MM-dd HH:mm:ss " in local time, to "playback-sweep.log" in the log
// folder (0600, appended, never through a link; a failure loses only the
// file's copy). Every page script has 5 s: a page that has not answered by
// then gives no answer and the line "<id>: the page did not answer within 5 s"
// (<id> the channel, or "sweep" when none is known).
//
// Everything reads the page on screen afresh at each step; with none each
// reading gives its empty result. Main loop only.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChannelKeys/RemoteNavPolicy.hpp"
#include "ChannelKeys/SpatialNav.hpp"
#include "Platform/MainTask.hpp"
#include "RemoteHost/RemoteNav.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace orlen {

class Defaults;
class PageOnScreen;
class PagePointer;
class Timeline;

namespace Playback {

class PlaybackSweep {
public:
    static constexpr const char* logName = "playback-sweep.log";
    static constexpr double scriptLimit = 5;
    // The second look of `arrived`, and the steps of `waitForFilm`.
    static constexpr double secondLook = 6;
    static constexpr double filmStep = 4;

    using Sample = std::optional<nlohmann::json>;
    struct Reading {
        bool couldBeTheFilm = false;
        std::string path;
    };
    struct Fingerprint {
        std::string url;
        long long count = 0;
        bool operator==(const Fingerprint&) const = default;
    };
    struct Viewport {
        double w = 0, h = 0;
    };
    // A page's address, its host and its path (all empty without one).
    struct Address {
        std::string url, host, path;
    };

    struct Services {
        std::filesystem::path logFolder;
        const PageOnScreen& onScreen;
        RemoteNav& nav;
        // The start-here preferences and the user's channels.
        const Defaults& defaults;
        // The pointer a card without size is hovered with.
        PagePointer& pointer;
        std::shared_ptr<Timeline> time;
        // Standard error's copy of each line.
        std::function<void(const std::string&)> systemLog;
    };
    explicit PlaybackSweep(Services services);

    void note(const std::string& line);
    MainTask<Unit> sleep(double seconds);
    // Preference key to stored text, for every built-in then added channel
    // with a start-here page stored.
    std::map<std::string, std::string> startHerePreferences() const;

    MainTask<Sample> quality(WebKitWebView* web);
    static bool moving(const Sample& sample);
    static long long num(const Sample& sample, const std::string& key);
    // The Boolean `key` of the sample; false when missing or not a Boolean.
    static bool flag(const Sample& sample, const char* key);
    // The label cut to `cap` characters, in straight double quotes.
    static std::string quoted(const std::string& label, std::size_t cap);
    static Address address(WebKitWebView* web);
    MainTask<Reading> reading(std::string channel);
    MainTask<bool> arrived(std::string channel);
    MainTask<Viewport> viewport();
    MainTask<Unit> census(RemoteNav::Collected page, std::string channel, std::string step);
    MainTask<Fingerprint> fingerprint();
    MainTask<std::string> hitTest(WebKitWebView* web, long long id);
    MainTask<std::string> videoCensus(WebKitWebView* web);
    // The page's `<html lang>`, empty when it has none or does not answer.
    MainTask<std::string> language(WebKitWebView* web);
    // Presses `target` of the page on screen as the remote's select would,
    // after proving the press lands on it (lines A to F of the log); answers
    // whether the select answered "selected". A target still covered after
    // an Escape is not pressed.
    MainTask<bool> press(SpatialNav::Target target, std::string channel, std::string verb);
    static std::optional<SpatialNav::Target> playTarget(const RemoteNav::Collected& page);
    MainTask<bool> isFilmOnScreen();
    MainTask<bool> waitForFilm(double seconds);
    static std::vector<RemoteNavPolicy::Item> watchable(const RemoteNav::Collected& page,
                                                        const std::set<std::string>& pressed);

    // The census's counts, pure: targets at least partly in the viewport, and
    // targets whose whole-number box an earlier one already has.
    static std::size_t onScreenCount(const std::vector<SpatialNav::Target>& pool, Viewport viewport);
    static std::size_t sharingCount(const std::vector<SpatialNav::Target>& pool);
    // The stamp of a log line for the wall time `seconds`, in local time.
    static std::string stamp(double seconds);

private:
    // A text answer of `script` within the limit, else none.
    MainTask<std::optional<std::string>> evaluate(WebKitWebView* web, std::string script, std::string who);

    Services services_;
};

}  // namespace Playback
}  // namespace orlen
