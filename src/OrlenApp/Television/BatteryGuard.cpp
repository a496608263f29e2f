/*
 * Watches the battery and carries out what BatteryGuardPolicy decides: show a notice, ask the
 * system to sleep, or clear the notice. Television changes, power changes, a repeating tick and
 * the wake after a guard sleep all lead to evaluate, which gathers settings, reading and memory_
 * afresh. The moment of the guard's own sleep request is kept until the next wake, so that this
 * wake can be logged with the system's record. Callbacks hold a weak pointer to alive_ and do
 * nothing once it has expired.
 */
#include "Television/BatteryGuard.hpp"

#include <climits>

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtkmm/overlay.h>

#include "Platform/Defaults.hpp"
#include "Platform/PowerSource.hpp"
#include "Platform/SystemSleep.hpp"

namespace orlen {

namespace {

std::string trimmed(std::string text) {
    const char* space = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// The standard output of `argv`, handed to `done` once it ended, or empty
// after `limit` seconds (the program is then ended). Never blocks the loop.
void readLastLine(const std::vector<std::string>& argv, double limit, Timeline& time,
                  std::function<void(std::string)> done) {
    // Shared by the limit timer and the process's callback, and freed when the last of them lets
    // go. Whichever comes first delivers the result.
    struct Run {
        std::function<void(std::string)> done;
        GSubprocess* process = nullptr;
        GCancellable* cancel = g_cancellable_new();
        MainQueue::Timer limit;
        void finish(std::string out) {
            if (!done) return;
            // Moved out and cleared before the call, so that a second finish, even one made from
            // inside `d`, does nothing.
            auto d = std::move(done);
            done = nullptr;
            limit.cancel();
            d(std::move(out));
        }
        ~Run() {
            if (process) g_object_unref(process);
            g_object_unref(cancel);
        }
    };
    auto run = std::make_shared<Run>();
    run->done = std::move(done);
    std::vector<const char*> args;
    for (auto& a : argv) args.push_back(a.c_str());
    // GLib expects a null-terminated array. The terminator counts in args.size(), so an empty
    // command has size 1 and starts no process.
    args.push_back(nullptr);
    GError* error = nullptr;
    run->process = args.size() > 1 ? g_subprocess_newv(args.data(),
                                                      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                       G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                                                      &error)
                                   : nullptr;
    if (error) g_error_free(error);
    if (!run->process) {
        // With no process, `done` is called before readLastLine returns.
        run->finish({});
        return;
    }
    run->limit = time.after(limit, [run] {
        // The cancelled read still calls back later; it then finds `done` already used and just
        // frees its holder.
        g_cancellable_cancel(run->cancel);
        g_subprocess_force_exit(run->process);
        run->finish({});
    });
    // Carries a share of Run through the C callback's plain pointer; the unique_ptr in the
    // callback deletes it again.
    auto* holder = new std::shared_ptr<Run>(run);
    g_subprocess_communicate_utf8_async(
        run->process, nullptr, run->cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Run>> held(static_cast<std::shared_ptr<Run>*>(data));
            char* out = nullptr;
            GError* error = nullptr;
            const bool ok = g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, &error);
            // A cancelled or failed read counts as empty output. The program's exit status is not
            // looked at.
            std::string text = ok && out ? out : "";
            g_free(out);
            if (error) g_error_free(error);
            (*held)->finish(std::move(text));
        },
        holder);
}

}  // namespace

BatteryGuard::BatteryGuard(Defaults& defaults, BatteryGuardHost& host, NotificationCenter& notifications,
                           Options options)
    : defaults_(defaults),
      host_(host),
      options_(std::move(options)),
      log_(options_.logFolder / "battery.log", options_.time),
      notifications_(notifications) {}

BatteryGuard::~BatteryGuard() {
    *alive_ = false;
    // The overlay may outlive the guard. This takes the card off it and withdraws the weak
    // pointers, through which GLib would otherwise write into this destroyed object.
    hideCard();
}

void BatteryGuard::start() {
    // A second start would observe and schedule everything twice.
    if (started_) return;
    started_ = true;
    std::weak_ptr<bool> alive = alive_;
    televisionToken_ = notifications_.observe(
        televisionChanged,
        [this, alive](const Notification&) {
            if (alive.expired()) return;
            evaluate(host_.televisionActive() ? "television mode on" : "television mode off");
        },
        NotificationCenter::Delivery::MainLoop);
    sleep_ = std::make_unique<SystemSleep>(options_.busAddress, [this, alive](bool goingToSleep) {
        // Going to sleep needs no action here; only the wake is passed on.
        if (!alive.expired() && !goingToSleep) noteWake();
    });
    power_ = std::make_unique<PowerSource>(options_.busAddress, [this, alive] {
        // Posted to the main queue rather than evaluated inside PowerSource's callback. The guard
        // may be gone when the posted call runs, so `alive` is checked there.
        MainQueue::post([this, alive] {
            if (!alive.expired()) evaluate("power source changed");
        });
    });
    scheduleTick();
    const auto [warn, floor] = levels();
    log("started (guard " + std::string(enabled() ? "on" : "off") + ", levels " + std::to_string(warn) + "%/" +
        std::to_string(floor) + "%)");
}

void BatteryGuard::scheduleTick() {
    std::weak_ptr<bool> alive = alive_;
    tick_ = options_.time->afterAbout(tickSeconds, [this, alive] {
        if (alive.expired()) return;
        // The timer runs once, so each tick arms the next one, and does so before evaluating.
        scheduleTick();
        evaluate("tick");
    });
}

std::optional<int> BatteryGuard::storedInt(const Defaults& defaults, const char* key) {
    const auto value = defaults.value(key);
    // Text, fractions and missing values count as not set.
    if (!value || !value->is_number_integer()) return std::nullopt;
    const auto n = value->get<long long>();
    // Checked while still a long long: 3000000000 would not survive the cast to int, so it counts
    // as not set.
    if (n < INT_MIN || n > INT_MAX) return std::nullopt;
    return static_cast<int>(n);
}

bool BatteryGuard::enabled() const {
    const auto value = defaults_.value(BatteryGuardPolicy::enabledKey);
    // On unless a stored boolean says false; a missing value or one of another type leaves the
    // guard on.
    return !value || !value->is_boolean() || value->get<bool>();
}

std::pair<int, int> BatteryGuard::levels() const { return storedLevels(defaults_); }

std::pair<int, int> BatteryGuard::storedLevels(const Defaults& defaults) {
    return BatteryGuardPolicy::levels(storedInt(defaults, BatteryGuardPolicy::warnKey),
                                      storedInt(defaults, BatteryGuardPolicy::floorKey));
}

std::optional<BatteryGuardPolicy::Reading> BatteryGuard::reading() const {
    // A fixed level replaces the real battery and always counts as running on battery, even before
    // start has made power_.
    if (options_.fixedLevel) return BatteryGuardPolicy::Reading{*options_.fixedLevel, true};
    if (!power_) return std::nullopt;
    const auto r = power_->reading();
    if (!r) return std::nullopt;
    return BatteryGuardPolicy::Reading{r->percent, r->onBattery};
}

std::optional<double> BatteryGuard::drainPerHour() const {
    return power_ ? power_->drainPerHour() : std::nullopt;
}

void BatteryGuard::log(std::string_view message) const { log_.write(message); }

// `why` names the trigger in the log, and the value "tick" also keeps the missing-reading line
// below quiet, which would otherwise repeat at each tick.
void BatteryGuard::evaluate(const std::string& why) {
    const auto current = reading();
    const auto [warn, floor] = levels();
    const bool television = host_.televisionActive();
    const bool on = enabled();
    const auto action =
        BatteryGuardPolicy::decide(television, on, current, warn, floor, memory_, options_.time->wall());
    if (!current && television && on && why != "tick") log("NOT MEASURED: no battery reading (" + why + ")");
    using Kind = BatteryGuardPolicy::Action::Kind;
    switch (action.kind) {
    case Kind::warn: {
        const int p = action.percent;
        log("warn at " + std::to_string(p) + "% (" + why + "); floor " + std::to_string(floor) + "%");
        host_.restoreLidSetting(p, floor);
        // At or below the floor the floor card is shown: with a floor of 10, 12% gives the warning
        // and 10% the floor card.
        showCard(p, floor, p <= floor, false);
        break;
    }
    case Kind::sleep:
        // The notice goes before the request, so it is not left on screen across the sleep;
        // noteWake evaluates again afterwards.
        hideCard();
        askForSleep(action.percent, floor);
        break;
    case Kind::clear:
        log("warning cleared (" + why + ")");
        hideCard();
        break;
    // A card already on screen stays as it is.
    case Kind::none:
        break;
    }
}

void BatteryGuard::askForSleep(int percent, int floor) {
    // Returns before sleepAsked_ is set, so a later wake is not taken for the end of a guard
    // sleep.
    if (options_.noSleep) {
        log("would sleep at " + std::to_string(percent) + "% (probe, no sleep requested)");
        return;
    }
    log("asking the system to sleep at " + std::to_string(percent) + "% (floor " + std::to_string(floor) + "%)");
    // Noted before the request, since the wake could be reported before the request's answer
    // arrives.
    sleepAsked_ = options_.time->wall();
    if (!sleep_) sleep_ = std::make_unique<SystemSleep>(options_.busAddress);
    std::weak_ptr<bool> alive = alive_;
    sleep_->suspend([this, alive](const std::optional<std::string>& failure) {
        // Success keeps sleepAsked_ set for noteWake to use.
        if (alive.expired() || !failure) return;
        log("sleep request failed: " + *failure);
        // Refused: no sleep follows, so no wake belongs to this request.
        sleepAsked_.reset();
    });
}

void BatteryGuard::noteWake() {
    // A wake that follows no request of the guard is ignored. The request is cleared at once, so a
    // repeated wake notice does not log it twice.
    if (!sleepAsked_) return;
    const double askedAt = *sleepAsked_;
    sleepAsked_.reset();
    std::weak_ptr<bool> alive = alive_;
    readLastLine(options_.journalCommand, options_.journalLimit, *options_.time,
                 [this, alive, askedAt](std::string out) {
                     if (alive.expired()) return;
                     std::string record = trimmed(std::move(out));
                     // The outer trim has already removed the final newline, so the last one left
                     // separates the last line: "a\nb\n" becomes "a\nb" and gives "b".
                     if (const auto nl = record.rfind('\n'); nl != std::string::npos) record = trimmed(record.substr(nl + 1));
                     if (record.empty()) record = "(none read)";
                     log("woke after a guard sleep asked at " + GuardLog::utcStamp(askedAt) +
                         "; last system sleep record: " + record);
                     // Comes after the record was read or its limit passed, so the log shows the
                     // wake before anything decided because of it.
                     evaluate("woke");
                 });
}

std::optional<BatteryCard> BatteryGuard::card() const {
    // Asks the widget pointer, not card_: GLib clears the pointer when the widget is destroyed
    // with its window, while card_ would still hold the old values.
    if (!cardWidget_) return std::nullopt;
    return card_;
}

void BatteryGuard::showCard(int percent, int floor, bool atFloor, bool preview) {
    hideCard();
    // Set at each showing, so a real card that replaces a preview turns it off and the preview's
    // end timer leaves that card alone.
    previewing_ = preview;
    Gtk::Overlay* overlay = host_.cardOverlay();
    // Without an overlay nothing is shown, and card() then returns none.
    if (!overlay) return;
    BatteryCard card{percent, floor, atFloor, preview, &Palette::dark()};
    // Managed, so the overlay owns the view; the guard keeps bare pointers to both.
    auto* view = Gtk::make_managed<BatteryCardView>(card);
    view->set_margin_top(cardInset);
    view->set_margin_end(cardInset);
    overlay->add_overlay(*view);
    card_ = card;
    cardWidget_ = view->gobj();
    cardHost_ = overlay->gobj();
    // GLib sets these members to null when the widget or overlay goes away, so hideCard never
    // touches a dead object.
    g_object_add_weak_pointer(G_OBJECT(cardWidget_), &cardWidget_);
    g_object_add_weak_pointer(G_OBJECT(cardHost_), &cardHost_);
}

void BatteryGuard::hideCard() {
    if (cardWidget_ && cardHost_) {
        GtkWidget* widget = GTK_WIDGET(cardWidget_);
        // Withdrawn before the removal, which may destroy the widget and would then null
        // cardWidget_ through the weak pointer.
        g_object_remove_weak_pointer(G_OBJECT(cardWidget_), &cardWidget_);
        gtk_overlay_remove_overlay(GTK_OVERLAY(cardHost_), widget);
    } else if (cardWidget_) {
        // The overlay is already gone but the widget still exists: there is nothing to remove it
        // from, and only the weak pointer is withdrawn.
        g_object_remove_weak_pointer(G_OBJECT(cardWidget_), &cardWidget_);
    }
    if (cardHost_) g_object_remove_weak_pointer(G_OBJECT(cardHost_), &cardHost_);
    cardWidget_ = nullptr;
    cardHost_ = nullptr;
    card_.reset();
}

void BatteryGuard::previewCards() {
    // Any card on screen, a preview included, ends the call here.
    if (cardWidget_) {
        log("preview skipped: a real card is showing");
        return;
    }
    log("preview: showing both cards");
    const auto [warn, floor] = levels();
    // With levels 20 and 10, the warning card shows 20% at once, the floor card shows 10% after 6
    // s, and the preview ends after 12 s.
    showCard(warn, floor, false, true);
    std::weak_ptr<bool> alive = alive_;
    previewFloor_ = options_.time->after(6, [this, alive, floor = floor] {
        if (!alive.expired()) showCard(floor, floor, true, true);
    });
    previewEnd_ = options_.time->after(12, [this, alive] {
        // A real card shown in the meantime has cleared previewing_ and stays.
        if (!alive.expired() && previewing_) hideCard();
    });
}

void BatteryGuard::renderCards(const std::filesystem::path& folder) {
    struct Row {
        const char* name;
        int percent;
        bool atFloor;
    };
    // Fixed values rather than the stored levels or the real charge, so the pictures do not depend
    // on the computer. No overlay is needed, and the card on screen is not touched.
    for (const Row& row : {Row{"battery-card-warn", 18, false}, Row{"battery-card-floor", 10, true}}) {
        const BatteryCard card{row.percent, 10, row.atFloor, false, &Palette::dark()};
        const auto file = folder / (std::string(row.name) + ".png");
        bool rendered = false;
        const auto failure = card.writePng(file, 2, rendered);
        // Tells a card that was never drawn from one that could not be written; either way the
        // next row is still tried.
        if (!rendered) log("probe: " + std::string(row.name) + " did not render");
        else if (failure) log("probe: " + std::string(row.name) + " write failed: " + *failure);
        else log("probe: wrote " + file.string());
    }
}

}  // namespace orlen
