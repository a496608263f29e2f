/*
 * Builds the remote settings pane once, then keeps it current by writing the present state into
 * the same widgets. The section builders run from the constructor and connect the controls; redraw
 * afterwards fills in texts, visibility and switch positions. Signals from the services, changes
 * of observed preference keys, the lid answer and a one-second timer lead to that same redraw.
 * While it runs, syncing_ is up, so that the controls' handlers don't take drawn values for
 * choices of the user. Callbacks that may arrive late hold a weak reference to alive_ and do
 * nothing once the pane is gone.
 */
#include "SettingsWindow/RemoteSettingsCompact.hpp"

#include <algorithm>
#include <cmath>

#include <glibmm/main.h>

#include "ChannelKeys/BatteryGuardPolicy.hpp"
#include "ChannelKeys/BigScreenArrival.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "ChannelKeys/TelevisionAudioChoice.hpp"
#include "MediaShell/TextStyle.hpp"
#include "MenuKit/OPicker.hpp"
#include "OrlenMarkKit/OrlenQRCode.hpp"
#include "Platform/MainQueue.hpp"
#include "RemoteHost/PointerPermissionSection.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "RemoteHost/RemoveAccessControl.hpp"
#include "Settings/DSection.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/HowLink.hpp"
#include "Settings/RenderSample.hpp"
#include "Settings/SettingsKitStyle.hpp"
#include "Settings/SettingsMuted.hpp"
#include "Settings/SettingsValue.hpp"
#include "SettingsWindow/SettingsControlRow.hpp"
#include "SettingsWindow/ShowActive.hpp"
#include "SettingsWindow/SettingsDates.hpp"
#include "Television/ClamshellControl.hpp"

namespace orlen {

namespace {

// Takes the first child until none is left, so no pointer to a removed child is followed.
void removeChildren(Gtk::Box& box) {
    while (Gtk::Widget* child = box.get_first_child()) box.remove(*child);
}

// A text in the palette colour `pick` of the scheme in force, following it.
void colored(Gtk::Label& label, Appearance& appearance, const char* slot, RGB Palette::*pick) {
    // The colour is passed as a pointer to a palette member, not as a value, so it can be looked
    // up again in the other palette when the scheme changes.
    SettingsKitStyle::follow(label, appearance, slot, [&label, pick](bool dark) {
        TextStyles::apply(label, TextStyle::body, Palette::forScheme(dark).*pick);
    });
}

Gtk::Label* mutedText(const std::string& text, Appearance& appearance) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    settingsMuted(*label, appearance);
    return label;
}

}  // namespace

// ---- the pane's words --------------------------------------------------

std::string RemoteSettingsCompact::Copy::spaced(const std::string& digits) {
    // Puts a space between neighbours and none at the end: "4821" becomes "4 8 2 1", and an empty
    // text stays empty.
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        out += digits[i];
        if (i + 1 < digits.size()) out += ' ';
    }
    return out;
}

// The end is excluded: with a lifetime of 120, an age of 119.9 is live and 120 is not. A negative
// age, as after the clock was set back, counts as not live.
bool RemoteSettingsCompact::Copy::live(const PairingCode& code, double now) {
    const double age = now - code.issuedAt;
    return age >= 0 && age < code.lifetime;
}

std::string RemoteSettingsCompact::Copy::countdown(const PairingCode& code, double now) {
    // Rounded down and held at zero: with a lifetime of 120 and an age of 30.4, the 89.6 left
    // reads as 89.
    const double left = std::max(0.0, std::floor(code.lifetime - (now - code.issuedAt)));
    return "Scan, or type the digits. " + std::to_string(static_cast<long long>(left)) + " s left.";
}

std::string RemoteSettingsCompact::Copy::pairingHelp(const Pairing& pairing, const std::string& locale) {
    // Shows the first eight characters of each identifier; a shorter one is taken whole, and an
    // empty one gives an empty text.
    return "device " + pairing.deviceId.substr(0, 8) + " \u00b7 key hash " + pairing.keyHash.substr(0, 8) +
           " \u00b7 paired " + SettingsDates::abbreviated(pairing.createdAt, locale);
}

std::string RemoteSettingsCompact::Copy::declined(int count) {
    // Only 1 takes the singular. Zero would read "0 screens", but redrawBigScreen hides the row
    // then.
    if (count == 1) return "1 screen you declined";
    return std::to_string(count) + " screens you declined";
}

std::string RemoteSettingsCompact::Copy::warnLabel(int percent) {
    return "Recommend plugging in at " + std::to_string(percent) + "%";
}

std::string RemoteSettingsCompact::Copy::floorLabel(int percent) {
    return "Put the computer to sleep at " + std::to_string(percent) + "%";
}

// The first text is shown, the second is what the picker stores under the arrival key. Changing a
// second text would leave values already stored without a matching choice.
std::vector<std::pair<std::string, std::string>> RemoteSettingsCompact::Copy::arrivalChoices() {
    return {{"Offer to move Orlen there", "offer"}, {"Move Orlen there automatically", "move"}, {"Do nothing", "off"}};
}

// ---- making ------------------------------------------------------------

RemoteSettingsCompact::RemoteSettingsCompact(const SettingsContext& context, Services services)
    : RemoteSettingsCompact(context, std::move(services), true, true, true, true, {}) {}

// The flags decide which sections are built. The widgets a section makes exist only when its flag
// is set, so redraw tests the same flags before it touches them.
RemoteSettingsCompact::RemoteSettingsCompact(const SettingsContext& context, Services services,
                                             bool showFirstScreen, bool showBigScreen, bool showBattery,
                                             bool showActivityGroup, More more)
    : DensityForm(context, {}),
      context_(context),
      services_(std::move(services)),
      showFirstScreen_(showFirstScreen),
      showBigScreen_(showBigScreen),
      showBattery_(showBattery),
      showActivityGroup_(showActivityGroup),
      now_(services_.now()),
      macName_(RemoteControl::macName()),
      bluetoothSettings_(services_.bluetooth.settingsCommand().has_value()) {
    // The view state read once, as the pane is made.
    {
        // Counts distinct texts and skips other entries: ["a", "a", 3, "b"] counts as 2. A missing
        // value, or one that is no array, counts as 0.
        const auto list = ChannelKeysSettings::bigScreenDeclined.value(context_.preferences);
        std::set<std::string> distinct;
        if (list && list->is_array())
            for (const auto& entry : *list)
                if (entry.is_string()) distinct.insert(entry.get<std::string>());
        declinedScreens_ = static_cast<int>(distinct.size());
    }
    // Read here and again after a television is forgotten, not on each redraw.
    savedTVs_ = services_.television.savedTelevisions();

    if (showFirstScreen_) {
        add(*phoneSection());
        add(*Gtk::make_managed<PointerPermissionSection>(services_.pointer, context_.palette()));
        add(*siriSection());
    }
    if (showBattery_) add(*batterySection());
    if (showBigScreen_) add(*bigScreenSection());
    if (showActivityGroup_) add(*activitySection());
    // Both an empty function and one that returns null add nothing.
    if (more)
        if (Gtk::Widget* extra = more()) add(*extra);

    // Whatever is drawn follows the objects it shows and the keys it binds.
    auto redrawSoon = [this] { redraw(); };
    // Despite its name, redrawSoon redraws at once. The connections are kept so the destructor can
    // cut them before the widgets go.
    connections_.push_back(services_.remote.changed.connect(redrawSoon));
    connections_.push_back(services_.remote.activity().changed.connect(redrawSoon));
    connections_.push_back(services_.siri.changed.connect(redrawSoon));
    // A key may be changed from another thread, while widgets belong to the main one. There the
    // work runs directly; from elsewhere it is posted, and dropped if the pane has gone by the
    // time it runs.
    auto keyChanged = [this, alive = std::weak_ptr(alive_)](const std::string& key,
                                                            const std::optional<Defaults::Value>&) {
        auto run = [this, key] {
            // A change made while redraw is setting controls is ignored, as it would start another
            // redraw inside the first.
            if (syncing_) return;
            // A change to either level can upset the pair, so the levels are repaired before they
            // are drawn.
            if (key == ChannelKeysSettings::batteryWarnAt.key() || key == ChannelKeysSettings::batterySleepAt.key())
                repair();
            redraw();
        };
        if (MainQueue::isMainThread()) return run();
        MainQueue::post([alive, run] {
            if (alive.lock()) run();
        });
    };
    // The list of declined screens is not among these keys, which is why the button that clears it
    // asks for its own redraw.
    for (const char* key : {ChannelKeysSettings::batteryGuard.key(), ChannelKeysSettings::batteryWarnAt.key(),
                            ChannelKeysSettings::batterySleepAt.key(), ChannelKeysSettings::bigScreenOnArrival.key(),
                            ChannelKeysSettings::tvSoundFollows.key()})
        observed_.push_back(context_.preferences.observe(key, keyChanged));

    // The hooks of the whole form, whichever groups are drawn.
    lidChanged_ = services_.notifications.observe(
        ClamshellControl::changed, [this](const Notification&) { readLid(); },
        NotificationCenter::Delivery::MainLoop);
    // Refreshing and ticking are tied to the pane being on screen: mapping starts them, unmapping
    // stops the timer, and mapping again starts it anew.
    signal_map().connect([this] {
        appeared();
        readLid();
        startTicking();
    });
    signal_unmap().connect([this] { stopTicking(); });
    // Fills the widgets once before the pane is mapped; the builders leave many of their texts
    // empty.
    redraw();
}

// The flag goes down first, so a lid answer arriving from here on is dropped. Then the timer, the
// signals and the observers are cut, before the members they use are destroyed.
RemoteSettingsCompact::~RemoteSettingsCompact() {
    *alive_ = false;
    stopTicking();
    for (auto& c : connections_) c.disconnect();
    observed_.clear();
    lidChanged_.reset();
}

// Ties a switch to a preference key in both directions. A flip by the user writes the key; the
// entry in switches_ lets redraw set the switch from the key, or from the fallback when the key
// gives no boolean.
Gtk::Switch* RemoteSettingsCompact::keySwitch(Gtk::Switch& control, const char* key, bool fallback) {
    control.property_active().signal_changed().connect([this, key, &control] {
        // Without this, drawing a switch from its fallback would store that fallback as if the
        // user had chosen it.
        if (syncing_) return;
        context_.preferences.set(key, control.get_active());
    });
    switches_.push_back({&control, {key, fallback}});
    return &control;
}

// Builds both faces of each state: the failure row and the status value, the code block and the
// "Pair" row. redrawPhone then shows one of each two, so nothing has to be made again when the
// state changes.
Gtk::Widget* RemoteSettingsCompact::phoneSection() {
    Appearance& appearance = context_.appearance;
    // 1. Status: the failure with its retry, or where phones reach this computer.
    failure_.set_xalign(0);
    failure_.set_wrap(true);
    failure_.set_hexpand(true);
    colored(failure_, appearance, "orlen-remote-failure", &Palette::failureText);
    tryAgain_.set_label(Copy::tryAgain);
    tryAgain_.signal_clicked().connect([this] { tryAgain(); });
    statusRow_.append(failure_);
    statusRow_.append(tryAgain_);
    statusValue_ = Gtk::make_managed<SettingsValue>(context_, Copy::thisComputer, "");

    // 2. The code block, or the "Pair" row.
    qrFrame_.set_size_request(120 + 12, 120 + 12);
    qrFrame_.set_valign(Gtk::Align::START);
    qrFrame_.add_css_class("orlen-remote-qr");
    // The scheme is ignored on purpose of the code itself: its ground stays white in the dark
    // scheme too, as a scanner needs the light ground. The padding of 6 on each side fits the code
    // of 120 into the frame of 132.
    SettingsKitStyle::followCss(qrFrame_, appearance, "orlen-remote-qr", [](bool) {
        return std::string(".orlen-remote-qr { background: #ffffff; border-radius: 10px; padding: 6px; }");
    });
    qr_ = Gtk::make_managed<OrlenQRCode>("", 0.24);
    qr_->set_size_request(120, 120);
    qr_->set_hexpand(false);
    qr_->set_vexpand(false);
    gtk_accessible_update_property(GTK_ACCESSIBLE(qr_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, Copy::qrLabel, -1);
    qrFrame_.append(*qr_);
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    text->set_valign(Gtk::Align::START);
    digits_.set_xalign(0);
    SettingsKitStyle::follow(digits_, appearance, "orlen-remote-digits", [this](bool dark) {
        TextStyles::apply(digits_, 28, Pango::Weight::SEMIBOLD, Palette::forScheme(dark).textPrimary);
        // The tabular figures are added to the attributes that apply has just set, so this has to
        // come after it. Setting a list with the feature alone would drop the size, weight and
        // colour. Digits of equal width keep the code from shifting.
        auto attrs = digits_.get_attributes();
        auto features = Pango::Attribute::create_attr_font_features("tnum");
        attrs.change(features);
        digits_.set_attributes(attrs);
    });
    countdown_.set_xalign(0);
    countdown_.add_css_class(SettingsKitStyle::callout);
    settingsMuted(countdown_, appearance);
    done_.set_label(Copy::done);
    done_.set_halign(Gtk::Align::START);
    done_.signal_clicked().connect([this] { services_.remote.endPairing(); });
    text->append(digits_);
    text->append(countdown_);
    text->append(done_);
    codeBlock_.set_valign(Gtk::Align::START);
    codeBlock_.append(qrFrame_);
    codeBlock_.append(*text);

    auto* pairBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    pairButton_.set_label(Copy::pairButton);
    pairButton_.signal_clicked().connect([this] { services_.remote.beginPairing(); });
    pairBox->append(pairButton_);
    pairBox->append(*Gtk::make_managed<HowLink>(context_, Copy::pairHow, Copy::pairHowText));
    pairRow_ = Gtk::make_managed<SettingsControlRow>(Copy::pair, *pairBox);

    // 3. The paired phones.
    return Gtk::make_managed<DSection>(context_, Copy::phoneTitle,
                                       std::vector<Gtk::Widget*>{&statusRow_, statusValue_, &codeBlock_, pairRow_,
                                                                 &pairedRows_});
}

Gtk::Widget* RemoteSettingsCompact::siriSection() {
    Appearance& appearance = context_.appearance;
    // The listener owns its flag: it writes the key and starts or stops itself.
    siriSwitch_.property_active().signal_changed().connect([this] {
        // redrawSiri moves this switch to match the listener; without the test that move would be
        // sent back to the listener as a choice.
        if (syncing_) return;
        services_.siri.setEnabled(siriSwitch_.get_active());
    });
    auto* toggle = Gtk::make_managed<SettingsControlRow>(Copy::siriToggle, siriSwitch_);
    auto* help = Gtk::make_managed<HelpLine>(context_, Copy::siriHelp);
    auto* card = Gtk::make_managed<SiriRemotePairingCard>(
        true, SiriRemoteParts{services_.siriPairing, services_.siri, services_.bluetooth, appearance});

    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name("dialog-warning-symbolic");
    openError_.set_xalign(0);
    openError_.set_wrap(true);
    openError_.set_hexpand(true);
    colored(openError_, appearance, "orlen-remote-open-error", &Palette::warningText);
    openErrorRetry_.set_label(Copy::tryAgain);
    // Stopped before it is started, so the listener begins afresh after the failed opening.
    openErrorRetry_.signal_clicked().connect([this] {
        services_.siri.stop();
        services_.siri.start();
    });
    openErrorRow_.append(*symbol);
    openErrorRow_.append(openError_);
    openErrorRow_.append(openErrorRetry_);

    connected_ = Gtk::make_managed<SettingsValue>(context_, Copy::connected, "");
    lastButton_ = Gtk::make_managed<SettingsValue>(context_, Copy::lastButton, "");
    auto* accessBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    accessButton_.signal_clicked().connect([this] { services_.siri.requestAccess(); });
    accessBox->append(accessButton_);
    accessBox->append(accessSpinner_);
    // Without this service removeAccess_ stays unset, and redrawSiri hides the whole access row
    // once access is there.
    if (services_.remoteGrant) {
        // The access is refreshed before it is read, so the control is told the state after its
        // own change and not the one remembered from before.
        removeAccess_ = Gtk::make_managed<RemoveAccessControl>(*services_.remoteGrant, [this] {
            services_.siri.refreshAccess();
            return services_.siri.access.get();
        });
        accessBox->append(*removeAccess_);
    }
    accessRow_ = Gtk::make_managed<SettingsControlRow>(Copy::access, *accessBox, Copy::accessTooltip);
    bluetooth_.set_label(Copy::bluetooth);
    bluetooth_.set_halign(Gtk::Align::START);
    bluetooth_.signal_clicked().connect([this] { (void)services_.bluetooth.openSettings(); });
    auto* hand = Gtk::make_managed<HowLink>(context_, Copy::handHow, Copy::handHowText);
    hand->set_halign(Gtk::Align::START);

    return Gtk::make_managed<DSection>(context_, Copy::siriTitle,
                                       std::vector<Gtk::Widget*>{toggle, help, card, &openErrorRow_, connected_,
                                                                 lastButton_, accessRow_, &bluetooth_, hand});
}

// The list of recent lines is put into the expander empty; redrawActivity fills it, whether the
// expander is open or not.
Gtk::Widget* RemoteSettingsCompact::activitySection() {
    lastCommand_ = Gtk::make_managed<SettingsValue>(context_, Copy::lastCommand, "");
    recentExpander_.set_label(Copy::recent);
    recentExpander_.set_expanded(false);
    recentExpander_.set_tooltip_text(Copy::recentTooltip);
    recentExpander_.set_child(recentLines_);
    return Gtk::make_managed<DSection>(context_, Copy::activityTitle,
                                       std::vector<Gtk::Widget*>{lastCommand_, &recentExpander_});
}

Gtk::Widget* RemoteSettingsCompact::batterySection() {
    auto* toggle = Gtk::make_managed<SettingsControlRow>(
        Copy::batteryToggle, *keySwitch(batterySwitch_, ChannelKeysSettings::batteryGuard), Copy::batteryTooltip);
    // Sets up one level: a label that takes the spare width and a number field beside it. Both are
    // members, so redrawBattery can fill them later; the row is made here.
    auto spin = [this](Gtk::SpinButton& control, Gtk::Label& label, const Setting<std::int64_t>& setting, int low,
                       int high) {
        const char* key = setting.key();
        // The fallback is just the starting value until the first redraw puts in the stored one.
        // Arrows and page keys both move by 5, and the page size of 0 lets the field reach its
        // upper bound.
        control.set_adjustment(Gtk::Adjustment::create(static_cast<double>(setting.fallback()), low, high, 5, 5, 0));
        control.set_digits(0);
        control.set_numeric(true);
        // Stores the number as it was entered, without comparing it with the other level. That is
        // left to repair, which the key's observer calls.
        control.signal_value_changed().connect([this, &control, key] {
            if (syncing_) return;
            context_.preferences.set(key, std::int64_t(control.get_value_as_int()));
        });
        label.set_xalign(0);
        label.set_hexpand(true);
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        control.set_valign(Gtk::Align::CENTER);
        row->append(label);
        row->append(control);
        return row;
    };
    auto* warn = spin(warnSpin_, warnLabel_, ChannelKeysSettings::batteryWarnAt, BatteryGuardPolicy::warnMin,
                      BatteryGuardPolicy::warnMax);
    auto* floor = spin(floorSpin_, floorLabel_, ChannelKeysSettings::batterySleepAt, BatteryGuardPolicy::floorMin,
                       BatteryGuardPolicy::floorMax);
    preview_.set_label(Copy::previewCards);
    preview_.set_halign(Gtk::Align::START);
    preview_.signal_clicked().connect([this] { services_.television.previewCards(); });
    return Gtk::make_managed<DSection>(context_, Copy::batteryTitle,
                                       std::vector<Gtk::Widget*>{toggle, warn, floor, &preview_});
}

Gtk::Widget* RemoteSettingsCompact::bigScreenSection() {
    OPicker<std::string>::Binding binding;
    binding.get = [this]() -> std::optional<std::string> {
        const auto& setting = ChannelKeysSettings::bigScreenOnArrival;
        // A key never stored and a key holding something unusable are told apart: the first shows
        // the default choice, the second shows none.
        if (!setting.has(context_.preferences)) return setting.fallback();
        // A stored value that is no text matches no choice.
        return setting.stored(context_.preferences).value_or("");
    };
    binding.set = [this](const std::string& value) {
        ChannelKeysSettings::bigScreenOnArrival.write(context_.preferences, value);
    };
    auto* picker = Gtk::make_managed<OPicker<std::string>>(Copy::arrival, std::move(binding), Copy::arrivalChoices(),
                                                           false, 150, context_.popups);
    picker->set_tooltip_text(Copy::bigScreenHowText);
    auto* sound = Gtk::make_managed<SettingsControlRow>(Copy::soundToggle,
                                                        *keySwitch(soundSwitch_, ChannelKeysSettings::tvSoundFollows));

    auto* lidBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    settingsMuted(clamshellState_, context_.appearance);
    clamshellButton_.signal_clicked().connect([this] { services_.television.openClamshellWizard(); });
    lidBox->append(clamshellState_);
    lidBox->append(clamshellButton_);
    auto* lid = Gtk::make_managed<SettingsControlRow>(Copy::clamshell, *lidBox, Copy::clamshellTooltip);
    auto* help = Gtk::make_managed<HelpLine>(context_, Copy::clamshellHelp);

    askAgain_.set_label(Copy::askAgain);
    // The key is not observed and the count is read from it only at construction, so both the
    // count and the redraw are handled here. The redraw waits for the next turn because it hides
    // the row that holds the clicked button.
    askAgain_.signal_clicked().connect([this] {
        ChannelKeysSettings::bigScreenDeclined.remove(context_.preferences);
        declinedScreens_ = 0;
        MainQueue::post([this, alive = std::weak_ptr(alive_)] {
            if (alive.lock()) redraw();
        });
    });
    auto* declined = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    declinedLabel_.set_xalign(0);
    declinedLabel_.set_hexpand(true);
    askAgain_.set_valign(Gtk::Align::CENTER);
    declined->append(declinedLabel_);
    declined->append(askAgain_);
    declinedRow_ = declined;
    auto* how = Gtk::make_managed<HowLink>(context_, Copy::bigScreenHow, Copy::bigScreenHowText);
    how->set_halign(Gtk::Align::START);
    return Gtk::make_managed<DSection>(context_, Copy::bigScreenTitle,
                                       std::vector<Gtk::Widget*>{picker, sound, lid, help, &savedRows_, declinedRow_,
                                                                 how});
}

// ---- the hooks ---------------------------------------------------------

void RemoteSettingsCompact::appeared() {
    // The paired phones and the relay are brought up to date before the redraw, so it shows their
    // new state and not that of a second ago.
    services_.remote.refreshPaired();
    services_.remote.reconcileRelay();
    redraw();
}

// now_ moves before the redraw, since the countdown and the code's expiry are both reckoned from
// it. Redraws between two ticks use the same time, so an expired code disappears at the next tick.
void RemoteSettingsCompact::tick() {
    now_ = services_.now();
    appeared();
}

void RemoteSettingsCompact::startTicking() {
    // Mapping while a timer still runs must not add a second one, which stopTicking could no
    // longer reach.
    if (tickConnection_.connected()) return;
    // Returning true keeps the timer repeating each 1000 ms; track_object also cuts it when the
    // pane is destroyed.
    tickConnection_ = Glib::signal_timeout().connect(
        sigc::track_object([this] {
            tick();
            return true;
        }, *this),
        1000);
}

// Disconnecting an empty or already cut connection does nothing, so this may be called when no
// timer runs, as the destructor may do.
void RemoteSettingsCompact::stopTicking() { tickConnection_.disconnect(); }

// The answer may come after the pane has gone or while it is going, so both the reference and the
// flag behind it are tested. Until the first answer clamshellOn_ stays empty, which
// redrawBigScreen shows as still checking.
void RemoteSettingsCompact::readLid() {
    services_.television.readLid([this, alive = std::weak_ptr(alive_)](bool held) {
        auto keep = alive.lock();
        if (!keep || !*keep) return;
        clamshellOn_ = held;
        redraw();
    });
}

// Starts the remote again with the channels it already has. A remote that is running is left
// alone, so a click that comes late does not start it twice.
void RemoteSettingsCompact::tryAgain() {
    RemoteControl& remote = services_.remote;
    if (remote.running()) return;
    remote.start(remote.channels());
}

// Read from the preferences at each call and not cached, so repair and redrawBattery work from
// what is stored at that moment.
int RemoteSettingsCompact::level(const Setting<std::int64_t>& setting) const {
    return static_cast<int>(setting.read(context_.preferences));
}

// Lets the policy settle the two levels as a pair. A level is written back only if the policy
// changed it, because both keys are observed and a needless write could call this again. The
// television service evaluates the levels in either case.
void RemoteSettingsCompact::repair() {
    const int warn = level(ChannelKeysSettings::batteryWarnAt);
    const int floor = level(ChannelKeysSettings::batterySleepAt);
    const auto [w, f] = BatteryGuardPolicy::levels(warn, floor);
    if (w != warn) ChannelKeysSettings::batteryWarnAt.write(context_.preferences, w);
    if (f != floor) ChannelKeysSettings::batterySleepAt.write(context_.preferences, f);
    services_.television.evaluate("levels changed");
}

// ---- what is shown -----------------------------------------------------

bool RemoteSettingsCompact::listening() const {
    // A port other than zero settles it. Without one, the answer is yes only for a sample that is
    // on, past its loading phase and not showing a failure.
    if (services_.remote.port.get() != 0) return true;
    const RenderSample* sample = services_.sample;
    if (!sample || !sample->on() || sample->loadingPhase()) return false;
    return !sample->remoteFailure();
}

std::optional<std::string> RemoteSettingsCompact::failureText() const {
    // The sample's failure comes before the remote's own, so a sample shows the same text whatever
    // the real remote is doing.
    if (services_.sample && services_.sample->remoteFailure()) return std::string(Copy::sampleFailure);
    return services_.remote.failure.get();
}

// Setting a switch or a number field fires its change handler, so syncing_ stays up for the whole
// pass and those handlers return early. The flag is a plain boolean: a redraw started from inside
// this one would lower it too soon for the rest of the pass.
void RemoteSettingsCompact::redraw() {
    syncing_ = true;
    for (auto& [control, binding] : switches_)
        showActive(*control, context_.preferences.boolOr(binding.first, binding.second));
    if (showFirstScreen_) {
        redrawPhone();
        redrawSiri();
    }
    if (showBattery_) redrawBattery();
    if (showBigScreen_) redrawBigScreen();
    if (showActivityGroup_) redrawActivity();
    syncing_ = false;
}

void RemoteSettingsCompact::redrawPhone() {
    RemoteControl& remote = services_.remote;
    const auto failure = failureText();
    // A failure replaces the status line; the two are not shown together.
    statusRow_.set_visible(failure.has_value());
    statusValue_->set_visible(!failure);
    if (failure) {
        failure_.set_text(*failure);
        // tryAgain does nothing while the remote runs, so the button is hidden then, except in a
        // sample that shows the failure.
        tryAgain_.set_visible((services_.sample && services_.sample->remoteFailure()) || !remote.running());
    } else if (listening()) {
        statusValue_->setValue(services_.sample && services_.sample->on()
                                   ? std::string(Copy::sampleComputer) + ", port " +
                                         std::to_string(RenderSample::samplePort)
                                   : macName_ + ", port " + std::to_string(remote.port.get()));
    } else {
        statusValue_->setValue(Copy::starting);
    }

    const auto& code = remote.code.get();
    // A code that is still held but past its lifetime counts as none, and the "Pair" row comes
    // back in its place.
    const bool showCode = code && Copy::live(*code, now_);
    codeBlock_.set_visible(showCode);
    pairRow_->set_visible(!showCode);
    // No code can be asked for until there is a port for a phone to reach, or a sample that stands
    // for one.
    pairButton_.set_sensitive(listening());
    if (showCode) {
        digits_.set_text(Copy::spaced(code->digits));
        countdown_.set_text(Copy::countdown(*code, now_));
        const auto link = remote.pairLink();
        qrFrame_.set_visible(link.has_value());
        // This runs each second while the pane is shown, so the code is set again only when its
        // link differs. Without a link the frame is hidden and the digits remain.
        if (link && qr_->text() != link->url()) qr_->setText(link->url());
    }

    // The paired rows are made again only when what they show changed.
    auto shown = std::make_tuple(remote.paired.get(), remote.relayConnected.get(), remote.relayRunning.get());
    // Making the rows again at each tick would replace a "Forget" button while it is being pressed
    // or holds the focus.
    if (pairedShown_ && *pairedShown_ == shown) return;
    pairedShown_ = shown;
    removeChildren(pairedRows_);
    // These names refer to the local copy, not to the remote's state, and are good only until this
    // method returns.
    const auto& [phones, relayed, relayRunning] = shown;
    if (phones.empty()) {
        pairedRows_.append(*Gtk::make_managed<SettingsValue>(context_, Copy::paired, Copy::noneYet));
        return;
    }
    for (const Pairing& pairing : phones) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        // Without a relay nothing is being reached: the row says how the
        // phone does reach this computer.
        const char* reach = !relayRunning                       ? Copy::homeOnly
                            : relayed.contains(pairing.deviceId) ? Copy::relayed
                                                                 : Copy::reaching;
        box->append(*mutedText(reach, context_.appearance));
        auto* forget = Gtk::make_managed<Gtk::Button>(Copy::forget);
        // The identifier is copied into the handler, as the pairing it comes from is gone by the
        // time of the click.
        forget->signal_clicked().connect([this, id = pairing.deviceId] { services_.remote.forget(id); });
        box->append(*forget);
        pairedRows_.append(*Gtk::make_managed<SettingsControlRow>(pairing.deviceName, *box,
                                                                  Copy::pairingHelp(pairing, services_.locale)));
    }
}

// Three facts decide what is seen: whether the listener is on, whether it has access, and which
// remotes are connected. With the listener off, the access row and the lines about a remote are
// hidden, while the switch and an opening error are not tied to that.
void RemoteSettingsCompact::redrawSiri() {
    SiriRemoteInput& siri = services_.siri;
    // The position comes from the listener and not from a preference key, so this switch is not
    // among those redraw sets from switches_.
    showActive(siriSwitch_, siri.enabled.get());
    openErrorRow_.set_visible(siri.openError.get().has_value());
    if (siri.openError.get()) openError_.set_text(*siri.openError.get());
    const bool on = siri.enabled.get();
    const bool access = siri.access.get();
    const auto remotes = siri.connected();
    connected_->set_visible(on && access);
    if (on && access) {
        std::string joined;
        // Joins the names with a comma between them: "A" and "B" become "A, B". With no remote the
        // text is empty and a fixed phrase is shown instead.
        for (const auto& name : remotes) joined += (joined.empty() ? "" : ", ") + name;
        connected_->setValue(remotes.empty() ? std::string(Copy::noRemote) : joined);
    }
    lastButton_->set_visible(on && access && !remotes.empty() && !siri.lastButton.get().empty());
    lastButton_->setValue(siri.lastButton.get());
    // The missing access offers the set-up; access on offers its removal.
    accessRow_->set_visible(on && (!access || removeAccess_));
    const bool waiting = siri.waiting.get();
    accessButton_.set_visible(!access);
    accessButton_.set_label(waiting ? Copy::waiting : Copy::setUpRemote);
    // While a request is waiting the button stays visible but cannot be pressed, so a second
    // request is not sent on top of the first.
    accessButton_.set_sensitive(!waiting);
    accessSpinner_.set_visible(!access && waiting);
    accessSpinner_.set_spinning(!access && waiting);
    if (removeAccess_) removeAccess_->set_visible(access);
    // The desktop's Bluetooth settings, where this desktop has a program for them.
    bluetooth_.set_visible(on && bluetoothSettings_);
}

// The last command is refreshed on each pass; the recent lines are made again only when the list
// differs from the one drawn.
void RemoteSettingsCompact::redrawActivity() {
    RemoteControl& remote = services_.remote;
    const std::string& last = remote.commands().lastCommand();
    lastCommand_->set_visible(!last.empty());
    lastCommand_->setValue(last);
    const auto& recent = remote.activity().recent.get();
    // The lines can be selected, and making them again each second would drop a selection the user
    // is about to copy.
    if (recentShown_ && *recentShown_ == recent) return;
    recentShown_ = recent;
    removeChildren(recentLines_);
    if (recent.empty()) {
        auto* empty = mutedText(Copy::recentEmpty, context_.appearance);
        empty->set_wrap(true);
        recentLines_.append(*empty);
        return;
    }
    // Walks backwards, so the entry at the end of the list comes out on top: a, b, c is shown as
    // c, b, a.
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
        auto* line = Gtk::make_managed<Gtk::Label>(*it);
        line->set_xalign(0);
        line->set_selectable(true);
        line->set_wrap(true);
        // Breaks inside a word where it must, so a long unbroken entry does not widen the pane.
        line->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        line->add_css_class("monospace");
        line->add_css_class("caption");
        recentLines_.append(*line);
    }
}

// The fields and their labels are filled even when the guard is off; they are then greyed but
// still show the stored levels. This has to run inside redraw, whose syncing_ keeps set_value from
// writing the levels back.
void RemoteSettingsCompact::redrawBattery() {
    const int warn = level(ChannelKeysSettings::batteryWarnAt);
    const int floor = level(ChannelKeysSettings::batterySleepAt);
    warnSpin_.set_value(warn);
    floorSpin_.set_value(floor);
    warnLabel_.set_text(Copy::warnLabel(warn));
    floorLabel_.set_text(Copy::floorLabel(floor));
    const bool on = ChannelKeysSettings::batteryGuard.read(context_.preferences);
    warnSpin_.set_sensitive(on);
    floorSpin_.set_sensitive(on);
}

void RemoteSettingsCompact::redrawBigScreen() {
    // Three states: no answer yet, on and off. Until an answer has come the button reads as for
    // off, and the next line but one keeps it from being pressed.
    clamshellState_.set_text(!clamshellOn_ ? Copy::checking : (*clamshellOn_ ? Copy::on : Copy::off));
    clamshellButton_.set_label(clamshellOn_.value_or(false) ? Copy::manage : Copy::setUp);
    clamshellButton_.set_sensitive(clamshellOn_.has_value());

    // As with the phones, the rows are left alone while the list is unchanged, so the ticks do not
    // replace their buttons.
    if (savedShown_ != savedTVs_) {
    savedShown_ = savedTVs_;
    removeChildren(savedRows_);
    for (const auto& saved : savedTVs_) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        box->append(*mutedText(Copy::saved, context_.appearance));
        auto* forget = Gtk::make_managed<Gtk::Button>(Copy::forget);
        // The key is copied because the handler replaces savedTVs_, the very list that saved
        // refers into.
        forget->signal_clicked().connect([this, key = saved.key] {
            services_.television.forget(key);
            // The list is read again at once, but the rows still show the old one until the posted
            // redraw finds the two different.
            savedTVs_ = services_.television.savedTelevisions();
            // The rows are made again on the next turn, after this button's click.
            MainQueue::post([this, alive = std::weak_ptr(alive_)] {
                if (alive.lock()) redraw();
            });
        });
        box->append(*forget);
        savedRows_.append(*Gtk::make_managed<SettingsControlRow>(saved.name, *box));
    }
    }
    // An empty list leaves no rows, and an empty box left visible could still take up spacing in
    // the section.
    savedRows_.set_visible(!savedTVs_.empty());
    // Shown from one declined screen on; after "ask again" the count is 0 and the row with its
    // button goes.
    declinedRow_->set_visible(declinedScreens_ >= 1);
    declinedLabel_.set_text(Copy::declined(declinedScreens_));
}

}  // namespace orlen
