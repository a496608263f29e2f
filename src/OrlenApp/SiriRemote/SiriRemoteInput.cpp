/*
 * Listens to the remote and turns its input into navigation verbs, enrollment and log lines.
 * start() opens a source whose node events are posted to a later loop turn with the session's
 * number, and attached(), detached() and inputValue() drop those with an old number. Values pass
 * the capture and raw logs, then the router, whose outputs handle() carries out and hands to the
 * watcher. A short timer runs while the router needs ticks. Without access, start() opens the
 * wizard and polls until access is granted or the wait runs out.
 */
#include "OrlenApp/SiriRemote/SiriRemoteInput.hpp"

#include <algorithm>
#include <cinttypes>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

#include "ChannelKeys/SiriRemotePairingPolicy.hpp"
#include "SiriRemote/SiriRemoteSettings.hpp"

namespace orlen {

namespace {

// The result is cut to 511 characters, so long names or addresses shorten a line instead of
// overflowing the buffer.
[[gnu::format(printf, 1, 2)]] std::string text(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// A decimal integer within 64 bits: an optional sign, then digits.
std::optional<std::int64_t> decimal(const std::string& s) {
    // An empty string or a lone sign leaves no digits and gives no value. The digits are checked
    // by hand because strtoll would also accept leading spaces: "+42" gives 42, " 42" gives none.
    std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    for (std::size_t j = i; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9') return std::nullopt;
    // strtoll leaves errno alone on success, so an old ERANGE would otherwise pass for an overflow
    // here.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno == ERANGE || *end) return std::nullopt;
    return v;
}

}  // namespace

// Carries one session's node events onto the next loop turn, with the
// session's number, so work of an ended session is recognised and dropped.
class SiriRemoteInput::SessionListener final : public HidRemoteSource::Listener {
public:
    // The number is fixed for the listener's life, so its events stay tied to the session it was
    // made for.
    SessionListener(SiriRemoteInput& owner, std::int64_t token) : owner_(owner), token_(token) {}
    void attached(const HidNode& node) override {
        post([node](SiriRemoteInput& o, std::int64_t token) { o.attached(token, node); });
    }
    void detached(const HidNode& node) override {
        post([node](SiriRemoteInput& o, std::int64_t token) { o.detached(token, node); });
    }
    void input(const HidNode& node, const HidReportDecoder::Change& c, double t) override {
        post([node, c, t](SiriRemoteInput& o, std::int64_t token) {
            o.inputValue(token, node, c.page, c.usage, c.value, t);
        });
    }
    // Logged at once instead of posted, so it can come ahead of node events that are still queued.
    void problem(const std::string& line) override { owner_.note("siri remote: " + line); }

private:
    // The task holds only values: this listener may be gone when it runs.
    void post(std::function<void(SiriRemoteInput&, std::int64_t)> work) {
        // The weak pointer tells whether the owner still exists, and the number tells whether its
        // session does. If session 1 queues an event and stop() raises the number to 2, the event
        // arrives with 1 and its handler ignores it.
        owner_.deps_.post([alive = std::weak_ptr<bool>(owner_.alive_), owner = &owner_, token = token_,
                           work = std::move(work)] {
            if (!alive.expired()) work(*owner, token);
        });
    }
    SiriRemoteInput& owner_;
    std::int64_t token_;
};

// Loads the stored state without opening anything; listening begins with start(). The router reads
// deps_.defaults here, so deps_ must be declared before router_. A saved enrollment that does not
// parse leaves the router with none.
SiriRemoteInput::SiriRemoteInput(Dependencies deps)
    : deps_(std::move(deps)), router_(parseEnrolled(SiriRemoteSettings::enrolledDevice.value(deps_.defaults))) {
    access.set(deps_.access->granted());
    returnedToAppleTV.set(SiriRemoteSettings::returnedToAppleTV.read(deps_.defaults));
    enabled.set(SiriRemoteSettings::enabled.read(deps_.defaults));
}

std::function<std::unique_ptr<HidRemoteSource>(HidRemoteSource::Listener&)> SiriRemoteInput::systemSources(
    std::shared_ptr<Clock> clock) {
    // The clock is captured by value, so it lives as long as the factory and is shared by the
    // sources it makes.
    return [clock](HidRemoteSource::Listener& listener) {
        return std::make_unique<HidRemoteSource>(HidPaths{}, HidDeviceWatch::udev(), clock, listener);
    };
}

SiriRemoteInput::~SiriRemoteInput() {
    *alive_ = false;
    // Goes first, so that queued tasks and timers find their weak pointer expired and leave this
    // object alone. The source goes next, while the session listener it refers to still exists.
    alive_.reset();
    source_.reset();
}

// Rounds to the nearest microsecond instead of cutting off: 1.2345678 s becomes 1234568.
SiriRemoteInput::Router::Instant SiriRemoteInput::micros(double seconds) {
    return Router::Instant(std::llround(seconds * 1e6));
}

void SiriRemoteInput::note(const std::string& line) const {
    if (deps_.log) deps_.log(line);
}

// ---- identity ---------------------------------------------------------------

SiriRemoteInput::Router::Device SiriRemoteInput::routerDevice(const HidNode& node) {
    // A usable address becomes the key and makes the device durable, meaning its enrollment can be
    // saved. Without one the key is built from the model, such as "model:004c:0314", and is shared
    // by all units of that model.
    Router::Device d;
    d.vendorID = node.vendorID;
    d.productID = node.productID;
    if (auto address = SiriRemotePairingPolicy::canonicalAddress(node.uniq)) {
        d.key = *address;
        d.durable = true;
    } else {
        d.key = text("model:%04x:%04x", unsigned(node.vendorID), unsigned(node.productID));
    }
    return d;
}

std::string SiriRemoteInput::describe(int productID) {
    switch (productID) {
    case 0x0266: return "Siri Remote (1st generation)";
    case 0x026D:
    case 0x0314: return "Siri Remote (2nd generation)";
    case 0x0315: return "Siri Remote (USB-C)";
    default: return text("Apple remote 0x%04x", unsigned(productID));
    }
}

std::string SiriRemoteInput::identity(const HidNode& node) {
    // An empty name or address is written as "-", so the fields of the line stay recognisable.
    return text("vendor 0x%04X product 0x%04X name %s transport %s address %s interface %" PRIu64,
                unsigned(node.vendorID), unsigned(node.productID), node.hidName.empty() ? "-" : node.hidName.c_str(),
                node.transport().c_str(), node.uniq.empty() ? "-" : node.uniq.c_str(), node.interfaceId);
}

std::optional<SiriRemoteInput::Router::Device> SiriRemoteInput::parseEnrolled(
    const std::optional<Defaults::Value>& value) {
    // Accepts the form handle() saves, three strings holding key, vendor and product in decimal.
    // Any other shape counts as no enrollment.
    if (!value || !value->is_array() || value->size() != 3) return std::nullopt;
    for (const auto& item : *value)
        if (!item.is_string()) return std::nullopt;
    const std::string key = (*value)[0].get<std::string>();
    const auto vendor = decimal((*value)[1].get<std::string>());
    const auto product = decimal((*value)[2].get<std::string>());
    if (!vendor || !product) return std::nullopt;
    const auto canonical = SiriRemotePairingPolicy::canonicalAddress(key);
    // Keys of live devices are canonical, so a stored key in another spelling could not match one
    // and is turned down. An accepted key is marked durable because handle() saves no other kind.
    if (!canonical || *canonical != key) return std::nullopt;
    return Router::Device{key, true, int(*vendor), int(*product)};
}

// ---- sessions -----------------------------------------------------------------

void SiriRemoteInput::start() {
    // Access is asked for afresh at each call. If it is missing, the wait begun here calls start()
    // again once access is granted, provided the listener is still enabled.
    access.set(deps_.access->granted());
    if (!access.get()) {
        requestAccess();
        return;
    }
    if (source_) return;
    // Raised before the listener is made, so that the listener carries the new number. A call
    // while a source is open has already returned and leaves the running session as it is.
    ++sessionToken_;
    auto session = std::make_unique<SessionListener>(*this, sessionToken_);
    auto source = deps_.openSource(*session);
    const int error = source->start();
    if (error) {
        // The source goes before the session it reports to. Raising the number again makes
        // anything queued during the failed attempt out of date.
        source.reset();
        ++sessionToken_;
        const std::string name = HidRemoteIds::errorName(error);
        openError.set(text("This computer would not open the remote listener (%s). Try again, or quit and reopen Orlen.",
                           name.c_str()));
        note(text("siri remote: listener failed to open (%s, errno %d)", name.c_str(), error));
        if (watcher_) watcher_->listenerStopped();
        return;
    }
    // Moving the pointers does not move the objects, so the source's reference to its listener
    // stays valid.
    session_ = std::move(session);
    source_ = std::move(source);
    openError.set(std::nullopt);
    // Each session gets a fresh allowance of raw log lines.
    loggedRaw_ = 0;
    router_.setMode(desiredMode());
    note(text("siri remote: listening (session %" PRId64 "%s)", sessionToken_,
              returnedToAppleTV.get() ? ", ignoring the remote while it is with the Apple TV" : ""));
}

// Also useful with no source open, since it ends a pending access wait and resets the remotes and
// timers.
void SiriRemoteInput::stop() {
    if (source_) {
        source_->stop();
        note(text("siri remote: listener stopped (session %" PRId64 ")", sessionToken_));
    }
    // The source is destroyed before its listener. The number then goes up, so events already
    // queued cannot bring back a remote after the list is emptied.
    source_.reset();
    session_.reset();
    ++sessionToken_;
    remotes.set({});
    cancelAccessWait();
    router_.setMode(desiredMode());
    tickTimer_.cancel();
    if (watcher_) watcher_->listenerStopped();
}

// One watcher at a time: a second call throws, even with the same watcher, until unwatch() is
// called.
void SiriRemoteInput::watch(Watcher& watcher) {
    if (watcher_) throw std::logic_error("SiriRemoteInput::watch: the listener is already watched");
    watcher_ = &watcher;
}

void SiriRemoteInput::unwatch(Watcher& watcher) {
    // A call from anyone but the current watcher changes nothing.
    if (watcher_ == &watcher) watcher_ = nullptr;
}

// The flag is set before start() because pollFired() reads it later. Without access it stays on
// while the wait runs.
void SiriRemoteInput::setEnabled(bool on) {
    enabled.set(on);
    SiriRemoteSettings::enabled.write(deps_.defaults, on);
    on ? start() : stop();
}

void SiriRemoteInput::requestAccess() {
    deps_.wizard.configure(true);
    deps_.wizard.present(true);
    waiting.set(true);
    poll_.cancel();
    // A new number for each wait, so that a poll left from an earlier request does nothing.
    const std::int64_t wait = ++accessWaitToken_;
    const double startedAt = deps_.timeline->monotonic();
    std::weak_ptr<bool> alive = alive_;
    // The timer fires once; pollFired() sets the next one for as long as the wait lasts.
    poll_ = deps_.timeline->after(1.0, [this, alive, wait, startedAt] {
        if (!alive.expired()) pollFired(wait, startedAt);
    });
}

void SiriRemoteInput::pollFired(std::int64_t wait, double startedAt) {
    if (wait != accessWaitToken_) return;
    access.set(deps_.access->granted());
    // startedAt is handed on unchanged from poll to poll, so the limit counts from the request and
    // not from the last poll.
    const bool ranOut = deps_.timeline->monotonic() - startedAt > accessWaitSeconds;
    if (access.get() || ranOut) {
        poll_.cancel();
        waiting.set(false);
        // Listening may have been switched off during the wait, in which case the grant is
        // recorded but nothing is opened.
        if (access.get() && enabled.get()) start();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    poll_ = deps_.timeline->after(1.0, [this, alive, wait, startedAt] {
        if (!alive.expired()) pollFired(wait, startedAt);
    });
}

// Closes an open listener when access has gone, leaving the enabled setting as it was. Access that
// has come back is recorded but starts nothing here.
void SiriRemoteInput::refreshAccess() {
    access.set(deps_.access->granted());
    if (access.get() || !source_) return;
    note("siri remote: the remote access was removed");
    stop();
}

void SiriRemoteInput::cancelAccessWait() {
    poll_.cancel();
    waiting.set(false);
    // Cancelling the timer is backed by a new number, which turns away a poll that still gets
    // through.
    ++accessWaitToken_;
}

// ---- interfaces coming and going ---------------------------------------------

void SiriRemoteInput::attached(std::int64_t token, const HidNode& node) {
    if (token != sessionToken_) return;
    const Router::Device device = routerDevice(node);
    const std::string name = describe(node.productID);
    note("siri remote: interface attached, " + name + " (" + identity(node) + ")");
    // Logged at most once in this object's life, not once per interface or session.
    if (!loggedHwdb_ && !deps_.access->hwdbInstalled()) {
        loggedHwdb_ = true;
        note("siri remote: the desktop also receives this remote's arrow keys (hwdb not installed)");
    }
    // The map is changed as a copy and set whole. Interfaces with the same key are gathered under
    // one remote, so a second interface adds its id and does not announce another connection.
    auto all = remotes.get();
    if (auto it = all.find(device.key); it != all.end()) {
        it->second.interfaces.insert(node.interfaceId);
        remotes.set(std::move(all));
        return;
    }
    all[device.key] = Remote{device, name, {node.interfaceId}};
    remotes.set(std::move(all));
    note("siri remote: connected, " + name + " key " + device.key + " durable " + (device.durable ? "true" : "false") +
         (returnedToAppleTV.get() ? " (ignored: given back to the Apple TV)" : ""));
}

void SiriRemoteInput::detached(std::int64_t token, const HidNode& node) {
    if (token != sessionToken_) return;
    const std::string key = routerDevice(node).key;
    auto all = remotes.get();
    auto it = all.find(key);
    if (it == all.end()) return;
    it->second.interfaces.erase(node.interfaceId);
    // The remote counts as connected until its last interface goes: with interfaces 5 and 6,
    // losing 5 keeps it, and losing 6 then removes it and tells the router.
    if (!it->second.interfaces.empty()) {
        remotes.set(std::move(all));
        return;
    }
    const std::string name = it->second.name;
    all.erase(it);
    remotes.set(std::move(all));
    router_.detached(key);
    note("siri remote: disconnected, " + name + " key " + key);
    // The router may have dropped a press it was timing for this remote, so its need for ticks is
    // checked again.
    syncTicks();
}

// ---- input path ---------------------------------------------------------------

void SiriRemoteInput::inputValue(std::int64_t token, const HidNode& node, std::int64_t page, std::int64_t usage,
                                 std::int64_t value, double t) {
    if (token != sessionToken_) return;
    const Router::Device device = routerDevice(node);
    // Both logs run before the router, so they also record values the router makes nothing of.
    captureStep(device.key, node.interfaceId, page, usage, value, t);
    rawStep(device.key, node.interfaceId, page, usage, value, t);
    const auto outputs = router_.event(device, page, usage, value, micros(t));
    // Set before handle() runs, so the watcher it calls finds the time of the present press.
    // Repeats of a held button leave the time alone.
    for (const auto& o : outputs)
        if (auto* nav = std::get_if<Router::Nav>(&o); nav && !nav->repeated) lastPressReceivedAt_ = t;
    handle(outputs);
    syncTicks();
}

void SiriRemoteInput::captureStep(const std::string& key, std::uint64_t interface, std::int64_t page,
                                  std::int64_t usage, std::int64_t value, double t) {
    // Counts one line for each value, from any page, and remembers which pages were seen for
    // captureVerdict().
    if (!capturing.get() || capturedRaw.get() >= captureLineCap) return;
    capturedRaw.set(capturedRaw.get() + 1);
    note(text("siri remote capture: page 0x%04llX usage 0x%04llX = %lld key %s interface %" PRIu64 " t %.3f",
              (unsigned long long)page, (unsigned long long)usage, (long long)value, key.c_str(), interface, t));
    auto pages = capturedPages.get();
    pages.insert(page);
    capturedPages.set(std::move(pages));
    // The value that reaches the cap is still logged and counted before the recording is ended.
    if (capturedRaw.get() == captureLineCap) {
        note(text("siri remote capture: hit the %d line cap; stopping", captureLineCap));
        stopCapture();
    }
}

void SiriRemoteInput::rawStep(const std::string& key, std::uint64_t interface, std::int64_t page, std::int64_t usage,
                              std::int64_t value, double t) {
    // Values from other pages are skipped without using up the session's allowance.
    if (loggedRaw_ >= rawLineLimit || (page != 0x01 && page != 0x09 && page != 0x0C)) return;
    ++loggedRaw_;
    note(text("siri remote: page 0x%02llX usage 0x%02llX = %lld key %s interface %" PRIu64 " t %.3f",
              (unsigned long long)page, (unsigned long long)usage, (long long)value, key.c_str(), interface, t));
    // Written along with the last allowed line; later values return above, so the notice comes
    // once per session.
    if (loggedRaw_ == rawLineLimit)
        note(text("siri remote: raw logging limit reached (%d lines this session); switch the remote off and on to "
                  "capture more",
                  rawLineLimit));
}

// Carries out the outputs in the router's order. Each is acted on before the watcher hears of it,
// so an enrollment is already stored or cleared by then.
void SiriRemoteInput::handle(const std::vector<Router::Output>& outputs) {
    for (const auto& output : outputs) {
        if (auto* nav = std::get_if<Router::Nav>(&output)) {
            const std::string name(SiriRemoteMap::rawValue(nav->button));
            lastButton.set(name);
            if (!nav->repeated) note("siri remote: press " + name);
            std::string verb(SiriRemoteMap::navVerb(nav->button));
            std::weak_ptr<bool> alive = alive_;
            SiriRemoteNavTarget* target = &deps_.nav;
            // The verb runs on a later loop turn, not inside the handling of the input. The target
            // is touched only if this object still exists by then.
            deps_.post([alive, target, verb] {
                if (!alive.expired()) target->performLocal(verb);
            });
        } else if (auto* ignored = std::get_if<Router::Ignored>(&output)) {
            note("siri remote: ignored a press from " + ignored->device + ", not the enrolled remote");
        } else if (auto* candidate = std::get_if<Router::Candidate>(&output)) {
            note("siri remote: confirming press from " + candidate->device);
        } else if (auto* enrolled = std::get_if<Router::Enrolled>(&output)) {
            const auto& d = enrolled->device;
            // A durable key is saved in the form parseEnrolled() reads. A model key cannot tell
            // two units apart, so it is not saved, and the old entry is removed so that it does
            // not return at the next launch.
            if (d.durable) {
                SiriRemoteSettings::enrolledDevice.write(
                    deps_.defaults,
                    Defaults::Value::array({d.key, std::to_string(d.vendorID), std::to_string(d.productID)}));
                note("siri remote: enrolled " + d.key + ", saved");
            } else {
                SiriRemoteSettings::enrolledDevice.remove(deps_.defaults);
                note("siri remote: enrolled " + d.key +
                     " for this session only (no address to bind); cleared any saved enrollment");
            }
        } else if (auto* ambiguous = std::get_if<Router::Ambiguous>(&output)) {
            note(text("siri remote: enrollment refused, %d remotes answered", ambiguous->count));
        } else if (std::holds_alternative<Router::Expired>(output)) {
            note("siri remote: enrollment expired with no center press");
        }
        // Read again for each output, so a watcher that unwatches itself while being told gets no
        // more of them.
        if (watcher_) watcher_->routed(output);
    }
}

// Called after each step that may change the router's need for ticks. A timer that is already
// running is left alone, so a burst of input does not keep pushing the next tick back.
void SiriRemoteInput::syncTicks() {
    if (!router_.needsTicks()) {
        tickTimer_.cancel();
        return;
    }
    if (tickTimer_.active()) return;
    std::weak_ptr<bool> alive = alive_;
    tickTimer_ = deps_.timeline->after(0.05, [this, alive] {
        if (!alive.expired()) tickFired();
    });
}

void SiriRemoteInput::tickFired() {
    // The fired timer is replaced by an empty one before syncTicks(), which then finds none active
    // and can set the next.
    tickTimer_ = MainQueue::Timer();
    handle(router_.tick(micros(deps_.timeline->monotonic())));
    syncTicks();
}

// ---- modes --------------------------------------------------------------------

SiriRemoteInput::Router::Mode SiriRemoteInput::desiredMode() const {
    // Either flag alone suspends the router: a return in progress or one already completed.
    if (returning.get() || returnedToAppleTV.get()) return Router::Suspended{};
    return Router::Normal{};
}

void SiriRemoteInput::setMode(Router::Mode mode) {
    router_.setMode(mode);
    note("siri remote: mode " + Router::describe(mode));
    syncTicks();
}

// Changes the flag alone; the router keeps its mode until setMode(), start(), stop() or
// markReturned() gives it one.
void SiriRemoteInput::setReturning(bool on) { returning.set(on); }

void SiriRemoteInput::markReturned(bool returned) {
    // Set before desiredMode() is asked, which reads it to choose between suspended and normal.
    returnedToAppleTV.set(returned);
    SiriRemoteSettings::returnedToAppleTV.write(deps_.defaults, returned);
    setMode(desiredMode());
    note(std::string("siri remote: ") +
         (returned ? "given back to the Apple TV; ignoring it on this computer" : "in use on this computer"));
}

// ---- derived values -----------------------------------------------------------

std::vector<std::string> SiriRemoteInput::connected() const {
    // The map is ordered by key, so the names are sorted here. Two remotes of the same model give
    // the same name twice.
    std::vector<std::string> names;
    for (const auto& [key, remote] : remotes.get()) names.push_back(remote.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> SiriRemoteInput::boundRemoteName() const {
    // No name while the remote is ignored, even if one is connected. Several names are joined with
    // commas.
    if (!std::holds_alternative<Router::Normal>(desiredMode()) || remotes->empty()) return std::nullopt;
    std::string joined;
    for (const auto& name : connected()) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

SiriRemoteInput::Presence SiriRemoteInput::enrolledPresence() const {
    // Without an open source or access an empty list proves nothing, so the answer is unknown, not
    // absent.
    if (!source_ || !deps_.access->granted()) return Presence::unknown;
    const auto& enrolled = router_.enrolled();
    for (const auto& [key, remote] : remotes.get()) {
        // With no enrollment, any connected remote will do.
        if (!enrolled) return Presence::present;
        if (remote.device.key == enrolled->key && remote.device.vendorID == enrolled->vendorID &&
            remote.device.productID == enrolled->productID)
            return Presence::present;
    }
    return Presence::absent;
}

// ---- raw capture --------------------------------------------------------------

void SiriRemoteInput::startCapture() {
    // A recording in progress goes on undisturbed. A new one clears the count and pages, so the
    // verdict speaks of the latest recording.
    if (capturing.get()) return;
    capturing.set(true);
    capturedRaw.set(0);
    capturedPages.set({});
    note(text("siri remote capture: started, %d s, every page", int(captureSeconds)));
    captureTimer_.cancel();
    std::weak_ptr<bool> alive = alive_;
    captureTimer_ = deps_.timeline->after(captureSeconds, [this, alive] {
        if (!alive.expired()) stopCapture();
    });
}

void SiriRemoteInput::stopCapture() {
    // The timer, the line cap and a caller can each end a recording; whichever comes later finds
    // it over and adds no second summary.
    if (!capturing.get()) return;
    capturing.set(false);
    captureTimer_.cancel();
    std::string pages;
    for (auto page : capturedPages.get()) pages += (pages.empty() ? "" : ", ") + text("0x%04llX", (unsigned long long)page);
    note(text("siri remote capture: stopped, %d line(s), pages [%s]", capturedRaw.get(), pages.c_str()));
}

std::optional<std::string> SiriRemoteInput::captureVerdict() const {
    // No verdict while recording, nor when no value was captured.
    if (capturing.get() || capturedRaw.get() < 1) return std::nullopt;
    // Page 0x0D, or any from 0xFF00 up, counts as touch: pages 0x0C and 0xFF00 give the touch
    // message, 0x01 and 0x0C the other.
    const bool touch = std::any_of(capturedPages->begin(), capturedPages->end(),
                                   [](std::int64_t p) { return p == 0x0D || p >= 0xFF00; });
    if (touch)
        return text("The clickpad's touch surface is reaching this computer (%d reports). Orlen can be taught to read "
                    "swipes from it.",
                    capturedRaw.get());
    return text("%d reports arrived, all of them button presses. No touch report reached this computer during the "
                "recording.",
                capturedRaw.get());
}

}  // namespace orlen
