/*
 * Wraps one libmpv core: options are set on a raw handle, the handle is initialised, and from then
 * on properties, commands and events go through it. Events leave the queue either decoded for the
 * caller (nextEvent) or through waiting calls that keep little or nothing of what they read
 * (pumpEvents, waitForFileLoaded). Both draw on the same queue, so an event taken by one is gone
 * for the other, and libmpv lets one thread at a time wait on a handle. The preload choice runs
 * apart, on a second client handle and thread that end when the core shuts down.
 */
#include "MediaEngine/MPVEngine.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <mpv/client.h>

#include "MediaEngine/CallbackBox.hpp"
#include "MediaEngine/MPVRenderContext.hpp"

// The header gives these as bare numbers and only forward-declares libmpv's types, so they are
// held against mpv/client.h here: a libmpv that numbered them otherwise stops the build instead of
// having its end-file events misread.
static_assert(orlen::MPVEngine::endReasonEOF == MPV_END_FILE_REASON_EOF);
static_assert(orlen::MPVEngine::endReasonError == MPV_END_FILE_REASON_ERROR);
static_assert(orlen::MPVEngine::errorAudioOutputInit == MPV_ERROR_AO_INIT_FAILED);

namespace orlen {

std::shared_ptr<MPVEngine> MPVEngine::create(VideoOutput output, std::optional<std::uint64_t> viewID,
                                             std::string_view hwdec, const Options& options) {
    // The engine owns the handle from the start, so a throw below unwinds through the destructor;
    // when mpv_create fails, ctx_ is still null and the destructor returns at once. make_shared
    // could not reach the private constructor.
    std::shared_ptr<MPVEngine> engine(new MPVEngine());
    engine->ctx_ = mpv_create();
    // Besides running out of memory, mpv_create gives null when the process's LC_NUMERIC locale is
    // not "C".
    if (!engine->ctx_) throw EngineError::createFailed();
    mpv_handle* ctx = engine->ctx_;
    // The output has to be settled before mpv_initialize. With gpu nothing is set, which leaves
    // the choice to libmpv or to an entry in `options`.
    switch (output) {
    case VideoOutput::render:
        mpv_set_option_string(ctx, "vo", "libmpv");
        break;
    case VideoOutput::none:
        mpv_set_option_string(ctx, "vo", "null");
        mpv_set_option_string(ctx, "ao", "null");
        break;
    case VideoOutput::gpu:
        break;
    }
    if (viewID) {
        auto wid = static_cast<std::int64_t>(*viewID);
        mpv_set_option(ctx, "wid", MPV_FORMAT_INT64, &wid);
    }
    // A string_view need not end in a zero byte, so the text goes through a std::string that lives
    // until the call returns.
    mpv_set_option_string(ctx, "hwdec", std::string(hwdec).c_str());
    // These come after the settings above, so an entry named "vo", "ao" or "hwdec" replaces what
    // was set there, and of two entries with one name the later wins. No failure here stops the
    // creation.
    for (const auto& [name, value] : options) {
        int rc = mpv_set_option_string(ctx, name.c_str(), value.c_str());
        // An option this libmpv does not have (an older or newer one than the
        // options were written for) is left out without a word; only a value
        // the engine refuses for an option it has counts as refused.
        if (rc == MPV_ERROR_OPTION_NOT_FOUND) {
            engine->absentOptions_.push_back(name);
            continue;
        }
        if (rc < 0) engine->rejectedOptions_.push_back(name + "=" + value + ": " + mpv_error_string(rc));
    }
    int rc = mpv_initialize(ctx);
    if (rc < 0) throw EngineError::initFailed(rc);  // the destructor ends the handle
    return engine;
}

MPVEngine::~MPVEngine() {
    if (!ctx_) return;
    // The callback goes first: libmpv holds only a raw pointer to the box, and shutting down
    // queues events that would still call the handler.
    if (wakeupBox_) mpv_set_wakeup_callback(ctx_, nullptr, nullptr);
    // Brings every client of the core down, the preload thread's included,
    // and waits until each has let its handle go.
    mpv_terminate_destroy(ctx_);
    // Joining before the termination would hang, since the thread sleeps without a time limit
    // until the shutdown event reaches it. It lets its own handle go before it returns, which is
    // what mpv_terminate_destroy waits for.
    if (preload_.joinable()) preload_.join();
    wakeupBox_.reset();
}

unsigned long MPVEngine::clientAPIVersion() { return mpv_client_api_version(); }

// The handler runs on a thread of libmpv's and must not call libmpv from there; it should only
// signal another thread to read the events. wakeupBox_ owns the box whose bare address libmpv
// keeps, so the old box may go only once the new address is registered.
void MPVEngine::setWakeupHandler(std::function<void()> handler) {
    auto box = std::make_shared<CallbackBox>(CallbackBox{std::move(handler)});
    mpv_set_wakeup_callback(ctx_, &CallbackBox::trampoline, box.get());
    auto previous = std::exchange(wakeupBox_, std::move(box));
    previous.reset();
}

// libmpv converts to the requested format where it can. A negative result covers both an unknown
// name and a property with no value at the moment, such as "time-pos" with no file open.
std::optional<double> MPVEngine::doubleProperty(const std::string& name) const {
    double v = 0;
    if (mpv_get_property(ctx_, name.c_str(), MPV_FORMAT_DOUBLE, &v) < 0) return std::nullopt;
    return v;
}

std::optional<std::string> MPVEngine::stringProperty(const std::string& name) const {
    char* text = mpv_get_property_string(ctx_, name.c_str());
    if (!text) return std::nullopt;
    std::string out(text);
    // The text was allocated by libmpv and has to go back through mpv_free, not free or delete,
    // once it is copied.
    mpv_free(text);
    return out;
}

std::optional<bool> MPVEngine::flagProperty(const std::string& name) const {
    // MPV_FORMAT_FLAG writes a whole int, so a bool here would be overrun.
    int v = 0;
    if (mpv_get_property(ctx_, name.c_str(), MPV_FORMAT_FLAG, &v) < 0) return std::nullopt;
    return v != 0;
}

std::optional<std::int64_t> MPVEngine::int64Property(const std::string& name) const {
    std::int64_t v = 0;
    if (mpv_get_property(ctx_, name.c_str(), MPV_FORMAT_INT64, &v) < 0) return std::nullopt;
    return v;
}

// Copies the tree recursively, so the result stays valid after the node's contents are freed.
std::optional<Node> MPVEngine::nodeFrom(const mpv_node& node) {
    switch (node.format) {
    case MPV_FORMAT_STRING:
        if (!node.u.string) return std::nullopt;
        return Node{std::string(node.u.string)};
    case MPV_FORMAT_FLAG:
        return Node{node.u.flag != 0};
    case MPV_FORMAT_INT64:
        return Node{static_cast<std::int64_t>(node.u.int64)};
    case MPV_FORMAT_DOUBLE:
        return Node{node.u.double_};
    case MPV_FORMAT_NODE_ARRAY: {
        Node::List list;
        const mpv_node_list* l = node.u.list;
        if (l && l->values) {
            for (int i = 0; i < l->num; ++i) {
                // A child without a value is skipped rather than kept as a gap, so later ones move
                // up: three children with the middle one absent give a list of two, and positions
                // need not match libmpv's.
                if (auto v = nodeFrom(l->values[i])) list.push_back(std::move(*v));
            }
        }
        return Node{std::move(list)};
    }
    case MPV_FORMAT_NODE_MAP: {
        Node::Map map;
        const mpv_node_list* l = node.u.list;
        if (l && l->values && l->keys) {
            for (int i = 0; i < l->num; ++i) {
                if (!l->keys[i]) continue;
                // When a key comes twice, the later value replaces the earlier one.
                if (auto v = nodeFrom(l->values[i])) map.insert_or_assign(l->keys[i], std::move(*v));
            }
        }
        return Node{std::move(map)};
    }
    default:
        return std::nullopt;
    }
}

namespace {
// Takes the handle as a parameter because the preload thread reads through its own client, while
// nodeProperty() reads through the engine's.
std::optional<Node> nodeOf(mpv_handle* ctx, const std::string& name) {
    mpv_node node{};
    if (mpv_get_property(ctx, name.c_str(), MPV_FORMAT_NODE, &node) < 0) return std::nullopt;
    auto out = MPVEngine::nodeFrom(node);
    // The contents belong to libmpv and are freed only after nodeFrom has copied them; a failed
    // read returns earlier with nothing to free.
    mpv_free_node_contents(&node);
    return out;
}
}  // namespace

std::optional<Node> MPVEngine::nodeProperty(const std::string& name) const { return nodeOf(ctx_, name); }

bool MPVEngine::set(const std::string& name, double value) {
    return mpv_set_property(ctx_, name.c_str(), MPV_FORMAT_DOUBLE, &value) >= 0;
}

bool MPVEngine::set(const std::string& name, bool value) {
    int flag = value ? 1 : 0;
    return mpv_set_property(ctx_, name.c_str(), MPV_FORMAT_FLAG, &flag) >= 0;
}

bool MPVEngine::set(const std::string& name, const std::string& value) {
    return mpv_set_property_string(ctx_, name.c_str(), value.c_str()) >= 0;
}

double MPVEngine::volume() const { return doubleProperty("volume").value_or(100); }
// The setters in this group drop the result of set(): a refused value leaves the property as it
// was and the caller is not told, so reading it back is the way to find out.
void MPVEngine::setVolume(double value) { set("volume", value); }
bool MPVEngine::muted() const { return flagProperty("mute").value_or(false); }
void MPVEngine::setMuted(bool value) { set("mute", value); }
double MPVEngine::speed() const { return doubleProperty("speed").value_or(1); }
void MPVEngine::setSpeed(double value) { set("speed", value); }
std::string MPVEngine::audioDevice() const { return stringProperty("audio-device").value_or("auto"); }
void MPVEngine::setAudioDevice(const std::string& name) { set("audio-device", name); }
std::vector<AudioDevice> MPVEngine::audioDevices() const { return audioDevicesFrom(nodeProperty("audio-device-list")); }
std::optional<double> MPVEngine::timePosition() const { return doubleProperty("time-pos"); }
std::optional<double> MPVEngine::duration() const { return doubleProperty("duration"); }
std::optional<std::string> MPVEngine::videoFormat() const { return stringProperty("video-format"); }
std::optional<std::string> MPVEngine::audioCodec() const { return stringProperty("audio-codec-name"); }
std::optional<std::string> MPVEngine::ffmpegVersion() const { return stringProperty("ffmpeg-version"); }
std::optional<std::string> MPVEngine::hwdecCurrent() const { return stringProperty("hwdec-current"); }
std::optional<std::string> MPVEngine::hwdecCandidates() const { return stringProperty("hwdec"); }
std::string MPVEngine::version() const { return stringProperty("mpv-version").value_or("unknown"); }
std::vector<Track> MPVEngine::tracks() const { return tracksFrom(nodeProperty("track-list")); }
std::vector<Chapter> MPVEngine::chapters() const { return chaptersFrom(nodeProperty("chapter-list")); }
void MPVEngine::pause(bool paused) { set("pause", paused); }

// The id passed is 0 for every property, so changes are told apart by the name in the event.
// libmpv also sends one event for the value at the time of the call.
void MPVEngine::observe(const std::string& name, ObservedFormat format) {
    mpv_format f = MPV_FORMAT_DOUBLE;
    switch (format) {
    case ObservedFormat::double_: f = MPV_FORMAT_DOUBLE; break;
    case ObservedFormat::string: f = MPV_FORMAT_STRING; break;
    case ObservedFormat::flag: f = MPV_FORMAT_FLAG; break;
    case ObservedFormat::int64: f = MPV_FORMAT_INT64; break;
    }
    mpv_observe_property(ctx_, 0, name.c_str(), f);
}

// The event's data belongs to libmpv and lasts only until the next mpv_wait_event on that handle,
// so everything is copied into the returned Event. Static, with the last end reason passed in, so
// that it needs no engine.
std::optional<Event> MPVEngine::decode(const mpv_event& event, std::optional<std::int32_t>& lastEndReason) {
    switch (event.event_id) {
    case MPV_EVENT_NONE:
        return std::nullopt;
    case MPV_EVENT_SHUTDOWN:
        return Event::of(Event::Kind::shutdown);
    case MPV_EVENT_END_FILE: {
        // Without data there is no reason to record: -1 is returned and lastEndReason keeps its
        // earlier value.
        if (!event.data) return Event::endFile(-1);
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        auto reason = static_cast<std::int32_t>(end->reason);
        lastEndReason = reason;
        // The error field has a meaning only for the error reason, so others report 0. A missing
        // sound device gives reason 4 with error -14, a normal end gives 0 and 0.
        return Event::endFile(reason, reason == MPV_END_FILE_REASON_ERROR ? end->error : 0);
    }
    case MPV_EVENT_FILE_LOADED:
        return Event::of(Event::Kind::fileLoaded);
    case MPV_EVENT_VIDEO_RECONFIG:
        return Event::of(Event::Kind::videoReconfig);
    case MPV_EVENT_AUDIO_RECONFIG:
        return Event::of(Event::Kind::audioReconfig);
    case MPV_EVENT_SEEK:
        return Event::of(Event::Kind::seek);
    case MPV_EVENT_PLAYBACK_RESTART:
        return Event::of(Event::Kind::playbackRestart);
    case MPV_EVENT_HOOK: {
        if (!event.data) return Event::other(MPV_EVENT_HOOK);
        const auto* h = static_cast<const mpv_event_hook*>(event.data);
        return Event::hook(h->name ? h->name : "", h->id);
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        if (!event.data) return Event::other(MPV_EVENT_PROPERTY_CHANGE);
        const auto* p = static_cast<const mpv_event_property*>(event.data);
        std::string name = p->name ? p->name : "";
        // Stays empty when the property has become unavailable or comes in a format not listed
        // below; the event is still delivered, so a listener learns that the value is gone.
        std::optional<Scalar> value;
        if (p->data) {
            switch (p->format) {
            case MPV_FORMAT_STRING: {
                // For strings the data points to a char pointer, not to the characters, hence the
                // extra step.
                const char* text = *static_cast<char* const*>(p->data);
                if (text) value = Scalar{std::string(text)};
                break;
            }
            case MPV_FORMAT_FLAG: value = Scalar{*static_cast<const int*>(p->data) != 0}; break;
            case MPV_FORMAT_INT64: value = Scalar{static_cast<std::int64_t>(*static_cast<const std::int64_t*>(p->data))}; break;
            case MPV_FORMAT_DOUBLE: value = Scalar{*static_cast<const double*>(p->data)}; break;
            default: break;
            }
        }
        return Event::propertyChange(std::move(name), std::move(value));
    }
    default:
        return Event::other(static_cast<std::int32_t>(event.event_id));
    }
}

// The hook is tied to the engine's handle, so its events arrive through nextEvent(). A caller that
// reads one without later calling continueHook() leaves the player standing at the hook.
bool MPVEngine::addHook(const std::string& name) { return mpv_hook_add(ctx_, 0, name.c_str(), 0) >= 0; }

void MPVEngine::continueHook(std::uint64_t hookID) { mpv_hook_continue(ctx_, hookID); }

bool MPVEngine::chooseAtPreload(PreloadChoice choose) {
    // A joinable thread means a choice is already installed. The failures below leave preload_
    // unstarted, so a later call may try again.
    if (preload_.joinable() || !choose) return false;
    mpv_handle* client = mpv_create_client(ctx_, "preload");
    if (!client) return false;
    // Only the stop and the end wake the thread.
    for (int id = MPV_EVENT_NONE + 1; id <= MPV_EVENT_HOOK; ++id)
        if (id != MPV_EVENT_HOOK && id != MPV_EVENT_SHUTDOWN) mpv_request_event(client, static_cast<mpv_event_id>(id), 0);
    // Registered before the thread starts, so a refusal can still be told to the caller; a hook
    // event that arrives in between waits in the client's queue.
    if (mpv_hook_add(client, 0, "on_preloaded", 0) < 0) {
        mpv_destroy(client);
        return false;
    }
    preload_ = std::thread([client, choose = std::move(choose)] {
        for (;;) {
            // A negative timeout waits without limit, so the shutdown event is the loop's one way
            // out.
            const mpv_event* event = mpv_wait_event(client, -1);
            if (event->event_id == MPV_EVENT_SHUTDOWN) break;
            if (event->event_id != MPV_EVENT_HOOK || !event->data) continue;
            // Copied out now because the event's memory is reused by the next wait.
            const std::uint64_t id = static_cast<const mpv_event_hook*>(event->data)->id;
            try {
                // The tracks are read through this thread's client while the player stands at the
                // hook. Properties are set one by one after `choose` has returned, so a throw from
                // it comes before any is changed.
                for (const auto& [name, value] : choose(tracksFrom(nodeOf(client, "track-list"))))
                    mpv_set_property_string(client, name.c_str(), value.c_str());
            } catch (...) {
                // The file goes on with the options it had.
            }
            // Outside the try block so that it also runs after a throw; without it the file would
            // never get past the hook.
            mpv_hook_continue(client, id);
        }
        // mpv_terminate_destroy on the engine's side does not return until this handle is gone.
        mpv_destroy(client);
    });
    return true;
}

// A timeout of 0 only polls. libmpv answers an empty queue with an event of kind NONE, which
// decode() turns into nullopt, so a caller can loop until nullopt.
std::optional<Event> MPVEngine::nextEvent() {
    const mpv_event* event = mpv_wait_event(ctx_, 0);
    if (!event) return std::nullopt;
    return decode(*event, lastEndReason_);
}

// An event that is neither shutdown nor end-file is consumed and dropped, and true also covers a
// timeout with no event. The end reason is stored here because decode() is not involved.
bool MPVEngine::pumpEvents(double timeout) {
    const mpv_event* event = mpv_wait_event(ctx_, timeout);
    if (!event) return true;
    if (event->event_id == MPV_EVENT_SHUTDOWN) return false;
    if (event->event_id == MPV_EVENT_END_FILE) {
        if (event->data) lastEndReason_ = static_cast<std::int32_t>(static_cast<const mpv_event_end_file*>(event->data)->reason);
        return false;
    }
    return true;
}

bool MPVEngine::waitForFileLoaded(double timeout) {
    // A steady clock keeps the deadline unmoved by changes of the system time. A timeout of zero
    // or less returns false without reading an event.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(timeout, 0.0));
    while (std::chrono::steady_clock::now() < deadline) {
        // Waiting in slices of 0.05 s lets the deadline be checked again, so the call can overrun
        // it by about one slice. Events read before file-loaded are dropped.
        const mpv_event* event = mpv_wait_event(ctx_, 0.05);
        if (!event) continue;
        if (event->event_id == MPV_EVENT_FILE_LOADED) return true;
        if (event->event_id == MPV_EVENT_SHUTDOWN) return false;
    }
    return false;
}

// Each word goes to libmpv as its own argument, so paths with spaces or quotes need no escaping.
// The array ends in a null pointer, as mpv_command requires, and its pointers borrow from `words`,
// which must stay unchanged during the call.
void MPVEngine::command(const std::vector<std::string>& words) {
    std::vector<const char*> args;
    args.reserve(words.size() + 1);
    for (const auto& w : words) args.push_back(w.c_str());
    args.push_back(nullptr);
    if (mpv_command(ctx_, args.data()) < 0) {
        std::string message;
        for (const auto& w : words) {
            if (!message.empty()) message += ' ';
            message += w;
        }
        throw EngineError::commandFailed(std::move(message));
    }
}

std::string secondsWord(double seconds) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, result.ptr);
    // The "n" catches "inf" and "nan", which stay as they are, like "754.25" and "1e+05"; only a
    // bare integer such as "10" gets the suffix.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

std::string startWord(double seconds) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", seconds);
    return buffer;
}

void MPVEngine::load(const MediaURL& url, double startAt) {
    // Negative, infinite and NaN positions become 0, so -5 gives "0.000". The value is written on
    // every load because "start" stays set in the player and would otherwise carry over to the
    // next file.
    double start = std::isfinite(startAt) && startAt >= 0 ? startAt : 0;
    std::string value = startWord(start);
    // Set before "loadfile", which only queues the opening; when it is refused, the throw leaves
    // the current file playing.
    int rc = mpv_set_option_string(ctx_, "start", value.c_str());
    if (rc < 0) throw EngineError::commandFailed("set start=" + value + " (rc " + std::to_string(rc) + ")");
    command({"loadfile", url.loadText()});
}

void MPVEngine::seekTo(double seconds) { command({"seek", secondsWord(seconds), "absolute"}); }
void MPVEngine::seekBy(double seconds) { command({"seek", secondsWord(seconds), "relative"}); }

// A refused stop is swallowed, so callers can use this while tearing down without handling
// EngineError.
void MPVEngine::stop() {
    try {
        command({"stop"});
    } catch (const EngineError&) {
    }
}

bool MPVEngine::screenshotToFile(const std::string& path) {
    try {
        // The "video" mode normally leaves out subtitles and the on-screen display.
        command({"screenshot-to-file", path, "video"});
        return true;
    } catch (const EngineError&) {
        return false;
    }
}

std::shared_ptr<MPVRenderContext> MPVEngine::makeOpenGLRenderContext(GetProcAddress getProcAddress) {
    // shared_from_this() needs an engine already held by a shared_ptr, which create() ensures. The
    // reference passed on keeps ctx_ valid for as long as the render context holds it.
    return MPVRenderContext::make(shared_from_this(), ctx_, getProcAddress);
}

}  // namespace orlen
