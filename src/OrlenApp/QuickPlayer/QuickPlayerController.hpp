#pragma once
// One Quick Player window and the engine that plays into it: one batch of
// files as one playlist. Creation boots the engine and builds the window
// hidden: the engine is made on the main thread and its boot job (prepare,
// load) queued on the engine lane at once, the files held once opened before
// their pictures; libmpv's render output only starts with a render context
// and GL stays on the main loop, so the video surface attaches its render
// context there next, and then the held files go on. The window is shown once the
// film's size is known (or after 1.2 s, or on a failure) at the film's shape;
// the engine's news becomes the model's state; resume points are recorded in
// the shared store; `shutDown()` ends it all once.
//
// Main thread only. Everything the engine does is queued on the lane; news,
// read results and delayed work hold the controller weakly and do nothing
// once it is closing.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/application.h>
#include <gtkmm/filechoosernative.h>

#include "MediaEngine/MPVEngine.hpp"
#include "OrlenApp/QuickPlayer/QuickEndJudge.hpp"
#include "OrlenApp/QuickPlayer/NowPlayingHolder.hpp"
#include "OrlenApp/QuickPlayer/QuickEngineLane.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerActions.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerModel.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerOverlay.hpp"
#include "OrlenApp/QuickPlayer/QuickRun.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerRegistry.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerViews.hpp"
#include "OrlenApp/QuickPlayer/QuickSleepGuard.hpp"
#include "OrlenApp/QuickPlayer/QuickThumbnailer.hpp"
#include "OrlenApp/QuickPlayer/QuickTiming.hpp"
#include "OrlenApp/QuickPlayer/QuickWindowFit.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"
#include "QuickPlayerCore/QuickResumeStore.hpp"

namespace orlen {

class OrlenLiveWork;
class ShortcutStore;

class QuickPlayerController final : public QuickPlayerActions,
                                    public QuickPlayerEntry,
                                    public NowPlayingHolder,
                                    public std::enable_shared_from_this<QuickPlayerController> {
public:
    static constexpr double showFallbackDelay = 1.2;
    static constexpr double tickInterval = 0.25;
    static constexpr double resumeNoteSeconds = 7;
    static constexpr double saveEvery = 5;
    // A film open in a player counts as live work, stamped at most this often.
    static constexpr double liveEvery = 10;
    // The view-tree log (QuickRun::viewTree) comes this long after the
    // first playback restart.
    static constexpr double viewTreeDelay = 0.5;
    // A hover picture is kept only while the pointer is this close to it.
    static constexpr double hoverImageWindow = 6;
    static constexpr const char* startFailure = "Orlen could not start its player.";
    static constexpr const char* drawFailure = "Orlen couldn't draw this film.";
    // The extensions the subtitle chooser offers, in order.
    static const std::vector<std::string>& subtitleExtensions();

    // What a controller works with; the composition root fills it once.
    struct Services {
        Glib::RefPtr<Gtk::Application> app;  // may be null (no sleep guard)
        const ShortcutStore* shortcuts = nullptr;
        // Required: the presenter of the tracks menu's popup.
        qx::QXPopupPresenter* popups = nullptr;
        QuickPlayerRegistry* registry = nullptr;
        QuickResumeStore* resume = nullptr;
        // Required: where a film open here stamps the live-work reading.
        OrlenLiveWork* liveWork = nullptr;
        // Required: how long the picture's render errors have gone on.
        std::shared_ptr<Clock> clock;
        std::shared_ptr<QuickTiming> timing;  // may be null
        // What the run asks of its players (its verification and bench
        // switches).
        QuickRun verify;
        // Runs the key self-check on a player once its first frame is up
        // (`verify.keyCheckReport` says where its report goes); none: it is
        // never run.
        std::function<void(std::shared_ptr<QuickPlayerController>, std::filesystem::path)> keyCheck;
        // The toolkit's renderer and debug flags as the run set them
        // (GSK_RENDERER, GDK_DEBUG), for the timing log.
        std::optional<std::string> toolkitRenderer, toolkitDebug;
        // The saved volume ("orlen.quick.volume"), when there is one.
        std::optional<double> volume;
        // Makes the engine from its options; throws EngineError.
        std::function<std::shared_ptr<MPVEngine>(const MPVEngine::Options&)> makeEngine;
        // "playback-error" and the like, for the diagnostics hub when it exists.
        std::function<void(const std::string&)> countFailure;
        // Now Playing: a player began (true) or ended (false) holding it.
        std::function<void(QuickPlayerController&, bool began)> nowPlaying;
        // Keeps the volume the user set (not for bench players).
        std::function<void(double)> saveVolume;
        // The user's play colour as one solid colour (none: the first
        // choice, as the overlay paints it).
        std::function<qx::QXColor()> playColor;
        // After each draw of the film on screen (QuickGLSession::Options::
        // viewDrawn), for a measurement of the window's drawing; may be empty.
        std::function<void(int width, int height)> videoDrawn;
        // How long a window whose film has not told its size yet waits
        // before it shows anyway.
        double showFallback = showFallbackDelay;
    };

    // Builds the window hidden and boots the engine; `files` is not empty.
    // `cascadeFrom` is the last player's window frame, when one is open.
    static std::shared_ptr<QuickPlayerController> make(std::vector<std::filesystem::path> files,
                                                       std::optional<QuickFrame> cascadeFrom, Services services);
    ~QuickPlayerController() override;

    // Checks the boot, subscribes to the engine's news, builds the controls
    // and starts the show fallback and the tick. Once, right after make().
    void start();
    // Saves, stops and tears the engine down; the second call does nothing.
    void shutDown();

    // QuickPlayerEntry
    bool shown() const override { return shown_; }
    // QuickPlayerActions
    void perform(const QuickKeyMap::Action& action) override;
    void showControls() override;
    void hide(double after) override;
    void pointerLeft() override;
    void scrolled(double dx, double dy) override;
    QuickPlayerModel& model() override { return *model_; }
    void focusVideo() override;

    // The heads-up message: shown at once, cleared 0.9 s after the last one.
    static constexpr double hudSeconds = 0.9;
    void flash(const std::string& symbol, const std::string& text, std::optional<double> level = std::nullopt);
    // "+10 s", "−30 s", "+2 min", "−15 min" (U+2212 for the minus).
    static std::string skipLabel(double seconds);
    // "1×", "1.25×", "1.5×", "0.75×".
    static std::string speedLabel(double speed);
    // Seeks to a fraction of the film (the seek bar); clears the end at once.
    void seekToFraction(double fraction) override;
    // The level slider: 0...100, unmuting when raised above 0; no message.
    void setVolume(double volume) override;
    // Play or pause from outside (the desktop's media keys); playing at the
    // end starts over.
    void setPaused(bool paused) override;
    // Brings the window forward (the desktop's Now Playing asked).
    void raise() override;
    // The pointer over the seek bar at a fraction (none: it left); the
    // controls stay while it is there.
    void hoverScrubber(std::optional<double> fraction) override;
    // The window stopped being the active one.
    void resignedActive();
    // The subtitles' bottom margin in the engine's scaled pixels: 22, or
    // lifted above the controls for a video view `height` points high.
    static int subtitleMargin(bool lifted, bool fullscreen, double height);
    bool pointerHidden() const { return pointerHidden_; }
    // The key routine of the window's key handler, for a chord.
    bool handleKey(const QuickKeyMap::Chord& chord);
    // The engine's lane; none when the engine could not be made.
    QuickEngineLane* lane() { return lane_.get(); }
    const ShortcutStore& shortcuts() const { return *services_.shortcuts; }
    // Milliseconds since the process started, as the timing log counts them.
    std::int64_t timingSinceStartMs() const;

    // Tracks, chapters, subtitles and Float on Top.
    void selectAudio(std::optional<std::int64_t> id) override;
    void selectSub(std::optional<std::int64_t> id) override;
    void jumpToChapter(std::size_t index) override;
    void addSubtitleFile() override;
    // Adds a subtitle file and selects it (what the chooser does once a file is picked).
    void addSubtitle(const std::filesystem::path& file);
    void refreshTracks();
    void toggleFloat() override;
    bool floatAvailable() override;
    // Resume points.
    void startOver() override;
    void saveResume(bool force);
    std::optional<std::string> resumeIdentity(const std::optional<std::filesystem::path>& file) const;

    // One turn of the 0.25 s tick: the position read, the live-work stamp
    // (every 10 s unless at the end) and, while playing, a resume save at
    // most every 5 s.
    void onTick();
    // The window's widget tree in the timing log, one line a widget.
    void logViewTree();
    // The current file's hover pictures; none before a file has loaded.
    QuickThumbnailer* thumbnails() { return thumbnails_.get(); }
    bool claimsNowPlaying() const override;
    bool closing() const override { return closing_; }
    bool failed() const { return failed_; }
    bool isBench() const { return isBench_; }
    QuickPlayerWindow& window() { return *window_; }
    // The on-screen controls, once started.
    QuickPlayerOverlay* controls() { return controls_; }
    const std::shared_ptr<QuickPlayerModel>& sharedModel() const { return model_; }
    const std::shared_ptr<QuickGLSession>& session() const { return session_; }
    const std::vector<std::filesystem::path>& files() const { return files_; }
    std::optional<std::filesystem::path> currentFile() const { return currentURL_; }
    // The window's frame as placed and fitted (screen coordinates).
    QuickFrame frame() const { return frame_; }
    // The play position last read from the engine, published to the model
    // or not (none before the first read of the current file).
    std::optional<double> lastPosition() const { return lastPosition_; }
    bool sleepHeld() const { return sleep_ && sleep_->held(); }
    // The chooser of addSubtitleFile() while it is open.
    Glib::RefPtr<Gtk::FileChooserNative> subtitleChooser() const { return chooser_; }

    // The window's name for a file: its display name (GLib's, so a name that
    // is not UTF-8 still shows), without the extension.
    static std::string titleFor(const std::filesystem::path& file);
    static std::string displayName(const std::filesystem::path& file);
    // Why `file` would not open, from its state on disk: not there, not
    // readable, or there and read but no media (unknown for an address).
    static QuickEndJudge::OpenCause openCause(const std::filesystem::path& file);

private:
    struct EarlyStart {
        std::vector<std::string> failures;  // filled on the lane, read after the start read
    };
    QuickPlayerController(std::vector<std::filesystem::path> files, Services services);
    void build(std::optional<QuickFrame> cascadeFrom);
    // Makes the engine and its lane and queues the loads, held before their
    // pictures; none (and bootError_) when the engine could not be made.
    std::shared_ptr<MPVEngine> bootEngine(const std::vector<QuickPlayerEngine::LoadItem>& loads, double volume);
    // Makes the render context on the session's GL context and lets the held
    // files go on.
    void attachRender(const std::shared_ptr<MPVEngine>& engine);
    void startupCheck(const std::vector<std::string>& failures);
    void handle(std::vector<QuickEngineNews> batch);
    void apply(const std::string& name, const std::optional<Scalar>& value);
    // The current file is at its end: the controls come up and its resume
    // point is forgotten.
    void reachedTheEnd();
    void fail(const std::string& message);
    void show();
    void fitToVideo(std::int64_t width, std::int64_t height);
    void setPointerHidden(bool hidden);
    void liftSubtitles(bool up);
    void refreshPosition();
    // At the end of a file: one that never decoded a picture or a sound
    // failed (it was cut short after its index).
    void judgeEnd();
    void setTracks(const std::vector<Track>& tracks);
    void setTitle(const std::filesystem::path& file);
    void noteResume(double seconds);
    void updateSleep();
    void mapped();
    // The window's size and resize aspect from `frame_`; `refitted`: a new
    // fit, which resizes a window already on screen.
    void applySize(bool refitted = false);
    void noteWindowSize();  // after a layout: has the window reached the fitted size?
    void mark(const std::string& line);
    bool playing() const;
    QuickFrame workArea() const;
    // `fn` run on this controller while it lives and is not closing.
    template <class Fn>
    std::function<void()> weakly(Fn fn) {
        return [weak = weak_from_this(), fn = std::move(fn)] {
            if (auto self = weak.lock(); self && !self->closing_) fn(*self);
        };
    }

    std::vector<std::filesystem::path> files_;
    Services services_;
    std::shared_ptr<QuickPlayerModel> model_ = std::make_shared<QuickPlayerModel>();
    std::unique_ptr<QuickPlayerWindow> window_;
    QuickVideoView* video_ = nullptr;
    QuickContainerView* container_ = nullptr;
    QuickOverlayHost* overlay_ = nullptr;
    QuickPlayerOverlay* controls_ = nullptr;
    std::shared_ptr<QuickGLSession> session_;
    std::unique_ptr<QuickEngineLane> lane_;
    std::shared_ptr<EarlyStart> early_;
    std::optional<std::string> bootError_;
    std::optional<double> firstResume_;
    std::map<std::string, std::string> resumeIdentities_;
    std::unique_ptr<QuickSleepGuard> sleep_;
    QuickEndJudge judge_;

    std::int64_t playlistPos_ = 0;
    std::int64_t playlistCount_ = 1;
    std::size_t entry_ = 0;  // the playlist entry now playing: the error ends seen so far, in order
    std::optional<double> lastPosition_;
    int positionEpoch_ = 0;
    bool positionReadPending_ = false;
    std::string sentMargin_;  // the subtitle margin last given to the engine
    int fileGeneration_ = 0;
    bool isBench_ = false;
    bool headless_ = false;
    bool undrawn_ = false;
    bool shown_ = false;
    bool laidOut_ = false;  // laid out once since it was mapped
    bool resizePending_ = false;  // a resize of ours the surface has not answered yet
    // The window has been laid out at the fitted size since the last fit: only
    // then is a size of its own the user's (before, it may still be a size
    // it is passing through on its way there).
    bool reachedFit_ = false;
    std::pair<int, int> resizeTarget_;  // its surface size
    int resizeTries_ = 0;
    bool firstFrame_ = false;
    bool closing_ = false;
    bool failed_ = false;
    bool started_ = false;
    bool pointerHidden_ = false;
    QuickWindowFit::State fit_;
    QuickFrame frame_;
    std::optional<QuickSize> aspect_;  // the content aspect user resizing keeps
    std::optional<std::filesystem::path> currentURL_;
    MainQueue::Timer showFallback_, tick_, hideWork_, hudWork_, resumeWork_;
    double lastSave_ = -1e9;  // monotonic seconds
    double lastLive_ = -1e9;  // monotonic seconds
    MainQueue::Timer viewTreeWork_;
    int viewTreeWaits_ = 0;  // turns the view tree has waited for the window's fit
    std::unique_ptr<QuickThumbnailer> thumbnails_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
};

}  // namespace orlen
