#pragma once
// The audit of how films really play in the channel pages. Every 30 s it reads
// the playing video of the channel page on screen (window.__orlenQuality()),
// compares the reading with the one before (ChannelKeys/PlaybackQuality) and
// appends one line to "playback.log" in the log folder: what the service
// sends, what is drawn, the frame rate, dropped frames, whether the film kept
// up, the problems, the screen, television mode, where the sound goes and
// whether the page is muted or protected. Past 5,000,000 bytes the log becomes
// "playback.log.1" before the next line.
//
// Every 3 s while television mode is on it also checks whether the playing
// film fills the television and, when it covers less than 85 % of the window,
// asks the page once (per host and video size) to go full screen through the
// page layer's own toggle, __orlenAct('fullscreen'), never through whatever
// the user bound to a key, and logs that it did:
//   television: the film covered <N>% of the window, so Orlen asked <host> to
//   fill the screen
// Nothing else on the page changes. The sampling runs from start() until the
// object goes, the television check while a channel is open (with none open
// it would only forget the video it dealt with, which closing the channel
// does at once), so a program resting on its home screen does not wake for
// it. A firing runs as a main-loop task that waits for the page (at most 1 s
// for a reading, 2 s for the full-screen answer), so a page that does not
// answer never holds up anything else. Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>
#include <sigc++/sigc++.h>

#include "Channels/GObjectRef.hpp"
#include "ChannelKeys/PlaybackQuality.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/MainTask.hpp"
#include "RemoteHost/RemoteLog.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GdkMonitor GdkMonitor;
typedef struct _GtkWidget GtkWidget;

namespace orlen {

class ChannelState;
class Clock;
class PageOnScreen;
class Television;
class Timeline;

class PlaybackQualityLog {
public:
    static constexpr double samplePeriod = 30.0;
    static constexpr double fillPeriod = 3.0;
    // How long the page has to answer a reading, and the full-screen request.
    static constexpr double answerLimit = 1.0;
    static constexpr double fullscreenLimit = 2.0;
    // A film covering less than this share of the window is asked to fill it.
    static constexpr double fillBelow = 0.85;
    // A film counts as moving past this position (seconds).
    static constexpr double movingAfter = 0.5;
    static constexpr const char* logName = "playback.log";
    static constexpr std::uintmax_t rotateAbove = 5000000;
    static constexpr const char* qualityScript = "window.__orlenQuality ? window.__orlenQuality() : ''";
    static constexpr const char* fullscreenScript = "window.__orlenAct ? window.__orlenAct('fullscreen') : false";

    // The page's answer as read: numbers that are missing, not numbers, not
    // finite or beyond ±2^53 read 0; "paused" is kept only when it is a
    // Boolean.
    struct Answer {
        std::string host;  // empty when absent
        double w = 0, h = 0, cw = 0, ch = 0, t = 0;
        std::optional<bool> paused;
        double total = 0, dropped = 0, rate = 0;
        bool fs = false, muted = false, drm = false;
    };
    // None for no text, text that is not a JSON object, or "video" not true.
    static std::optional<Answer> readAnswer(const std::optional<std::string>& text);
    // The reading of `a` taken at `upTime` (absent or non-Boolean "paused"
    // counts as paused).
    static PlaybackQuality::Sample sampleOf(const Answer& a, double upTime);

    // The screen a window is on: pixel size, refresh rate (Hz, rounded),
    // the name television mode gives it and the window's scale.
    struct Screen {
        std::string name = "?";
        std::int64_t width = 0, height = 0, refresh = 0;
        int scale = 1;
    };

    // The line after its stamp, built piece by piece: sizes, the reading (or
    // the first-sample note), the screen, the sound.
    static std::string line(const std::string& channelId, const Answer& a,
                            const std::optional<PlaybackQuality::Reading>& reading, const Screen& screen,
                            bool televisionOn, const std::optional<std::string>& soundOutput);

    // The previous reading: channel id + "|" + host, and the sample.
    struct Last {
        std::string key;
        PlaybackQuality::Sample sample;
    };

    struct Services {
        PageOnScreen& onScreen;
        Television& television;                                    // whether television mode is on
        std::function<std::optional<std::string>()> soundOutput;   // the current output's name
        std::function<std::string(GdkMonitor*)> screenName;        // none or empty: the monitor's model
        std::filesystem::path logFolder;
        std::shared_ptr<Timeline> time;                            // the firings (required)
        std::shared_ptr<Clock> upTime;                             // the readings' clock (required)
        RemoteLog::Clock stamp = &std::chrono::system_clock::now;  // the lines' time stamps
    };
    explicit PlaybackQualityLog(Services services);
    ~PlaybackQualityLog();
    PlaybackQualityLog(const PlaybackQualityLog&) = delete;
    PlaybackQualityLog& operator=(const PlaybackQualityLog&) = delete;

    // Keeps `channels` and starts both timers (the television check once a
    // channel is open); a second call does nothing.
    void start(ChannelState& channels);
    // The television check's firings are due.
    bool checkingFill() const { return fillTimer_.active(); }
    bool started() const { return channels_ != nullptr; }

    // One sampling tick and one television-fill check (what the timers fire).
    MainTask<Unit> tick();
    MainTask<Unit> fillTelevisionIfNeeded();
    // Ticks and checks still waiting for their page.
    int running() const { return running_; }

    const std::optional<Last>& last() const { return last_; }
    const std::optional<std::string>& askedToFill() const { return askedToFill_; }
    RemoteLog& log() { return log_; }

    // The screen of the window `widget` is in ("?" and zeros without one).
    Screen screenOf(GtkWidget* widget) const;

private:
    struct Running;
    // The page on screen, when the channel state lives, a channel is open and
    // the page is in a visible window.
    WebKitWebView* shownPage() const;
    // The film on the page on screen (when `wanted`), with that page; none,
    // after `forget`, when there is no such page or no film on it.
    struct Shown {
        GObjectRef<WebKitWebView> web;
        Answer answer;
    };
    MainTask<std::optional<Shown>> shownFilm(bool wanted, std::function<void()> forget);
    MainTask<std::optional<std::string>> evaluate(WebKitWebView* web, const char* script, double limit);
    void schedule(double period, std::function<void()> fire, ScopedTimer& timer);

    Services services_;
    RemoteLog log_;
    ChannelState* channels_ = nullptr;
    sigc::connection opened_;
    ScopedTimer timer_, fillTimer_;
    std::optional<Last> last_;
    std::optional<std::string> askedToFill_;
    int running_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
