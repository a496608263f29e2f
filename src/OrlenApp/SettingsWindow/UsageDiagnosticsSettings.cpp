/*
 * Builds the pane's two sections once and afterwards only rewrites their texts and visibility.
 * refresh() loads counts and codes into usage_ and codes_, and show() puts these, together with
 * sending_ and outcome_, into the widgets. The end of a send and a change of the stored switch may
 * both arrive on other threads, so they are posted to the main loop and check alive_ there before
 * they touch the pane. A turn of the switch goes the long way round: it is written to the store,
 * whose notice then updates autoReport_ and tells the hub.
 */
#include "SettingsWindow/UsageDiagnosticsSettings.hpp"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>

#include "Diagnostics/DiagnosticsSettings.hpp"
#include "Diagnostics/OrlenDiagnosticsApp.hpp"
#include "OrlenDiagnostics/DiagCode.hpp"
#include "OrlenDiagnostics/DiagnosticsHub.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "Settings/DSection.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/HowLink.hpp"
#include "Settings/SettingsMuted.hpp"
#include "Settings/SettingsValue.hpp"
#include "SettingsWindow/SettingsControlRow.hpp"
#include "SettingsWindow/SettingsDates.hpp"
#include "Support/AppPaths.hpp"

namespace orlen {

namespace {


}  // namespace

std::string UsageDiagnosticsSettings::Copy::row(UsageEvent event) {
    switch (event) {
    case UsageEvent::appLaunch: return "Times Orlen Player started";
    case UsageEvent::quickPlayerOpen: return "Video files opened in the quick player";
    case UsageEvent::channelOpen: return "Channels opened";
    case UsageEvent::libraryPlay: return "Library films and songs started";
    case UsageEvent::remoteCommand: return "Commands from the phone remote";
    case UsageEvent::settingsOpen: return "Times Settings opened";
    case UsageEvent::searchUsed: return "Picks made in Jump To";
    case UsageEvent::signInsSent: return "Times sign-ins were sent to your Marivone account";
    case UsageEvent::signInsBrought: return "Times sign-ins were brought to this computer";
    case UsageEvent::diagnosticsSent: return "Reports sent with Send report now";
    }
    // Reached only by an event without a case above: its row is then titled with the raw name
    // instead of being left blank.
    return std::string(event.rawValue());
}

std::optional<std::string> UsageDiagnosticsSettings::Copy::outcomeLine(const SendOutcome& outcome) {
    using K = SendOutcome::Kind;
    switch (outcome.kind) {
    case K::refused:
    case K::malformedReply:
    case K::dropped: return "The feedback service did not accept the report. Try again later.";
    case K::savedForRetry: return "Report saved. Orlen Player will try again shortly.";
    case K::blocked: return "Report held back because the check found possible personal information.";
    case K::delivered:
    case K::unavailable:
    case K::withheld: return std::nullopt;
    }
    return std::nullopt;
}

UsageDiagnosticsSettings::UsageDiagnosticsSettings(const SettingsContext& context, Parts parts)
    : DensityForm(context, {}),
      context_(context),
      parts_(std::move(parts)),
      delivered_(Gtk::Orientation::HORIZONTAL, 10) {
    // Both values are set before any widget shows them: show() at the end of the constructor
    // prints usage_.since, and storedChanged() compares the stored value with autoReport_ to tell
    // a real change from a repeat.
    usage_.since = parts_.clock.wall();
    autoReport_ = OrlenDiagnosticsApp::autoReportOn(context_.preferences);

    // Usage on this computer.
    std::vector<Gtk::Widget*> usageRows{Gtk::make_managed<HelpLine>(context_, Copy::usageHelp)};
    for (UsageEvent event : UsageEvent::allCases()) {
        auto* row = Gtk::make_managed<SettingsValue>(context_, Copy::row(event), "");
        // The event's number is the index into eventRows_, here and in eventValue(), so it must
        // stay below the number of wire names that sizes the array. Each event needs its row
        // before the first show(), which writes to all of them.
        eventRows_[static_cast<std::size_t>(event.value)] = row;
        usageRows.push_back(row);
    }
    since_ = Gtk::make_managed<SettingsValue>(context_, Copy::countingSince, "");
    usageRows.push_back(since_);
    reset_.set_label(Copy::reset);
    reset_.set_halign(Gtk::Align::START);
    reset_.signal_clicked().connect([this] { resetCounts(); });
    usageRows.push_back(&reset_);
    usageRows.push_back(Gtk::make_managed<HelpLine>(context_, Copy::resetHelp));
    add(*Gtk::make_managed<DSection>(context_, Copy::usageTitle, usageRows));

    // Diagnostics reports.
    switch_.set_active(autoReport_);
    gtk_accessible_update_property(GTK_ACCESSIBLE(switch_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, Copy::autoReport, -1);
    // Connected after the switch got its starting state, so setting that state is not taken for a
    // turn by the user and written to the store.
    switch_.property_active().signal_changed().connect([this] { userTurned(); });
    send_.set_label(Copy::send);
    send_.set_halign(Gtk::Align::START);
    send_.signal_clicked().connect([this] { sendReport(); });
    code_.set_selectable(true);
    code_.set_xalign(0);
    settingsPrimary(code_, context_.appearance);
    copy_.set_label(Copy::copy);
    copy_.signal_clicked().connect([this] {
        // The code is taken from the outcome rather than from the label, whose text also carries
        // the "Support code: " prefix. Without a delivered report the clipboard is left as it was.
        if (!outcome_ || outcome_->kind != SendOutcome::Kind::delivered) return;
        get_clipboard()->set_text(DiagCode::display(outcome_->code));
    });
    delivered_.set_valign(Gtk::Align::CENTER);
    code_.set_valign(Gtk::Align::CENTER);
    copy_.set_valign(Gtk::Align::CENTER);
    delivered_.append(code_);
    delivered_.append(copy_);
    shareHelp_ = Gtk::make_managed<HelpLine>(context_, Copy::shareHelp);
    outcomeLine_ = Gtk::make_managed<HelpLine>(context_, "");
    lastCode_ = Gtk::make_managed<SettingsValue>(context_, Copy::lastCode, "");
    lastAutomatic_ = Gtk::make_managed<SettingsValue>(context_, Copy::lastAutomatic, "");
    for (auto* row : {lastCode_, lastAutomatic_}) row->value().set_selectable(true);
    auto* how = Gtk::make_managed<HowLink>(context_, Copy::how, Copy::howText);
    how->set_halign(Gtk::Align::START);
    add(*Gtk::make_managed<DSection>(
        context_, Copy::reportsTitle,
        std::vector<Gtk::Widget*>{Gtk::make_managed<SettingsControlRow>(Copy::autoReport, switch_),
                                  Gtk::make_managed<HelpLine>(context_, Copy::autoReportHelp), &send_, &delivered_,
                                  shareHelp_, outcomeLine_, lastCode_, lastAutomatic_, how}));

    // The stored value may change from anywhere; its observers run on the writing thread.
    stored_ = DiagnosticsSettings::autoReport.observe(
        context_.preferences,
        [this, alive = std::weak_ptr(alive_)](const std::string&, const std::optional<Defaults::Value>&) {
            // A change written on the main thread, such as the user's own turn of the switch, is
            // handled on the spot without a trip through the queue.
            if (MainQueue::isMainThread()) {
                storedChanged();
                return;
            }
            // `this` may be gone by the time the task runs, so it is used only after the weak
            // pointer locks. The check is made on the main loop, where the pane is also destroyed,
            // so the pane cannot vanish between the check and the call.
            MainQueue::post([this, alive] {
                if (alive.lock()) storedChanged();
            });
        });

    // Fills the rows with the starting values, so the pane is complete before it is first mapped;
    // the counts and codes are read when it comes on screen.
    show();
    signal_map().connect([this] { refresh(); });
}

UsageDiagnosticsSettings::~UsageDiagnosticsSettings() {
    // The observer goes first, so no further notice is asked for; then alive_ expires, and tasks
    // already waiting in the main queue find nothing to lock and return.
    stored_.reset();
    alive_.reset();
}

void UsageDiagnosticsSettings::refresh() {
    if (parts_.hub) {
        usage_ = parts_.hub->counts();
        codes_ = parts_.hub->codes();
    } else {
        const DiagnosticsHub::Paths files(parts_.paths.support());
        // When no counts can be loaded, usage_ keeps what it held, at first an empty state that
        // counts from the making of the pane. The codes are replaced in either case.
        if (auto saved = UsageCounters::load(files.usage())) usage_ = std::move(*saved);
        codes_ = CodeStore(files.codes(), {}).load();
    }
    show();
}

std::string UsageDiagnosticsSettings::value(UsageEvent event) const { return value(usage_, event); }

// A count of 12 with durations {3, 7, 2, 0, 0} gives top = 1 and the text "12 · Most often under 1
// minute". An event with no entry reads "0", and one that is not timed or has no durations shows
// its bare count.
std::string UsageDiagnosticsSettings::value(const UsageCounters::State& usage, UsageEvent event) {
    const auto counts = usage.usage();
    const auto found = counts.find(event);
    if (found == counts.end()) return "0";
    const CounterSnapshot& snapshot = found->second;
    std::string text = std::to_string(snapshot.count);
    if (!event.timed() || !snapshot.durations || snapshot.durations->empty()) return text;
    const auto& durations = *snapshot.durations;
    std::size_t top = 0;
    // The comparison is strict, so on a tie the earlier bucket stays: {4, 4, 0, 0, 0} keeps top =
    // 0, "under 10 seconds". The positions must match the order of Copy::buckets.
    for (std::size_t i = 1; i < durations.size(); ++i)
        if (durations[i] > durations[top]) top = i;
    // Durations that are all zero name no bucket, and an index past the known bucket names adds
    // nothing to the count.
    if (durations[top] > 0 && top < Copy::buckets.size())
        text += std::string(" \u00b7 ") + Copy::mostOften + " " + Copy::buckets[top];
    return text;
}

void UsageDiagnosticsSettings::send(const SendOutcome& outcome) { sendEnded(alive_, outcome); }

void UsageDiagnosticsSettings::sendEnded(std::weak_ptr<bool> alive, SendOutcome outcome) {
    // Touches nothing of the pane until it is back on the main loop and still there.
    MainQueue::post([this, alive = std::move(alive), outcome = std::move(outcome)] {
        // The new state is stored before refresh(), because the show() it ends with reads both
        // sending_ and outcome_ to set the button and the code row.
        if (!alive.lock()) return;
        sending_ = false;
        outcome_ = outcome;
        refresh();
    });
}

void UsageDiagnosticsSettings::sendReport() {
    // One send at a time: sending_ stays set until sendEnded() clears it on the main loop.
    // Clearing the old outcome hides the previous code or message while the new report is under
    // way.
    if (!parts_.hub || sending_) return;
    sending_ = true;
    outcome_.reset();
    show();
    // Held weakly: a pane let go before the send ends hears nothing.
    parts_.hub->sendNow(
        [this, alive = std::weak_ptr(alive_)](const SendOutcome& outcome) { sendEnded(alive, outcome); });
}

void UsageDiagnosticsSettings::resetCounts() {
    // Without a hub nothing is cleared and the files are just read again.
    if (parts_.hub) parts_.hub->resetCounts();
    refresh();
}

std::string UsageDiagnosticsSettings::date(double seconds) const {
    return SettingsDates::mediumShort(seconds, parts_.locale);
}

std::string UsageDiagnosticsSettings::recordText(const std::optional<CodeStore::Record>& record) const {
    if (!record) return Copy::noneYet;
    return record->display() + " \u00b7 " + date(record->at);
}

Gtk::Label& UsageDiagnosticsSettings::eventValue(UsageEvent event) {
    return eventRows_[static_cast<std::size_t>(event.value)]->value();
}
Gtk::Label& UsageDiagnosticsSettings::countingSince() { return since_->value(); }
Gtk::Label& UsageDiagnosticsSettings::lastCode() { return lastCode_->value(); }
Gtk::Label& UsageDiagnosticsSettings::lastAutomatic() { return lastAutomatic_->value(); }

bool UsageDiagnosticsSettings::showsSupportCode() const { return delivered_.get_visible(); }
bool UsageDiagnosticsSettings::showsOutcomeLine() const { return outcomeLine_->get_visible(); }
std::string UsageDiagnosticsSettings::outcomeLineText() const { return outcomeLine_->get_text(); }

// Works from the cached state and asks the hub only whether it has started, so the buttons reflect
// the hub as it was at the last show(). Call it after any change to sending_, outcome_, usage_ or
// codes_.
void UsageDiagnosticsSettings::show() {
    for (UsageEvent event : UsageEvent::allCases()) eventValue(event).set_text(value(event));
    countingSince().set_text(date(usage_.since));
    const bool running = parts_.hub && parts_.hub->started();
    reset_.set_sensitive(running);
    send_.set_label(sending_ ? Copy::sending : Copy::send);
    send_.set_sensitive(running && !sending_);

    // The kit shows no help lines in the dense look.
    const bool helpShown = context_.density != SettingsDensity::dense;
    // Copy::outcomeLine() gives nothing for a delivered report, so the code row and the message
    // line are never visible together. In the dense look the code row still shows, while the
    // message gets its text but stays hidden.
    const bool delivered = outcome_ && outcome_->kind == SendOutcome::Kind::delivered;
    code_.set_text(delivered ? Copy::supportCode + DiagCode::display(outcome_->code) : std::string());
    delivered_.set_visible(delivered);
    shareHelp_->set_visible(delivered && helpShown);
    const auto line = outcome_ ? Copy::outcomeLine(*outcome_) : std::nullopt;
    outcomeLine_->set_text(line.value_or(""));
    outcomeLine_->set_visible(line.has_value() && helpShown);

    lastCode().set_text(recordText(codes_.last));
    lastAutomatic().set_text(recordText(codes_.lastAutomatic));
}

void UsageDiagnosticsSettings::userTurned() {
    // Set while storedChanged() moves the switch itself; without this return that move would be
    // written back to the store as if the user had made it.
    if (syncingSwitch_) return;
    // The user's turn is stored; the store's notice does the rest.
    DiagnosticsSettings::autoReport.write(context_.preferences, switch_.get_active());
}

void UsageDiagnosticsSettings::storedChanged() {
    // Reads the stored value afresh instead of trusting the notice, so a late notice still ends at
    // the current state. A repeat of the known value stops here, and the hub is not told twice
    // about the same change to off.
    const bool on = OrlenDiagnosticsApp::autoReportOn(context_.preferences);
    if (on == autoReport_) return;
    autoReport_ = on;
    // After the user's own turn the switch already stands right. Only a change from elsewhere
    // moves it, and the property's signal fires inside set_active(), so the flag needs to cover
    // just that call.
    if (switch_.get_active() != on) {
        syncingSwitch_ = true;
        switch_.set_active(on);
        syncingSwitch_ = false;
    }
    if (!on && parts_.hub) parts_.hub->automaticReportsTurnedOff();
}

}  // namespace orlen
