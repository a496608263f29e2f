/*
 * Takes links from outside, judges each one and then ignores it, refuses it with a notice, queues
 * it or runs the matching row on the registered target. `handle` reads the text, `open` decides,
 * and `registerTarget` replays what arrived too early. Raising the window and removing a notice
 * can happen later on the main loop, so those callbacks share the `alive_` flag, which the
 * destructor clears. An optional probe sends links over the session bus and records the resulting
 * state in a report.
 */
#include "Shell/OrlenLinkRouter.hpp"

#include <stdexcept>
#include <ctime>

#include <gio/gio.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include "Platform/AppendFile.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Log.hpp"
#include "Platform/Process.hpp"
#include "Platform/WindowTracker.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"

namespace orlen {

namespace {

// The notice: a dark rounded card, a semibold title over a dimmer detail.
void installNoticeStyle() {
    qx::QXDisplayStyle::install(
        gdk_display_get_default(), "orlen-link-notice",
        "box.orlen-link-notice { background-color: rgb(31,31,31); border: 1px solid rgba(255,255,255,0.10);"
        " border-radius: 14px; padding: 14px 18px; }\n"
        "label.orlen-link-notice-title { font-size: 15px; font-weight: 600; color: #ffffff; }\n"
        "label.orlen-link-notice-detail { font-size: 12px; font-weight: 400; color: rgba(255,255,255,0.75); }\n");
}

// The label is managed, so the box it is appended to owns it. Long text is cut with an ellipsis,
// as a link can carry a name of great length.
Gtk::Label* noticeLabel(const std::string& text, const char* cssClass) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_use_markup(false);
    label->set_text(text);  // page and program text: never markup
    label->set_xalign(0);
    label->set_halign(Gtk::Align::START);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    label->add_css_class(cssClass);
    return label;
}

}  // namespace

OrlenLinkRouter::OrlenLinkRouter(Owners owners, NotificationCenter& center, std::shared_ptr<Clock> clock, Setup setup)
    : owners_(std::move(owners)), center_(center), clock_(std::move(clock)), setup_(std::move(setup)) {
    // Every `log` call appends to this path, so an empty one is refused here and not at the first
    // link.
    if (setup_.logFile.empty()) throw std::invalid_argument("OrlenLinkRouter: the links log must be named");
}

// The flag is cleared first because queued callbacks keep their own share of it along with a raw
// `this`. Removing the card may also run its destroy handler, which then leaves the members alone.
OrlenLinkRouter::~OrlenLinkRouter() {
    *alive_ = false;
    if (notice_) {
        if (auto* layer = dynamic_cast<Gtk::Overlay*>(notice_->get_parent())) layer->remove_overlay(*notice_);
        notice_ = nullptr;
    }
}

// Reads `wall` as seconds since the Unix epoch and drops the fraction: 0.9 gives
// "1970-01-01T00:00:00Z".
std::string OrlenLinkRouter::iso8601(double wall) {
    std::time_t seconds = static_cast<std::time_t>(wall);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void OrlenLinkRouter::log(const std::string& line) {
    Log::tagged("ORLEN_LINK ", line);
    // Links come from any page or program: the log is capped, and control
    // characters never split or forge its lines.
    AppendFile::Options options;
    options.cap = logCap;
    // The newline is added after escaping, so it is the one real line end in the entry.
    AppendFile::append(setup_.logFile, iso8601(clock_->wall()) + " " + Log::escape(line) + "\n", options);
}

void OrlenLinkRouter::handle(const std::string& uri) {
    auto url = OrlenLink::readURL(uri);
    if (uri.empty() || !url) {
        log("a get-URL event carried no URL");
        return;
    }
    // The account callback sees the link first, in its original text. When it answers true the
    // link is used up: nothing is navigated or logged here.
    if (owners_.accountCallback && owners_.accountCallback(uri)) return;
    open(*url);
}

// Refusals are settled before the target check, so a bad link is reported at once and never
// queued. Links that pass need a target, because only it can run a row.
void OrlenLinkRouter::open(const UrlParts& url) {
    const OrlenLink verdict = OrlenLink::parse(url);
    switch (verdict.kind) {
    case OrlenLink::Kind::notForNavigation:
        log(verdict.payload + " link left to its owner");
        return;
    case OrlenLink::Kind::refused:
        log("refused " + url.text + ": " + verdict.payload);
        bringForward();
        showNotice("Orlen could not open that link", verdict.payload);
        return;
    default:
        break;
    }
    if (!target_) {
        // The link itself is queued, not the verdict, so the replay parses it again and takes the
        // full path through `open`.
        pending_.push_back(url);
        log("queued " + url.text + " until the window is up");
        return;
    }
    // A channel with payload "news" becomes the row "ch-news"; whatever is neither a channel nor
    // home goes to the library.
    const std::string row = verdict.kind == OrlenLink::Kind::channel ? "ch-" + verdict.payload
                            : verdict.kind == OrlenLink::Kind::home  ? "home"
                                                                     : "library";
    bringForward();
    // Raising the window does not depend on this result, so a notice about an unknown channel has
    // been preceded by the same attempt to come forward as a successful link.
    if (target_->runRow(row)) {
        log("opened " + url.text + " active=" + target_->activeChannel().value_or("none") +
            " channelsRoom=" + (target_->showingChannels() ? "true" : "false"));
    } else if (verdict.kind == OrlenLink::Kind::channel) {
        log("no channel " + verdict.payload + " for " + url.text);
        const std::string chord = owners_.jumpChord ? owners_.jumpChord() : std::string("Ctrl+K");
        showNotice("Orlen has no channel called \u201C" + verdict.payload + "\u201D",
                   "Press " + chord + " to see the channels it has.");
    }
}

// The target is stored before the replay, otherwise `open` would queue each link again. The queue
// is moved into a local first, so the loop never walks a list that `open` can append to, and its
// size still tells the probe how many links had waited.
void OrlenLinkRouter::registerTarget(Target& target) {
    target_ = &target;
    auto waiting = std::move(pending_);
    pending_.clear();
    for (const auto& url : waiting) open(url);
    startProbe(waiting.size());
}

void OrlenLinkRouter::unregisterTarget(Target& target) {
    // The comparison lets an old target leave late without dropping a newer one that has taken its
    // place.
    if (target_ == &target) target_ = nullptr;
}

// Shows the window at once if the application is active or the request carries a token; when it is
// not active, it also waits a limited time for an activation. Headless runs only log.
void OrlenLinkRouter::bringForward() {
    if (setup_.headless) {
        log("headless: not bringing a window forward");
        return;
    }
    if (owners_.forceRegularPolicy) owners_.forceRegularPolicy();
    // A request from a user's action carries the right to take the focus.
    if (owners_.requestCarriesToken && owners_.requestCarriesToken()) showWindow();
    if (owners_.active && owners_.active()) {
        showWindow();
        return;
    }
    // Wait for an activation; the router never takes the focus by itself.
    activationTimer_.cancel();
    // A later link overwrites this handle and restarts the timer, so the wait is counted from the
    // newest link.
    activation_ = center_.observe(
        WindowTracker::didBecomeActive,
        [this, alive = alive_](const Notification&) {
            if (!*alive) return;
            activationTimer_.cancel();
            // The observation is dropped in a later turn of the main loop, not from inside its own
            // callback. The router may be destroyed between the two turns, hence the second look
            // at the flag.
            MainQueue::post([this, alive] {
                if (!*alive) return;
                activation_.reset();
                showWindow();
            });
        },
        NotificationCenter::Delivery::MainLoop);
    // Giving up drops the observation too, so an activation long afterwards, made for some other
    // reason, does not raise the window on behalf of this link.
    activationTimer_ = MainQueue::after(setup_.activationWait, [this, alive = alive_] {
        if (!*alive) return;
        activation_.reset();
        char wait[16];
        std::snprintf(wait, sizeof wait, "%.1f", setup_.activationWait);
        log(std::string("link arrived in the background (no activation within ") + wait +
            " s): Orlen navigated and stayed where it is");
    });
}

// Can run well after `bringForward`, so it asks for the policy and looks up the window afresh;
// with no window it stops there.
void OrlenLinkRouter::showWindow() {
    if (owners_.forceRegularPolicy) owners_.forceRegularPolicy();
    Gtk::Window* window = owners_.window ? owners_.window() : nullptr;
    if (!window) return;
    // Presenting brings a minimised window back as well.
    if (owners_.activate) owners_.activate(*window);
}

// The text is logged before anything else, so it is on record even when headless or when there is
// no layer to draw on. At most one card is kept: the previous one and its timer go before the new
// one is made.
void OrlenLinkRouter::showNotice(const std::string& title, const std::string& detail) {
    log("notice: " + title + " (" + detail + ")");
    if (setup_.headless) return;
    if (notice_) {
        if (auto* old = dynamic_cast<Gtk::Overlay*>(notice_->get_parent())) old->remove_overlay(*notice_);
        notice_ = nullptr;
        noticeTimer_.cancel();
    }
    Gtk::Overlay* layer = owners_.layer ? owners_.layer() : nullptr;
    if (!layer) return;
    installNoticeStyle();
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    card->add_css_class("orlen-link-notice");
    card->set_size_request(520, 86);
    card->set_halign(Gtk::Align::CENTER);
    card->set_valign(Gtk::Align::START);
    card->set_margin_top(40);
    // Over the window, but never in the way: no focus, no pointer.
    card->set_can_target(false);
    card->set_can_focus(false);
    card->set_focusable(false);
    auto* title_ = noticeLabel(title, "orlen-link-notice-title");
    auto* detail_ = noticeLabel(detail, "orlen-link-notice-detail");
    title_->set_can_target(false);
    detail_->set_can_target(false);
    card->append(*title_);
    card->append(*detail_);
    layer->add_overlay(*card);
    notice_ = card;
    // Closing the window takes the notice with it.
    card->signal_destroy().connect([this, alive = alive_, card] {
        // The pointer is only compared. If an older card is destroyed after a newer one has taken
        // its place, the newer one stays recorded.
        if (*alive && notice_ == card) notice_ = nullptr;
    });
    noticeTimer_ = MainQueue::after(setup_.noticeSeconds, [this, alive = alive_, card] {
        // The comparison must come before `card` is used: once the notice was replaced or
        // destroyed, this pointer may lead to freed memory.
        if (!*alive || notice_ != card) return;
        if (auto* parent = dynamic_cast<Gtk::Overlay*>(card->get_parent())) parent->remove_overlay(*card);
        notice_ = nullptr;
    });
}

// The links probe -----------------------------------------------------------

void OrlenLinkRouter::startProbe(size_t queued) {
    if (!setup_.probeLinks) return;
    const std::vector<std::string>& links = *setup_.probeLinks;
    // This write has to come before the timers fire, since `probeAppend` adds nothing to a report
    // that does not exist.
    AtomicFile::write(setup_.probeReport,
                      "pid=" + std::to_string(Process::id()) + " coldQueued=" + std::to_string(queued) + "\n");
    probeTimers_.clear();
    auto alive = alive_;
    probeTimers_.emplace_back(MainQueue::after(1.0, [this, alive] {
        if (*alive) probeNote("cold");
    }));
    for (size_t i = 0; i < links.size(); ++i) {
        // With a start of 3 s, a step of 2 s and two links, the sends fall at 3 and 5 s, the notes
        // at 4 and 6 s, and "state=done" at 8 s. Each timer keeps its own copy of the link.
        const double at = setup_.probeStart + setup_.probeStep * static_cast<double>(i);
        probeTimers_.emplace_back(MainQueue::after(at, [this, alive, link = links[i]] {
            if (*alive) probeSend(link);
        }));
        probeTimers_.emplace_back(MainQueue::after(at + 1.0, [this, alive, link = links[i]] {
            if (*alive) probeNote(link);
        }));
    }
    probeTimers_.emplace_back(
        MainQueue::after(setup_.probeStart + 1.0 + setup_.probeStep * static_cast<double>(links.size()), [this, alive] {
            if (*alive) probeAppend("state=done");
        }));
}

// Gets the bus synchronously but sends without waiting. A successful send writes nothing; its
// effect shows in the note taken a second later.
void OrlenLinkRouter::probeSend(const std::string& link) {
    // The road outside links take: the application's own Open on the bus.
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        probeAppend("send " + link + " failed: " + (error ? error->message : "no session bus"));
        if (error) g_error_free(error);
        return;
    }
    GVariantBuilder files;
    g_variant_builder_init(&files, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&files, "s", link.c_str());
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
    struct Sent {
        OrlenLinkRouter* router;
        std::shared_ptr<bool> alive;
        std::string link;
    };
    // Without auto-start the call fails when nobody owns the bus name, instead of launching a new
    // copy. `g_variant_new` uses up both builders, so they need no clearing. The timeout is
    // converted to milliseconds: 1.5 becomes 1500.
    g_dbus_connection_call(
        bus, setup_.busName.c_str(), setup_.objectPath.c_str(), "org.freedesktop.Application", "Open",
        g_variant_new("(asa{sv})", &files, &platform), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        static_cast<int>(setup_.probeSendTimeout * 1000), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes ownership back from the raw pointer, so the record is freed on success and
            // failure alike.
            std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
            GError* failure = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
            if (reply) g_variant_unref(reply);
            if (failure) {
                // The reply can arrive after the router is gone; the shared flag is checked before
                // its pointer is used.
                if (*sent->alive) sent->router->probeAppend("send " + sent->link + " failed: " + failure->message);
                g_error_free(failure);
            }
        },
        new Sent{this, alive_, link});
    // Drops only this function's reference; the pending call holds its own on the connection.
    g_object_unref(bus);
}

// Writes one line of state, such as "after=cold active=none channelsRoom=false windows=0" when
// there is neither a target nor a window.
void OrlenLinkRouter::probeNote(const std::string& label) {
    std::string line = "after=" + label + " active=" + (target_ ? target_->activeChannel().value_or("none") : "none") +
                       " channelsRoom=" + (target_ && target_->showingChannels() ? "true" : "false");
    std::vector<std::string> described;
    if (owners_.windows)
        for (auto* w : owners_.windows()) {
            // Windows without content are left out of the list and of the count.
            if (!w || !w->get_child()) continue;
            described.push_back(std::string(G_OBJECT_TYPE_NAME(w->gobj())) + "[" + w->get_title() + "]" +
                                (w->get_visible() ? "visible" : "hidden"));
        }
    line += " windows=" + std::to_string(described.size()) + " ";
    for (size_t i = 0; i < described.size(); ++i) line += (i ? "," : "") + described[i];
    probeAppend(line);
}

void OrlenLinkRouter::probeAppend(const std::string& line) {
    std::error_code ec;
    // The error-code form does not throw; a path that cannot be examined counts as absent.
    if (!std::filesystem::exists(setup_.probeReport, ec)) return;
    AppendFile::append(setup_.probeReport, line + "\n");
}

}  // namespace orlen
