/*
 * Looks at the open channel's page at a steady pace and, when it reads as a profile picker, rings
 * and presses a preferred profile. A timer that re-arms itself starts tick(), which lets one
 * look() run at a time; look() collects the page's targets, chooses a label, marks the channel as
 * done, rings the target, waits and presses. Each wait for the page gives control back to the main
 * loop, so the object, the page or the channel may be gone afterwards. For that reason a shared
 * alive flag is tested after the waits, before members are touched again.
 */
#include "Playback/ProfileAutoPick.hpp"

#include <algorithm>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "ChannelKeys/ProfilePicker.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Channels/GObjectRef.hpp"
#include "Channels/PageOnScreen.hpp"
#include "I18n/Graphemes.hpp"
#include "MediaControl/ControlLog.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Timeline.hpp"
#include "RemoteHost/RemoteNav.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "Playback/PlaybackSettings.hpp"

namespace orlen {

namespace {
std::string joinedNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}
}  // namespace

// Ends a look however it ends, so the next firing may look again.
struct ProfileAutoPick::Ticking {
    bool& flag;
    std::shared_ptr<bool> alive;
    ~Ticking() {
        // The coroutine may finish after the object is gone, and the flag is a member of that
        // object. The shared alive value outlives it and tells whether the reference may still be
        // written.
        if (*alive) flag = false;
    }
};

ProfileAutoPick::ProfileAutoPick(Services services) : services_(std::move(services)) {}

ProfileAutoPick::~ProfileAutoPick() {
    *alive_ = false;
    opened_.disconnect();
}

void ProfileAutoPick::start(ChannelState& channels) {
    if (channels_) return;
    channels_ = &channels;
    // A firing with no channel open ends at once: none is kept while none is
    // open. Another channel opened keeps the firings' pace.
    opened_ = channels.active.willSet.connect([this](const std::optional<Channel>& next) {
        if (!next) timer_.cancel();
        else if (!timer_.active()) schedule();
    });
    // The signal reports only changes, so a channel that was open before start() has to be
    // scheduled here.
    if (channels.active.get()) schedule();
}

void ProfileAutoPick::schedule() {
    timer_ = services_.time->afterAbout(period, [this, alive = alive_] {
        if (!*alive) return;
        // Each timer fires once, so the next is armed before the look starts. The pace then does
        // not depend on how long a page takes to answer.
        schedule();
        tick().start();
    });
}

bool ProfileAutoPick::enabled() const { return PlaybackSettings::profileAutoPick.read(services_.defaults); }

std::vector<std::string> ProfileAutoPick::preference() const {
    std::vector<std::string> names;
    // Entries that are not strings are skipped, and a list left empty falls back to the defaults:
    // [3, "Ana"] gives just "Ana", while [3] gives the default names.
    if (auto stored = ChannelKeysSettings::preferredProfiles.stored(services_.defaults))
        for (const auto& v : *stored)
            if (v.is_string()) names.push_back(v.get<std::string>());
    return names.empty() ? ProfilePicker::defaultPreference() : names;
}

bool ProfileAutoPick::inVisibleWindow(WebKitWebView* web) {
    if (!web) return false;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(web));
    if (!root || !GTK_IS_WINDOW(root) || !gtk_widget_get_mapped(GTK_WIDGET(root))) return false;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(root));
    // Only a toplevel surface known to be minimised counts as not visible; a mapped window without
    // such a surface passes.
    return !(surface && GDK_IS_TOPLEVEL(surface) &&
             (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED));
}

MainTask<Unit> ProfileAutoPick::tick() {
    if (ticking_) co_return Unit{};
    ticking_ = true;
    // A copy in the coroutine's own frame, since the member may be gone once the look resumes.
    auto alive = alive_;
    Ticking hold{ticking_, alive};
    co_await look(alive);
    co_return Unit{};
}

MainTask<Unit> ProfileAutoPick::wait(double seconds) {
    // Not cancelled with this object: a look that outlives it resumes and ends.
    auto waiting = awaitCallback<Unit>([time = services_.time, seconds](auto resume) {
        time->after(seconds, [resume] { resume(Unit{}); });
    });
    co_await waiting;
    co_return Unit{};
}

MainTask<Unit> ProfileAutoPick::look(std::shared_ptr<bool> alive) {
    if (!enabled() || !channels_) co_return Unit{};
    const std::vector<std::string> names = preference();
    if (names.empty()) co_return Unit{};
    const std::optional<Channel> channel = channels_->active.get();
    if (!channel) co_return Unit{};
    WebKitWebView* shown = services_.onScreen.page();
    if (!shown || !inVisibleWindow(shown)) co_return Unit{};
    // Tested before the page is asked, so a channel already dealt with costs no survey.
    if (pressedFor_.count(channel->id)) co_return Unit{};
    // Held across all the waits below. The view cannot be freed meanwhile, so its address cannot
    // pass to another view and the pointer comparison before the press stays meaningful.
    auto web = GObjectRef<WebKitWebView>::retain(shown);

    RemoteNav::Collected page = co_await services_.nav.collect(web.get());
    if (!*alive) co_return Unit{};
    std::vector<std::string> labels;
    for (const auto& t : page.targets) labels.push_back(t.label);
    if (!ProfilePicker::looksLikePicker(labels)) co_return Unit{};

    const std::optional<std::string> chosen = ProfilePicker::choose(labels, names);
    if (!chosen) {
        // The insertion succeeds once per channel, so the line below is logged once and not at
        // every firing.
        if (!pressedFor_.insert(channel->id).second) co_return Unit{};
        ControlLog::note("profile: " + channel->name + " is asking who is watching, and none of " + joinedNames(names) +
                         " is on the page, so nothing was pressed");
        co_return Unit{};
    }
    auto target = std::find_if(page.targets.begin(), page.targets.end(), [&](const SpatialNav::Target& t) {
        auto kind = page.kinds.find(t.id);
        // A target with no recorded kind is accepted; one of kind "menu" is passed over even if
        // its label matches. When nothing else matches, the look ends without marking the channel,
        // and a later firing tries again.
        return t.label == *chosen && (kind == page.kinds.end() || kind->second != "menu");
    });
    if (target == page.targets.end()) co_return Unit{};
    // Another look may have pressed this channel while the page answered.
    if (!pressedFor_.insert(channel->id).second) co_return Unit{};
    // The channel is already marked at this point, so a ring that fails, or a page that changes
    // during the delay, is not tried again in this run.
    if (!(co_await services_.nav.focus(web.get(), target->id)) || !*alive) co_return Unit{};
    co_await wait(pressDelay);
    if (!*alive) co_return Unit{};
    // The press goes to the page that was ringed, and only while its channel
    // is still the one open; a page or channel changed meanwhile ends the look.
    const std::optional<Channel> now = channels_->active.get();
    if (services_.onScreen.page() != web.get() || !now || now->id != channel->id) co_return Unit{};
    const std::string note = co_await services_.nav.press("select", web.get());
    if (!*alive) co_return Unit{};
    ControlLog::note("profile: pressed \"" + std::string(unicode::graphemePrefix(*chosen, loggedLabelLength)) + "\" on " +
                     channel->name + " -> " + note);
    co_return Unit{};
}

}  // namespace orlen
