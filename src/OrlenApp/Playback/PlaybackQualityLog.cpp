/*
 * Samples the film on the active channel's page at intervals and logs how it plays; in television
 * mode it can also ask the page to fill the screen. Two timers that renew themselves start the
 * coroutines tick and fillTelevisionIfNeeded, and both get the page's JSON answer through
 * shownFilm. tick measures against the sample kept in last_, while askedToFill_ remembers which
 * film has been dealt with. The log can be destroyed while a coroutine waits, so each keeps a copy
 * of alive_ and tests it before using members again.
 */
#include "Playback/PlaybackQualityLog.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

#include "ChannelModel/ChannelState.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Channels/GObjectRef.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/ProfileAutoPick.hpp"
#include "Shell/Television.hpp"

namespace orlen {

namespace {

// Page numbers past what a double holds exactly are not the page's figures.
constexpr double largestExact = 9007199254740992.0;  // 2^53

// A missing key, a value of another type and a figure out of range all give 0, so callers cannot
// tell these from a real zero. The bound also keeps later casts to 64-bit integers defined.
double number(const nlohmann::json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return 0;
    // Whole numbers are checked before they are made doubles (2^53 + 1
    // would round to 2^53).
    if (it->is_number_unsigned()) {
        // is_number_integer is true for unsigned values as well, so this case has to come first; a
        // huge one would otherwise be read as signed.
        const auto u = it->get<std::uint64_t>();
        return u <= std::uint64_t(largestExact) ? double(u) : 0;
    }
    if (it->is_number_integer()) {
        const auto i = it->get<std::int64_t>();
        return i <= std::int64_t(largestExact) && i >= -std::int64_t(largestExact) ? double(i) : 0;
    }
    const double v = it->get<double>();
    // Fractions get the same limit: 1e300 becomes 0.
    return std::isfinite(v) && std::fabs(v) <= largestExact ? v : 0;
}

// Takes a JSON boolean and nothing else: 1 or "true" counts as false.
bool flag(const nlohmann::json& o, const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

// Drops the fraction rather than rounding: 1919.6 gives "1919". The value must fit 64 bits.
std::string whole(double v) { return std::to_string(static_cast<std::int64_t>(v)); }

// The format must take exactly one double; output past 63 characters is cut off.
std::string printed(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

const char* yesNo(bool v) { return v ? "yes" : "no"; }

}  // namespace

// Counts a tick or a check while it waits for its page.
struct PlaybackQualityLog::Running {
    // A reference into the log, so it may be used only while the log lives. A coroutine's frame
    // can outlast the log, hence the test of `alive` in the destructor.
    int& count;
    std::shared_ptr<bool> alive;
    explicit Running(PlaybackQualityLog& log) : count(log.running_), alive(log.alive_) { ++count; }
    ~Running() {
        if (*alive) --count;
    }
};

std::optional<PlaybackQualityLog::Answer> PlaybackQualityLog::readAnswer(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    // Parsing without exceptions turns bad text into a discarded value, which is not an object, so
    // the next test catches broken JSON too.
    nlohmann::json o = nlohmann::json::parse(*text, nullptr, false);
    if (!o.is_object() || !flag(o, "video")) return std::nullopt;
    Answer a;
    if (auto it = o.find("host"); it != o.end() && it->is_string()) a.host = it->get<std::string>();
    a.w = number(o, "w");
    a.h = number(o, "h");
    a.cw = number(o, "cw");
    a.ch = number(o, "ch");
    a.t = number(o, "t");
    // Stays unset when the page gives no boolean. sampleOf then takes the film as paused, and the
    // fill check takes it as not moving.
    if (auto it = o.find("paused"); it != o.end() && it->is_boolean()) a.paused = it->get<bool>();
    a.total = number(o, "total");
    a.dropped = number(o, "dropped");
    a.rate = number(o, "rate");
    a.fs = flag(o, "fs");
    a.muted = flag(o, "muted");
    a.drm = flag(o, "drm");
    return a;
}

// The casts rely on the bounds set in number. An unknown pause state counts as paused, so tick
// writes no line for it.
PlaybackQuality::Sample PlaybackQualityLog::sampleOf(const Answer& a, double upTime) {
    PlaybackQuality::Sample s;
    s.mediaTime = a.t;
    s.totalFrames = static_cast<std::int64_t>(a.total);
    s.droppedFrames = static_cast<std::int64_t>(a.dropped);
    s.wallTime = upTime;
    s.paused = a.paused.value_or(true);
    s.videoHeight = static_cast<std::int64_t>(a.h);
    s.rate = a.rate;
    return s;
}

std::string PlaybackQualityLog::line(const std::string& channelId, const Answer& a,
                                     const std::optional<PlaybackQuality::Reading>& reading, const Screen& screen,
                                     bool televisionOn, const std::optional<std::string>& soundOutput) {
    std::string out = channelId + ": sent " + whole(a.w) + "x" + whole(a.h) + ", drawn " + whole(a.cw) + "x" +
                      whole(a.ch) + " pt";
    if (reading) {
        out += printed(" | %.1f fps", reading->framesPerSecond);
        // Shares are fractions: 0.034 is printed as 3.4%.
        out += printed(", dropped %.1f%%", reading->droppedShare * 100);
        // An empty progress means that the position jumped between the two samples, so no
        // percentage is given.
        out += reading->progress ? printed(", kept up %.0f%%", *reading->progress * 100) : ", skipped inside the window";
        out += " | ";
        if (reading->problems.empty()) {
            out += "ok";
        } else {
            for (std::size_t i = 0; i < reading->problems.size(); ++i) out += (i ? "; " : "") + reading->problems[i];
        }
    } else {
        out += " | first sample; the reading starts in 30 s";
    }
    out += " | screen " + screen.name + " " + std::to_string(screen.width) + "x" + std::to_string(screen.height) +
           " at " + std::to_string(screen.refresh) + " Hz, scale " + std::to_string(screen.scale) + ", TV mode " +
           (televisionOn ? "on" : "off") + ", page full screen " + yesNo(a.fs);
    out += " | sound to " + soundOutput.value_or("?") + ", page muted " + yesNo(a.muted) + ", protected " + yesNo(a.drm);
    return out;
}

// log_ is built from the member services_, because the parameter has already been moved from;
// services_ must therefore be declared before log_.
PlaybackQualityLog::PlaybackQualityLog(Services services)
    : services_(std::move(services)),
      log_(services_.logFolder, services_.stamp, RemoteLog::Kind{logName, rotateAbove, false}) {}

PlaybackQualityLog::~PlaybackQualityLog() {
    *alive_ = false;
    // The handler captures `this`, so it is taken off before the members go.
    opened_.disconnect();
}

// A second call does nothing, even with other channels. Sampling runs from here on; the fill check
// runs while a channel is open.
void PlaybackQualityLog::start(ChannelState& channels) {
    if (channels_) return;
    channels_ = &channels;
    schedule(samplePeriod, [this] { tick().start(); }, timer_);
    auto checkFill = [this] { schedule(fillPeriod, [this] { fillTelevisionIfNeeded().start(); }, fillTimer_); };
    // Goes by the value handed in, not by `active`. A switch from one channel to another leaves a
    // running fill timer as it is.
    opened_ = channels.active.willSet.connect([this, checkFill](const std::optional<Channel>& next) {
        if (next) {
            if (!fillTimer_.active()) checkFill();
            return;
        }
        fillTimer_.cancel();
        // With the channel closed the film is forgotten, so opening it again can lead to a new
        // request.
        askedToFill_.reset();
    });
    // A channel that was open before the connection sends no signal, so its check is started here.
    if (channels.active.get()) checkFill();
}

// Repeats by setting a fresh one-shot timer before calling `fire`, so the work does not lengthen
// the period. `timer` is kept by reference and must live as long as the log.
void PlaybackQualityLog::schedule(double period, std::function<void()> fire, ScopedTimer& timer) {
    timer = services_.time->afterAbout(period, [this, period, fire, &timer, alive = alive_] {
        if (!*alive) return;
        schedule(period, fire, timer);
        fire();
    });
}

// Null unless a channel is active, a page is on screen and its window is visible; callers treat
// null as no film.
WebKitWebView* PlaybackQualityLog::shownPage() const {
    if (!channels_ || !channels_->active.get()) return nullptr;
    WebKitWebView* web = services_.onScreen.page();
    return web && ProfileAutoPick::inVisibleWindow(web) ? web : nullptr;
}

MainTask<std::optional<std::string>> PlaybackQualityLog::evaluate(WebKitWebView* web, const char* script,
                                                                  double limit) {
    // The coroutine's own reference keeps the view alive during the wait, even if its channel is
    // closed meanwhile.
    auto keep = GObjectRef<WebKitWebView>::retain(web);
    // Built apart from the co_await: g++ 12 mishandles temporaries with
    // destructors inside an awaited expression.
    auto answer = awaitCallback<std::optional<std::string>>(
        limit,
        [web, script = std::string(script)](auto resume) {
            ChannelWebView::evaluate(web, script, [resume](const ChannelWebView::ScriptAnswer& a) { resume(a.string()); });
        },
        std::nullopt);
    std::optional<std::string> text = co_await answer;
    co_return text;
}

// Each early return keeps the defaults for whatever could not be found out, so the log line can
// still be written.
PlaybackQualityLog::Screen PlaybackQualityLog::screenOf(GtkWidget* widget) const {
    Screen s;
    GtkNative* native = widget ? gtk_widget_get_native(widget) : nullptr;
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface) return s;
    s.scale = gdk_surface_get_scale_factor(surface);
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
    if (!monitor) return s;
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    const int factor = gdk_monitor_get_scale_factor(monitor);
    // GDK gives monitor sizes in scaled units: 1920x1080 at factor 2 is a 3840x2160 screen. Device
    // pixels are needed to compare with the film's height.
    s.width = std::int64_t(geometry.width) * factor;
    s.height = std::int64_t(geometry.height) * factor;
    // GDK counts in thousandths of a hertz: 59940 becomes 60.
    s.refresh = std::llround(gdk_monitor_get_refresh_rate(monitor) / 1000.0);
    if (services_.screenName) s.name = services_.screenName(monitor);
    if (s.name.empty() || s.name == "?") {
        const char* model = gdk_monitor_get_model(monitor);
        s.name = model && *model ? model : "?";
    }
    return s;
}

// Returns the page and its answer, or none. `forget` runs when there is no film to speak of, but
// not when the log has gone during the wait, since it touches the log's members.
MainTask<std::optional<PlaybackQualityLog::Shown>> PlaybackQualityLog::shownFilm(bool wanted,
                                                                                 std::function<void()> forget) {
    auto alive = alive_;
    // When not wanted, the page is not asked at all, and the caller's memory is still cleared.
    WebKitWebView* page = wanted ? shownPage() : nullptr;
    if (!page) {
        forget();
        co_return std::nullopt;
    }
    auto web = GObjectRef<WebKitWebView>::retain(page);
    const std::optional<std::string> text = co_await evaluate(web.get(), qualityScript, answerLimit);
    if (!*alive) co_return std::nullopt;
    std::optional<Answer> answer = readAnswer(text);
    if (!answer) {
        forget();
        co_return std::nullopt;
    }
    co_return Shown{web, std::move(*answer)};
}

MainTask<Unit> PlaybackQualityLog::tick() {
    Running running(*this);
    auto alive = alive_;
    // Copied before the wait: the active channel may change meanwhile, and the line must name the
    // one the question was for.
    const std::optional<Channel> channel = channels_ ? channels_->active.get() : std::nullopt;
    const std::optional<Shown> shown = co_await shownFilm(true, [this] { last_.reset(); });
    if (!shown || !*alive || !channel) co_return Unit{};
    const Answer& answer = shown->answer;
    const PlaybackQuality::Sample sample = sampleOf(answer, services_.upTime->monotonic());
    // The host is part of the key, so moving to another site within one channel starts afresh
    // instead of comparing two films.
    const std::string key = channel->id + "|" + answer.host;
    // Stored before the pause test, so a paused sample still replaces the old one and the next
    // reading starts from it.
    const std::optional<Last> previous = std::exchange(last_, Last{key, sample});
    if (sample.paused) co_return Unit{};

    const Screen screen = screenOf(GTK_WIDGET(shown->web.get()));
    std::optional<PlaybackQuality::Reading> reading;
    // Without an earlier sample under the same key the reading stays empty, and the line says it
    // is the first.
    if (previous && previous->key == key) reading = PlaybackQuality::read(previous->sample, sample, screen.height);
    const std::optional<std::string> sound = services_.soundOutput ? services_.soundOutput() : std::nullopt;
    log_.write(line(channel->id, answer, reading, screen, services_.television.active(), sound));
    co_return Unit{};
// g++ 12 warns that the frame it makes for this coroutine (compiled inside
// a unity batch, as if from a header) holds a lambda, which has no linkage;
// the frame is the compiler's own type and no other source can see it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
}
#pragma GCC diagnostic pop

MainTask<Unit> PlaybackQualityLog::fillTelevisionIfNeeded() {
    Running running(*this);
    auto alive = alive_;
    // With television mode off this clears askedToFill_, so switching it on again allows a new
    // request for the same film.
    const std::optional<Shown> shown =
        co_await shownFilm(services_.television.active(), [this] { askedToFill_.reset(); });
    if (!shown || !*alive) co_return Unit{};
    const Answer& answer = shown->answer;
    WebKitWebView* web = shown->web.get();
    // An unset `paused` is not equal to false, so an unknown state does not count as moving.
    const bool moving = answer.paused == false && answer.t > movingAfter;
    // The page's sizes are CSS pixels; under a page zoom each is drawn zoom
    // times larger in the window's points.
    double coverage = 0;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(web));
    // The window's child leaves out the title bar, so the film is measured against the area it
    // could fill. The window itself is used if it has no child.
    GtkWidget* content = root && GTK_IS_WINDOW(root) ? gtk_window_get_child(GTK_WINDOW(root)) : nullptr;
    if (!content) content = root ? GTK_WIDGET(root) : nullptr;
    const double width = content ? gtk_widget_get_width(content) : 0;
    const double height = content ? gtk_widget_get_height(content) : 0;
    if (width > 0 && height > 0) {
        const double zoom = webkit_web_view_get_zoom_level(web);
        // Zoom counts once for each direction: 640x360 at zoom 1.5 is drawn as 960x540, a quarter
        // of a 1920x1080 window.
        coverage = answer.cw * answer.ch * zoom * zoom / (width * height);
    }
    // The film's size is in the key, so a change from 1280x720 to 1920x1080 on one host counts as
    // a new film.
    const std::string key = answer.host + "|" + whole(answer.w) + "x" + whole(answer.h);

    if (answer.fs) {
        // A film already in full screen is marked as asked, so a viewer who leaves full screen is
        // not put back while the key stays the same.
        askedToFill_ = key;
        co_return Unit{};
    }
    if (askedToFill_ == key || !moving) co_return Unit{};
    coverage = std::min(coverage, 1.0);
    // Zero stands for a window or film whose size is not known, and no request follows from that.
    if (!(coverage > 0 && coverage < fillBelow)) co_return Unit{};

    // Set before the wait, so another check that starts meanwhile does not ask a second time.
    askedToFill_ = key;
    // What the page answers is not looked at, and a page that does not
    // answer in time is told about all the same.
    co_await evaluate(web, fullscreenScript, fullscreenLimit);
    if (!*alive) co_return Unit{};
    // The share is cut, not rounded: 0.628 is logged as 62%.
    log_.write("television: the film covered " + whole(coverage * 100) + "% of the window, so Orlen asked " +
               (answer.host.empty() ? std::string("the page") : answer.host) + " to fill the screen");
    co_return Unit{};
// g++ 12 warns that the frame it makes for this coroutine (compiled inside
// a unity batch, as if from a header) holds a lambda, which has no linkage;
// the frame is the compiler's own type and no other source can see it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
}
#pragma GCC diagnostic pop

}  // namespace orlen
