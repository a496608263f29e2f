/*
 * Drives a playback sweep from start to finish as one coroutine. startIfAsked reads the channel
 * list and the hold from the environment and starts run, which first settles the screen and the
 * sign-in jars, then takes the channels strictly one after another: open, wait, zoom, start page,
 * hunt. The adapter class at the top gives the hunts their view of the page by forwarding to the
 * toolbox, the navigation and the page on screen. The running task keeps references into
 * services_, so this object must outlive it.
 */
#include "PlaybackVerify/PlaybackSweepRun.hpp"

#include <webkit/webkit.h>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "ChannelKeys/ProfilePicker.hpp"
#include "ChannelKeys/UrlParts.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Channels/GObjectRef.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Platform/Accounts.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Timeline.hpp"
#include "Playback/PlaybackSettings.hpp"
#include "PlaybackVerify/SweepVerify.hpp"
#include "PlaybackVerify/SweepHunt.hpp"
#include "RemoteHost/RemoteNav.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"

namespace orlen::Playback {

namespace {
// The hunt's page: the sweep's toolbox over the channel page on screen.
class PageOnScreenForHunt final : public SweepHunt::Page {
public:
    // The adapter stores no web view but asks onScreen_ at each call, so a tile closed or replaced
    // between two steps is noticed at the next one. The three referenced objects must outlive it.
    PageOnScreenForHunt(PlaybackSweep& toolbox, const PageOnScreen& onScreen, RemoteNav& nav,
                        std::shared_ptr<Timeline> time)
        : toolbox_(toolbox), onScreen_(onScreen), nav_(nav), time_(std::move(time)) {}

    bool shown() const override { return onScreen_.page() != nullptr; }
    double monotonic() const override { return time_->monotonic(); }
    SweepHunt::Address address() const override { return PlaybackSweep::address(onScreen_.page()); }
    MainTask<bool> arrived(std::string channel) override { return toolbox_.arrived(std::move(channel)); }
    MainTask<RemoteNav::Collected> collect() override {
        WebKitWebView* web = onScreen_.page();
        if (!web) co_return RemoteNav::Collected{};
        // The extra reference keeps the web view alive while this coroutine is suspended, since
        // the tile may be closed before collect resumes.
        auto keep = GObjectRef<WebKitWebView>::retain(web);
        co_return co_await nav_.collect(web);
    }
    MainTask<Unit> census(RemoteNav::Collected page, std::string channel, std::string step) override {
        return toolbox_.census(std::move(page), std::move(channel), std::move(step));
    }
    MainTask<std::string> language() override { return toolbox_.language(onScreen_.page()); }
    MainTask<PlaybackSweep::Fingerprint> fingerprint() override { return toolbox_.fingerprint(); }
    MainTask<bool> press(SpatialNav::Target target, std::string channel, std::string verb) override {
        return toolbox_.press(std::move(target), std::move(channel), std::move(verb));
    }
    MainTask<Unit> back() override {
        WebKitWebView* web = onScreen_.page();
        // With no page there is nothing to go back on; the step ends quietly and the hunt finds
        // the page gone when it next asks shown().
        if (!web) co_return Unit{};
        auto keep = GObjectRef<WebKitWebView>::retain(web);
        co_await nav_.press("back", web);
        co_return Unit{};
    }
    MainTask<bool> waitForFilm(double seconds) override { return toolbox_.waitForFilm(seconds); }
    MainTask<PlaybackSweep::Sample> quality() override { return toolbox_.quality(onScreen_.page()); }
    MainTask<std::string> videoCensus() override { return toolbox_.videoCensus(onScreen_.page()); }
    MainTask<Unit> sleep(double seconds) override { return toolbox_.sleep(seconds); }
    void note(const std::string& line) override { toolbox_.note(line); }

private:
    PlaybackSweep& toolbox_;
    const PageOnScreen& onScreen_;
    RemoteNav& nav_;
    std::shared_ptr<Timeline> time_;
};

// Keeps unset apart from empty: an unset variable gives nullopt, an empty one an empty string, and
// the caller decides what empty means.
std::optional<std::string> variable(const EnvMap& env, const std::string& name) {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
}
}  // namespace

PlaybackSweepRun::PlaybackSweepRun(Services services) : services_(std::move(services)) {}

void PlaybackSweepRun::startIfAsked(ChannelState& channels) {
    const auto value = variable(services_.environment, SweepVerify::idsVariable);
    if (!value || value->empty()) return;
    // started_ is not set back, so one object runs at most one sweep, even after the first has
    // ended.
    if (started_) {
        if (services_.systemLog) services_.systemLog("[Orlen sweep] already running in this process; ignoring a second start");
        return;
    }
    started_ = true;
    const auto hold = SweepVerify::hold(variable(services_.environment, SweepVerify::holdVariable));
    // A refused hold does not stop the sweep: hold.seconds already carries the length to use
    // instead.
    if (hold.refused) services_.toolbox.note(*hold.refused);
    // The opener keeps channels by reference and is called for each channel long after this method
    // has returned, so the ChannelState must live until the run ends.
    run(SweepVerify::ids(*value), hold.seconds, [&channels](const Channel& c) { channels.open(c); }).start();
}

// Built-in channels are searched first, so a custom channel with the same id cannot shadow one.
// The result is a copy, which the run can hold across its waits whatever happens to the lists.
std::optional<Channel> PlaybackSweepRun::find(const std::string& id) const {
    for (const Channel& c : ChannelCatalog::builtin())
        if (c.id == id) return c;
    for (const Channel& c : CustomChannels::all(services_.defaults))
        if (c.id == id) return c;
    return std::nullopt;
}

// Only begins the load and returns at once; the caller does the waiting. Without a page on screen
// it does nothing.
void PlaybackSweepRun::load(const std::string& address) {
    WebKitWebView* web = services_.onScreen.page();
    if (!web) return;
    webkit_web_view_load_request(web, GObjectRef<WebKitURIRequest>::adopt(webkit_uri_request_new(address.c_str())).get());
    // The request's time limit: a load still going after it is stopped.
    auto weak = std::shared_ptr<GWeakRef>(new GWeakRef{}, [](GWeakRef* w) {
        // GObject knows a weak reference by its address, so it sits on the heap, shared by the
        // copies of the timer's lambda, and must be cleared before its memory is freed.
        g_weak_ref_clear(w);
        delete w;
    });
    g_weak_ref_init(weak.get(), web);
    // Drops the limit of the previous load, so that one timer at a time is pending.
    loadLimit_.cancel();
    loadLimit_ = services_.time->after(requestLimit, [weak, address] {
        // g_weak_ref_get returns a new strong reference, or null once the view is gone. Adopting
        // it gives that reference back when the lambda ends.
        auto view = GObjectRef<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(weak.get())));
        if (!view.get()) return;
        const char* uri = webkit_web_view_get_uri(view.get());
        // The load is stopped only if the view is still loading this very address. If a redirect
        // or a press has taken it elsewhere, the limit no longer applies.
        if (webkit_web_view_is_loading(view.get()) && uri && address == uri) webkit_web_view_stop_loading(view.get());
    });
}

MainTask<Unit> PlaybackSweepRun::run(std::vector<std::string> ids, double hold, Opener open) {
    PlaybackSweep& sweep = services_.toolbox;
    const EnvMap& env = services_.environment;
    if (SweepVerify::noTelevision(env)) {
        sweep.note("television mode: NOT USED (SWEEP_NO_TV=1). This is a REACH run: whether each channel gets to a "
                   "film. Every resolution below is a floor taken in a laptop-sized window, never a ceiling.");
    } else if (services_.canStartTelevision && services_.canStartTelevision()) {
        if (auto name = services_.enterTelevision ? services_.enterTelevision() : std::nullopt) {
            sweep.note("television mode: measuring on " + *name);
            // Only this case waits, to let the switch to the television settle before the first
            // channel opens.
            co_await sweep.sleep(afterTelevision);
        } else {
            sweep.note("television mode: no television attached, measuring on this computer's own screen (a floor, "
                       "not a ceiling)");
        }
    } else {
        sweep.note("television mode: no television attached, measuring on this computer's own screen (a floor, not "
                   "a ceiling)");
    }
    sweep.note("protected playback: NOT AVAILABLE in this WebKit (no content-protection module)");

    const bool verifyJar = OrlenEnvPolicy::usesVerifyJar(env);
    const std::string owner =
        SweepVerify::ownerName(PlaybackSettings::sweepOwnerName.stored(services_.defaults), services_.realName);
    std::string joined;
    for (std::size_t i = 0; i < ids.size(); ++i) joined += (i ? ", " : "") + ids[i];
    sweep.note("sweep begins: " + joined + " (hold " + std::to_string(SweepVerify::whole(hold)) +
               " s per channel), using " + SweepVerify::jarText(verifyJar, owner));
    // The run stops before a channel is opened, but after the opening line, so the log still shows
    // which ids and which jars were refused.
    if (verifyJar) {
        sweep.note("REFUSED: a picture-quality reading from a signed-out jar measures the sign-in page, not the "
                   "service. Nothing was measured.");
        co_return Unit{};
    }

    // Entries that are not strings are skipped and the rest keep their order, which is the order
    // of preference. An empty list makes the hunt end at a profile picker.
    std::vector<std::string> preference;
    if (auto stored = ChannelKeysSettings::preferredProfiles.stored(services_.defaults))
        for (const auto& v : *stored)
            if (v.is_string()) preference.push_back(v.get<std::string>());

    // One adapter serves all the channels, as it keeps nothing about a particular one.
    const std::unique_ptr<SweepHunt::Page> page =
        std::make_unique<PageOnScreenForHunt>(sweep, services_.onScreen, services_.nav, services_.time);
    bool pointerTold = false;
    for (const std::string& id : ids) {
        const auto channel = find(id);
        // An unknown id costs one log line and no waiting; the remaining ids still run.
        if (!channel) {
            sweep.note(id + ": NOT MEASURED, no such channel on this computer");
            continue;
        }
        open(*channel);
        co_await sweep.sleep(afterOpen);
        if (auto zoom = SweepVerify::zoom(variable(env, SweepVerify::zoomVariable))) {
            // The page is fetched again after the wait, because the tile may have gone meanwhile.
            // At a zoom of 0.5 the same window holds twice as many CSS pixels each way.
            if (WebKitWebView* web = services_.onScreen.page()) {
                webkit_web_view_set_zoom_level(web, *zoom);
                sweep.note(id + ": page zoom set to " + SweepVerify::zoomText(*zoom) +
                           ", so the page sees a CSS viewport twice the size and can offer a higher rung");
                co_await sweep.sleep(afterZoom);
            }
        }
        const auto start = SweepVerify::startPage(env, id, sweep.startHerePreferences());
        // A refusal and an address can come together: the refused one is noted and the channel's
        // usual start page is loaded, so the two are tested separately.
        if (start.refused) sweep.note(*start.refused);
        if (start.address && services_.onScreen.page()) {
            sweep.note(id + ": starting at " + start.address->text.substr(0, 64) + " rather than the front page, " +
                       "which is measured not to reach a film on this service");
            load(start.address->text);
            co_await sweep.sleep(afterStartPage);
        }
        if (!pointerTold && services_.pointerIsTheUsers && services_.pointerIsTheUsers()) {
            sweep.note("the pointer is driven by the sweep");
            pointerTold = true;
        }
        const auto host = UrlParts::parse(channel->startURL);
        // Each channel gets a new hunt, so its counters, tried labels and second attempt start
        // afresh. A start URL without a readable host gives an empty host.
        SweepHunt hunt(*page, SweepHunt::Channel{id, host && host->host ? *host->host : ""}, hold, preference, owner);
        co_await hunt.run();
    }
    sweep.note("sweep ends");
    co_return Unit{};
}

}  // namespace orlen::Playback
