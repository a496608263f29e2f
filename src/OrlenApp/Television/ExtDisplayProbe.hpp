#pragma once
// The external-display measuring run of a test instance: for each channel it
// is given, the main window goes to the external screen and then to the
// built-in one (one leg each), the channel opens, its Play control is pressed
// when the video is not already playing, and the page's video is sampled
// twice; the two samples become a reading (DisplayVerdict), the JSON report
// ("orlen-extdisplay-probe.json") is rewritten after every leg and the
// readings are concluded per channel at the end. Legs run one after another
// on the time line's timers and the pages' script answers; every page script
// answer is awaited at most the settings' script time (10 s). Main thread only.
//
// Started by the verification hooks: ORLEN_PROBE_EXTDISPLAY holds the list
// ("id" or "id@address" items separated by commas); _W, _SETTLE and _PLAY
// tune it, and _SELFTEST=1 writes the self-test's count.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChannelKeys/DisplayVerdict.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Platform/Timeline.hpp"
#include "Shell/DisplayRoster.hpp"

typedef struct _GtkWindow GtkWindow;

namespace orlen {

class Defaults;

class ChannelState;

// The playback automation's Play press: finds the page's Play control and
// presses it, telling one line of what it did.
class PlayPress {
public:
    virtual ~PlayPress() = default;
    virtual void press(WebKitWebView* page, double firstDelay, int attempts, double every,
                       std::function<void(const std::string& outcome)> note) = 0;
};

class ExtDisplayProbe : public std::enable_shared_from_this<ExtDisplayProbe> {
public:
    static constexpr const char* reportName = "orlen-extdisplay-probe.json";
    static constexpr const char* probeScript = "window.__orlenProbe && window.__orlenProbe()";
    static const char* const muteScript;
    static const char* const pageErrorScript;
    static constexpr const char* noExternalScope =
        "NO EXTERNAL DISPLAY WAS ATTACHED. This run measured only whether each service reaches PROTECTED content at "
        "all (read the drm field per leg), on the built-in display. It says NOTHING about external displays or "
        "televisions: for that, attach a display and run it again.";
    // How long one page script may take before its answer is dropped.
    static constexpr double scriptLimit = 10;
    // A probe answer longer than this is no probe answer (read unparsed).
    static constexpr std::size_t probeAnswerCap = 64 * 1024;

    struct Screen {
        std::uint32_t id = 0;
        bool builtin = false;
        ScreenRect frame;
        std::string name;
        // "TV 1920x1080 EXTERNAL"
        std::string describes() const;
        bool operator==(const Screen&) const = default;
    };
    struct Sample {
        std::string onScreen = "?";
        bool video = false, keys = false, paused = true, visible = false;
        long long frames = 0;
        double t = 0;
        long long w = 0, h = 0, ready = 0;
        std::string url, title, note, mediaError, onPageError;
    };
    struct Leg {
        std::string channel;
        std::string screen;  // "builtin" or "external"
        bool placed = false;
        Sample first, second;
        long long frameDelta = 0;
        double timeDelta = 0;
        std::string play = "not attempted";
        bool tileDrifted = false;
        std::string verdict = "NOT MEASURED";
    };
    struct Target {
        std::string channel;
        std::optional<std::string> url;
        bool operator==(const Target&) const = default;
    };
    struct PlanEntry {
        std::string channel;
        std::optional<std::string> url;
        std::uint32_t screen = 0;
        bool wantBuiltin = false;
        bool operator==(const PlanEntry&) const = default;
    };
    struct Settings {
        double width = 560;
        double settle = 38;
        bool play = true;
        // Seconds between a leg's two samples.
        double sampleGap = 6;
        // Seconds one page script may take before its answer is dropped.
        double scriptSeconds = scriptLimit;
        // Seconds one leg lasts: placing, the settle, the second sample.
        double legSeconds() const { return 1 + settle + sampleGap; }
    };

    // The run's pure rules. (The root reads the settings a run asks for
    // from its switches.)
    static std::vector<Target> parseList(const std::string& list);
    static std::vector<PlanEntry> plan(const std::vector<Target>& targets, const Screen& builtin,
                                       const std::optional<Screen>& external);
    // The window's frame in the screen's top right corner.
    static ScreenRect placement(const ScreenRect& screen, double width);
    // A sample with the probe's answer read into it; false when the answer is
    // no probe answer (the note then says so).
    static bool readProbe(Sample& sample, const ChannelWebView::ScriptAnswer& answer);
    static void readPageErrors(Sample& sample, const ChannelWebView::ScriptAnswer& answer);
    static void finish(Leg& leg, bool stillPlaced);
    static DisplayVerdict::LegRow row(const Leg& leg);
    static nlohmann::json legObject(const Leg& leg);
    // Writes a report whole (mode 0600) without flushing it to the disk.
    static bool writeReport(const std::filesystem::path& path, const std::string& text);
    // The report of the run so far.
    static nlohmann::json report(bool done, const std::vector<Screen>& screens, const Screen& builtin,
                                 const std::optional<Screen>& external, std::size_t targets,
                                 const std::vector<Leg>& legs);
    static nlohmann::json shortReport(const std::vector<Screen>& screens);
    // Pretty-printed, keys sorted at every level.
    static std::string text(const nlohmann::json& report);

    // What the run touches. Empty slots take the standard ones.
    struct Host {
        std::function<std::vector<Screen>()> screens;     // the roster's screens
        std::function<GtkWindow*()> window;               // the main window
        // Opens the channel (with the address pending, when given); false
        // when no channel has that identifier.
        std::function<bool(const std::string& id, const std::optional<std::string>& url)> open;
        std::function<WebKitWebView*()> currentPage;      // the channel page on screen (required)
        std::function<void(WebKitWebView*, const std::string& script, ChannelWebView::Answered)> evaluate;
        // The screen a window stands on (its centre), none when it has none.
        std::function<std::optional<std::uint32_t>(GtkWindow*)> screenOf;
        std::function<bool(GtkWindow*)> visible;          // mapped and not minimised
        std::function<void(GtkWindow*, const ScreenRect&)> place;
        PlayPress* press = nullptr;                       // no Play step without one
        std::function<void(const std::string&)> log;
        // What the run's log lines begin with: the name of the switch that
        // asks for a run.
        std::string tag;
        std::shared_ptr<Timeline> time;  // required: the root passes its own
        std::filesystem::path folder = "/tmp";
        // The instance's life limit and the seconds of it left when the run
        // starts; none: no limit.
        std::optional<double> lifeLimit;
        std::optional<double> lifeLeft;
    };
    // The screens of the display roster as the run lists them.
    static std::vector<Screen> screens(const DisplayRoster& roster);
    // Opens channels through `state` and the catalogue.
    static std::function<bool(const std::string&, const std::optional<std::string>&)> opener(ChannelState& state,
                                                                                            const Defaults& defaults);

    ExtDisplayProbe(Host host, Settings settings);
    ~ExtDisplayProbe();
    ExtDisplayProbe(const ExtDisplayProbe&) = delete;
    ExtDisplayProbe& operator=(const ExtDisplayProbe&) = delete;

    // Starts a run and returns at once (one run per object).
    void run(const std::string& list);
    // What the run was made with (its self-test reads the screens and logs
    // through it).
    const Host& host() const { return host_; }

    bool finished() const { return finished_; }
    const std::vector<Leg>& legs() const { return legs_; }
    std::filesystem::path reportPath() const { return host_.folder / reportName; }

private:
    struct LegRun;
    void step();
    void runLeg(const PlanEntry& entry, std::shared_ptr<LegRun> leg);
    void playStep(std::shared_ptr<LegRun> leg);
    void sample(GtkWindow* window, WebKitWebView* page, std::function<void(Sample)> done);
    void evaluate(WebKitWebView* page, const std::string& script,
                  std::function<void(std::optional<ChannelWebView::ScriptAnswer>)> done);
    void legDone(std::shared_ptr<LegRun> leg);
    void publish(bool done);
    void after(double seconds, std::function<void()> fn);
    void log(const std::string& line) const;

    Host host_;
    Settings settings_;
    bool started_ = false;
    bool finished_ = false;
    std::vector<Screen> screens_;
    Screen builtin_;
    std::optional<Screen> external_;
    std::vector<Target> targets_;
    std::vector<PlanEntry> plan_;
    std::vector<Leg> legs_;
    std::vector<MainQueue::Timer> timers_;
};

}  // namespace orlen
