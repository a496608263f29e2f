#pragma once
// The application's one binding to libmpv: creation with a video output and
// options, typed property reads with fixed fall-backs, commands that raise a
// typed error, a non-blocking event reader, a wake-up handler, the track,
// chapter and audio-device lists, and the factory of the OpenGL render
// context. Nothing else in the program calls libmpv's client functions.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "MediaEngine/EngineError.hpp"
#include "MediaEngine/EngineTypes.hpp"
#include "MediaEngine/MediaURL.hpp"

struct mpv_handle;
struct mpv_event;
struct mpv_node;

namespace orlen {

class MPVRenderContext;
struct CallbackBox;

class MPVEngine : public std::enable_shared_from_this<MPVEngine> {
public:
    enum class VideoOutput { none, gpu, render };
    enum class ObservedFormat { double_, string, flag, int64 };
    using Options = std::vector<std::pair<std::string, std::string>>;

    // The end-file reason of a file that played to its end.
    static constexpr std::int32_t endReasonEOF = 0;
    // The reason of a file that ended in an error, and the error of a sound
    // output that could not be opened (libmpv's MPV_END_FILE_REASON_ERROR and
    // MPV_ERROR_AO_INIT_FAILED). A video on a machine without a sound device
    // plays silently through to its end and then ends with these.
    static constexpr std::int32_t endReasonError = 4;
    static constexpr std::int32_t errorAudioOutputInit = -14;

    // Creates and initialises an engine (see the steps in the source); throws
    // EngineError. Options this libmpv does not have are skipped and listed
    // in absentOptions(); values it refuses are listed in rejectedOptions().
    static std::shared_ptr<MPVEngine> create(VideoOutput output, std::optional<std::uint64_t> viewID,
                                             std::string_view hwdec, const Options& options);
    ~MPVEngine();
    MPVEngine(const MPVEngine&) = delete;
    MPVEngine& operator=(const MPVEngine&) = delete;

    // The client API version of the libmpv loaded in this process
    // (major << 16 | minor).
    static unsigned long clientAPIVersion();

    const std::vector<std::string>& rejectedOptions() const { return rejectedOptions_; }
    const std::vector<std::string>& absentOptions() const { return absentOptions_; }

    // Installs `handler`, called on libmpv's thread when new events are queued.
    // The new handler is registered before the old one is released.
    void setWakeupHandler(std::function<void()> handler);

    // Reads; nullopt when libmpv gives no value.
    std::optional<double> doubleProperty(const std::string& name) const;
    std::optional<std::string> stringProperty(const std::string& name) const;
    std::optional<bool> flagProperty(const std::string& name) const;
    std::optional<std::int64_t> int64Property(const std::string& name) const;
    std::optional<Node> nodeProperty(const std::string& name) const;
    // Writes; true when libmpv took the value.
    bool set(const std::string& name, double value);
    bool set(const std::string& name, bool value);
    bool set(const std::string& name, const std::string& value);
    bool set(const std::string& name, const char* value) { return set(name, std::string(value)); }

    double volume() const;           // 100 when unreadable
    void setVolume(double value);
    bool muted() const;              // false when unreadable
    void setMuted(bool value);
    double speed() const;            // 1 when unreadable
    void setSpeed(double value);
    std::string audioDevice() const;  // "auto" when unreadable
    void setAudioDevice(const std::string& name);
    std::vector<AudioDevice> audioDevices() const;
    std::optional<double> timePosition() const;
    std::optional<double> duration() const;
    std::optional<std::string> videoFormat() const;
    std::optional<std::string> audioCodec() const;
    std::optional<std::string> ffmpegVersion() const;
    std::optional<std::string> hwdecCurrent() const;
    std::optional<std::string> hwdecCandidates() const;
    std::string version() const;     // "unknown" when unreadable
    std::vector<Track> tracks() const;
    std::vector<Chapter> chapters() const;
    void pause(bool paused);

    // Asks libmpv to report changes of `name` as property-change events.
    void observe(const std::string& name, ObservedFormat format);

    // Stops the player at the named hook each time it is reached (libmpv's
    // hooks, priority 0): a hook event comes, and the player waits there
    // until continueHook() is called with the event's id. Registered for the
    // engine's life; true when libmpv took it.
    bool addHook(const std::string& name);
    // Lets the player go on from a hook event; once per event.
    void continueHook(std::uint64_t hookID);

    // At each opened file's stop before its tracks are chosen and its
    // decoders made (libmpv's "on_preloaded" hook), `choose` gets the file's
    // tracks and answers options that are set before the player goes on (a
    // refused one is left as it was; a throw sets nothing). It runs on a
    // thread of the engine's own, which waits on a client handle of its own
    // and wakes only for that stop and the engine's end: the stop never waits
    // for whoever reads this engine's events, and their events are not
    // touched. Once per engine; false when libmpv refused it.
    using PreloadChoice = std::function<Options(const std::vector<Track>& tracks)>;
    bool chooseAtPreload(PreloadChoice choose);

    // One event from the queue without waiting; nullopt when it is empty.
    std::optional<Event> nextEvent();
    // Waits up to `timeout` s for one event: false for shutdown or end-file.
    bool pumpEvents(double timeout);
    // Blocks until file-loaded (true), shutdown or the deadline (false).
    bool waitForFileLoaded(double timeout);
    std::optional<std::int32_t> lastEndReason() const { return lastEndReason_; }

    // Decodes one libmpv event; an end-file event with data updates
    // `lastEndReason`. Exposed for the decoder's own tests.
    static std::optional<Event> decode(const mpv_event& event, std::optional<std::int32_t>& lastEndReason);

    // A libmpv node as a value tree: null texts, lists and keys and other
    // formats give absent and are left out of their list or map.
    static std::optional<Node> nodeFrom(const mpv_node& node);

    // Runs one command; throws EngineError::commandFailed with the words
    // joined by spaces.
    void command(const std::vector<std::string>& words);
    // Sets "start" to `startAt` ("%.3f", 0 when negative or not finite), then
    // "loadfile" with the file's path or the URL's absolute text.
    void load(const MediaURL& url, double startAt);
    void loadURL(const MediaURL& url, double startAt) { load(url, startAt); }
    void seekTo(double seconds);
    void seekBy(double seconds);
    void stop();
    bool screenshotToFile(const std::string& path);

    // A render context drawing this engine's frames through OpenGL; throws
    // EngineError::initFailed. It keeps the engine alive.
    using GetProcAddress = void* (*)(void* context, const char* name);
    std::shared_ptr<MPVRenderContext> makeOpenGLRenderContext(GetProcAddress getProcAddress);

private:
    MPVEngine() = default;
    mpv_handle* ctx_ = nullptr;
    std::vector<std::string> rejectedOptions_;
    std::vector<std::string> absentOptions_;
    std::shared_ptr<CallbackBox> wakeupBox_;
    std::optional<std::int32_t> lastEndReason_;
    std::thread preload_;  // chooseAtPreload's, joined once the engine is down
};

// Seconds as command words: the shortest decimal that reads back to the same
// double, always with a fraction or exponent (10 gives "10.0").
std::string secondsWord(double seconds);
// "%.3f" of `seconds` (754.25 gives "754.250").
std::string startWord(double seconds);

}  // namespace orlen
