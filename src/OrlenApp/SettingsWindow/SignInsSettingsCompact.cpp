/*
 * Builds the Sign-ins pane and keeps its rows in step with the account, two stored records, three
 * preference keys and the keyring. Buttons run a flow and then read the state again, while
 * preference observers bring in changes made elsewhere, moved to the main thread first. The
 * keyring is asked on a worker, and its answer returns to the main thread before any widget is
 * touched. `alive_` is the shared sign that the pane still exists: work that was posted tests it
 * before using the pane.
 */
#include "SettingsWindow/SignInsSettingsCompact.hpp"

#include "ChannelSignIns/ChannelCloudSync.hpp"
#include "ChannelSignIns/ChannelSignInsSettings.hpp"
#include "ChannelSignIns/SignInSyncFlows.hpp"
#include "MenuKit/AccountMenu.hpp"
#include "MenuKit/AccountServices.hpp"
#include "Platform/KeychainItems.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/SerialQueue.hpp"
#include "Settings/DSection.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/HowLink.hpp"
#include "Settings/RenderSample.hpp"
#include "Settings/SettingsValue.hpp"
#include "SettingsWindow/SettingsControlRow.hpp"
#include "SettingsWindow/SettingsDates.hpp"
#include "SignInData/SignInCodeStore.hpp"

namespace orlen {

namespace {

// The box is managed by its parent, but the buttons are the caller's own members and are only
// placed in it.
Gtk::Box* pair(Gtk::Button& first, Gtk::Button& second) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    box->append(first);
    box->append(second);
    return box;
}

}  // namespace

// Only a count of exactly 1 takes the singular: 1 gives "1 channel", 12 gives "12 channels" and 0
// gives "0 channels".
std::string SignInsSettingsCompact::when(const std::optional<std::pair<double, int>>& event,
                                         const std::string& locale) {
    if (!event) return Copy::never;
    const int count = event->second;
    return SettingsDates::mediumShort(event->first, locale) + " \u00b7 " + std::to_string(count) +
           (count == 1 ? " channel" : " channels");
}

// Sections appear in the order of the `add` calls: account, stream logins, advanced, file. The
// rows must all exist before the first `showLock`, `streamLoginsStored` and `refresh` at the end,
// which use their pointers unchecked.
SignInsSettingsCompact::SignInsSettingsCompact(const SettingsContext& context, Services services)
    : DensityForm(context, {}),
      context_(context),
      services_(std::move(services)),
      worker_(std::make_shared<SerialQueue>("settings-sign-ins")) {
    // Marivone account.
    send_.set_label(Copy::send);
    bring_.set_label(Copy::bring);
    signIn_.set_label(Copy::signIn);
    // The refresh follows as soon as the flow call returns. Anything a flow records later shows at
    // the next refresh, after another button or when the pane is mapped again.
    send_.signal_clicked().connect([this] {
        services_.flows.pushFlow();
        refresh();
    });
    bring_.signal_clicked().connect([this] {
        services_.flows.pullFlow();
        refresh();
    });
    signIn_.signal_clicked().connect([this] {
        services_.account.signIn();
        refresh();
    });
    signedInAs_ = Gtk::make_managed<SettingsValue>(context_, Copy::signedInAs, "");
    signedInAs_->value().set_selectable(true);
    signInsRow_ = Gtk::make_managed<SettingsControlRow>(Copy::signIns, *pair(send_, bring_));
    accountRow_ = Gtk::make_managed<SettingsControlRow>(Copy::accountRow, signIn_);
    lastSent_ = Gtk::make_managed<SettingsValue>(context_, Copy::lastSent, "");
    lastBrought_ = Gtk::make_managed<SettingsValue>(context_, Copy::lastBrought, "");
    how_ = Gtk::make_managed<HowLink>(context_, Copy::how, Copy::howText);
    how_->set_halign(Gtk::Align::START);
    add(*Gtk::make_managed<DSection>(context_, Copy::account,
                                     std::vector<Gtk::Widget*>{signedInAs_, signInsRow_, accountRow_, lastSent_,
                                                               lastBrought_, how_}));

    // Logins for Apple Vision Pro: made the first time the product shows them.
    streamSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    // The empty box goes in now to hold the section's place between the account and Advanced,
    // however late its rows are made.
    add(*streamSlot_);

    // Advanced.
    lock_.set_halign(Gtk::Align::END);
    // Names the switch for screen readers. The -1 ends the property list and must stay last.
    gtk_accessible_update_property(GTK_ACCESSIBLE(lock_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, Copy::lock, -1);
    lock_.property_active().signal_changed().connect([this] {
        // `showLock` also moves this switch; without the test its change would be written back to
        // the key as if the user had made it.
        if (syncingLock_) return;
        // The key alone: the next send reads it.
        ChannelSignInsSettings::lockWithCode.write(context_.preferences, lock_.get_active());
    });
    codeRow_ = Gtk::make_managed<SettingsValue>(context_, Copy::code, "");
    codeRow_->set_tooltip_text(services_.codes.carriesAcrossDevices() ? Copy::codeFollows : Copy::codeAsked);
    // Said whole, in every density: nothing is sent until the user acts.
    refused_.set_text(Copy::codeRefused);
    refused_.set_wrap(true);
    refused_.set_xalign(0);
    refused_.set_halign(Gtk::Align::FILL);
    generate_.set_label(Copy::generate);
    generate_.signal_clicked().connect([this] {
        // The flow may have changed both the refusal mark and the stored code, so the mark is read
        // again at once and the keyring is asked anew.
        services_.flows.generateCode();
        refusalStored();
        lookUpCode();
    });
    generateRow_ = Gtk::make_managed<SettingsControlRow>("", generate_);
    add(*Gtk::make_managed<DSection>(
        context_, Copy::advanced,
        std::vector<Gtk::Widget*>{Gtk::make_managed<SettingsControlRow>(Copy::lock, lock_),
                                  Gtk::make_managed<HelpLine>(context_, Copy::lockHelp), codeRow_, &refused_,
                                  generateRow_}));

    // File.
    save_.set_label(Copy::save);
    load_.set_label(Copy::load);
    save_.signal_clicked().connect([this] {
        services_.flows.exportFlow();
        refresh();
    });
    load_.signal_clicked().connect([this] {
        services_.flows.importFlow();
        refresh();
    });
    add(*Gtk::make_managed<DSection>(
        context_, Copy::file,
        std::vector<Gtk::Widget*>{Gtk::make_managed<SettingsControlRow>(Copy::fileRow, *pair(save_, load_)),
                                  Gtk::make_managed<HelpLine>(context_, Copy::fileHelp)}));

    // The two keys may be written anywhere; their observers run on the writing thread.
    auto onMain = [this](void (SignInsSettingsCompact::*then)()) {
        // The value handed over is ignored, since each handler reads its key afresh. Several
        // posted calls therefore all end on the current value, whatever order the writes came in.
        return [this, then, alive = std::weak_ptr(alive_)](const std::string&, const std::optional<Defaults::Value>&) {
            if (MainQueue::isMainThread()) {
                (this->*then)();
                return;
            }
            // The pane may be gone by the time this runs, so `alive` is tested on the main thread,
            // where the pane is also destroyed; it cannot vanish between the test and the call.
            MainQueue::post([this, then, alive] {
                if (alive.lock()) (this->*then)();
            });
        };
    };
    observed_.push_back(ChannelSignInsSettings::lockWithCode.observe(context_.preferences,
                                                                     onMain(&SignInsSettingsCompact::lockStored)));
    observed_.push_back(ChannelSignInsSettings::streamLoginsVisible.observe(
        context_.preferences, onMain(&SignInsSettingsCompact::streamLoginsStored)));
    observed_.push_back(ChannelSignInsSettings::codeRefused.observe(context_.preferences,
                                                                    onMain(&SignInsSettingsCompact::refusalStored)));

    // Read after the observers are in place, so a write from another thread in between is not
    // missed. The fields are set directly because `lockStored` returns early when nothing changed:
    // with the lock off it would match the initial false and leave the code row showing.
    lockOn_ = ChannelSignInsSettings::lockWithCode.read(context_.preferences);
    codeRefused_ = ChannelSignInsSettings::codeRefused.read(context_.preferences);
    showLock();
    streamLoginsStored();
    refresh();
    signal_map().connect([this] { appeared(); });
}

SignInsSettingsCompact::~SignInsSettingsCompact() {
    // The order matters: observers go first, so they start no new work, then `alive_`, so that
    // waiting questions and posted answers find it expired, and the worker last.
    observed_.clear();
    alive_.reset();
    // A question still with the keyring is waited for: what it reads belongs to
    // the pane's owner, who may let it go right after the pane. It is asked
    // without a prompt, so it ends with the keyring's answer; questions not
    // begun yet are dropped (each looks at `alive` first).
    worker_.reset();
}

// Reads the slot's own visible flag, so it can be true while the pane itself is off screen.
bool SignInsSettingsCompact::showsStreamLogins() const { return streamSlot_->get_visible(); }

// Runs at each mapping, so a code saved or an account changed while the pane was hidden is picked
// up. With the lock off the code row is hidden and the keyring is not asked.
void SignInsSettingsCompact::appeared() {
    refresh();
    if (lockOn_) lookUpCode();
}

void SignInsSettingsCompact::refresh() {
    // Any render takes fixed records, so its picture does not depend on this computer's
    // preferences.
    if (services_.sample.anyRender()) {
        lastPush_ = std::pair{sampleSent, sampleChannels};
        lastPull_ = std::pair{sampleBrought, sampleChannels};
    } else {
        lastPush_ = ChannelCloudSync::lastEvent(context_.preferences, ChannelSignInsSettings::lastPush.key());
        lastPull_ = ChannelCloudSync::lastEvent(context_.preferences, ChannelSignInsSettings::lastPull.key());
    }
    lastSent_->setValue(when(lastPush_, services_.locale));
    lastBrought_->setValue(when(lastPull_, services_.locale));
    showAccount();
}

void SignInsSettingsCompact::showAccount() {
    const AccountReading* account = services_.account.account();
    // The sample's answer wins over the real account when it has one. Otherwise signed in means an
    // account with a token, and a null account counts as signed out.
    if (auto asked = services_.sample.accountSignedIn()) signedIn_ = *asked;
    else signedIn_ = account && account->token().has_value();
    std::string email;
    // The account is tested again because the sample can say signed in while there is no account;
    // the address then stays empty.
    if (services_.sample.on()) email = AccountRowReader::sampleEmail;
    else if (account && signedIn_) email = account->email();
    signedInAs_->setValue(email);
    // The address and the send and bring buttons show when signed in, the sign-in button when not.
    // The two date rows stay in both cases.
    signedInAs_->set_visible(signedIn_);
    signInsRow_->set_visible(signedIn_);
    accountRow_->set_visible(!signedIn_);
}

void SignInsSettingsCompact::showLock() {
    // Set only on a difference. When the user flips the switch it already agrees with the key, and
    // nothing is set a second time.
    if (lock_.get_active() != lockOn_) {
        syncingLock_ = true;
        lock_.set_active(lockOn_);
        syncingLock_ = false;
    }
    codeRow_->set_visible(lockOn_);
    if (services_.sample.anyRender()) codeStored_ = true;
    // Three states: no answer yet leaves the text empty, then true reads "Saved" and false "Not
    // saved yet".
    codeRow_->setValue(codeStored_ ? (*codeStored_ ? Copy::saved : Copy::notSaved) : "");
    // All three must hold: a refusal mark left in the preferences stays unseen while the lock is
    // off, and shows again once it is on.
    const bool refused = lockOn_ && codeRefused_ && !services_.sample.anyRender();
    refused_.set_visible(refused);
    generateRow_->set_visible(refused);
}

void SignInsSettingsCompact::refusalStored() {
    codeRefused_ = ChannelSignInsSettings::codeRefused.read(context_.preferences);
    showLock();
}

void SignInsSettingsCompact::lockStored() {
    const bool on = ChannelSignInsSettings::lockWithCode.read(context_.preferences);
    // A write of the same value stops here, so it costs no redraw and no keyring question.
    if (on == lockOn_) return;
    lockOn_ = on;
    showLock();
    // Off screen the question is left to `appeared`, which asks when the pane is next mapped with
    // the lock on.
    if (lockOn_ && get_mapped()) lookUpCode();
}

void SignInsSettingsCompact::lookUpCode() {
    // The review renders show their sample; the user's keyring stays unasked.
    if (services_.sample.anyRender()) return;
    // Counted when posted, so a question dropped because the pane closed is included.
    ++lookups_;
    // The worker uses only the captured `items` and `alive`; `this` is carried along for the main
    // thread's half and is not touched here.
    worker_->post([this, alive = std::weak_ptr(alive_), &items = services_.codes] {
        if (alive.expired()) return;
        SignInCodeStore store(items);
        const bool found = store.find(false, SignInCodeStore::passphraseAccount).has_value();
        MainQueue::post([this, alive, found] {
            if (!alive.lock()) return;
            codeStored_ = found;
            showLock();
        });
    });
}

void SignInsSettingsCompact::streamLoginsStored() {
    const bool visible = ChannelSignInsSettings::streamLoginsVisible.read(context_.preferences);
    // The section is made at most once: hiding it later keeps the rows, and showing it again
    // reuses them. Without a maker it stays null and the slot stays hidden even when the key is
    // true.
    if (visible && !streamSection_ && services_.streamLogins) {
        Gtk::Widget* rows = services_.streamLogins(context_);
        streamSection_ =
            Gtk::make_managed<DSection>(context_, Copy::streamLogins, std::vector<Gtk::Widget*>{rows});
        streamSlot_->append(*streamSection_);
    }
    streamSlot_->set_visible(visible && streamSection_);
}

}  // namespace orlen
