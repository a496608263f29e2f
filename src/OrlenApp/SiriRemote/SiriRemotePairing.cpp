/*
 * Takes one attempt at a time through a chain of stages, either binding an Apple TV remote to this
 * computer or giving it back to the Apple TV. Stage changes go through setStage, which also stops
 * Bluetooth discovery and a pending release when the stage they belong to ends. Three things move
 * an attempt on: the person's actions (from the phone through remote), the router's outputs
 * arriving in routed, and a one-second tick that polls for access, for the remote's arrival and
 * for a Connect button to press. The op names the attempt, so a phone holding an older one is
 * refused. Late asynchronous answers are checked against the stage serial or the op before they
 * may change anything.
 */
#include "OrlenApp/SiriRemote/SiriRemotePairing.hpp"

#include <cmath>
#include <vector>

#include "ChannelKeys/SiriRemotePairingPolicy.hpp"
#include "Core/Overloaded.hpp"
#include "Core/Uuid.hpp"

namespace orlen {

namespace {

const char* yesNo(bool b) { return b ? "true" : "false"; }

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// Outside ids are shown by their first eight characters only.
std::string head(const std::string& s) { return s.substr(0, 8); }

// Must match the phrase in BluetoothPaneSight::words letter for letter: sightingWords searches for
// it and, when it isn't found, leaves the sentence unchanged.
const std::string connectingNow = "Orlen is connecting it.";
const std::string connectingSoon = "Orlen is about to connect it.";

}  // namespace

// Registers as the input's watcher, which throws std::logic_error while another watches, so two
// pairings can't live on one input. The body reads deps_, since the parameter has been moved from.
SiriRemotePairing::SiriRemotePairing(Dependencies deps) : deps_(std::move(deps)) { deps_.input.watch(*this); }

SiriRemotePairing::~SiriRemotePairing() {
    // Comes first so that no router output or listener stop reaches an object that is being torn
    // down.
    deps_.input.unwatch(*this);
    *alive_ = false;
    // Timers and Bluetooth callbacks hold weak pointers to this flag. Dropping the owning
    // reference makes their expired() check true, and they return before touching a member.
    alive_.reset();
    if (discovering_) deps_.bluetooth.stopDiscovery();
}

void SiriRemotePairing::log(const std::string& line) const {
    if (deps_.log) deps_.log(line);
}

// Makes the id of an attempt that came without one. An injected freshOp wins over the random UUID,
// which lets a caller make the ids predictable.
std::string SiriRemotePairing::fresh() const {
    if (deps_.freshOp) return deps_.freshOp();
    return Uuid::random().text();
}

bool SiriRemotePairing::granted() const { return deps_.access->granted(); }

// ---- what the surfaces read ---------------------------------------------------

std::string SiriRemotePairing::stageName(const Stage& stage) {
    // Indexed by the variant's position, so the order here must equal the order of the
    // alternatives in Stage. The phone receives these strings as the stage, so renaming one
    // changes what it reads.
    static const char* const names[] = {"holdButtons",      "tryIt",          "confirmed",      "notMoving",
                                        "ambiguous",        "arrivalTimedOut", "idle",           "waitingForAccess",
                                        "pressToConfirm",   "confirmTimedOut", "returning",      "returnConfirmed"};
    // Catches an added or removed stage but not two swapped ones: those still compile and would
    // report each other's names.
    static_assert(std::size(names) == std::variant_size_v<Stage>);
    return names[stage.index()];
}

std::string SiriRemotePairing::stageName() const { return stageName(stage.get()); }

// A connectable row is first only remembered, and Connect is pressed on a later look. Until that
// press the sentence says Orlen is about to connect, not that it is connecting.
std::string SiriRemotePairing::sightingWords() const {
    std::string words = BluetoothPaneSight::words(sighting.get());
    if (std::holds_alternative<BluetoothPaneSight::Connectable>(sighting.get()) && !pressedConnect_)
        if (auto at = words.find(connectingNow); at != std::string::npos)
            words.replace(at, connectingNow.size(), connectingSoon);
    return words;
}

// The visitor has no catch-all, so a new stage without its own sentence fails to compile. Idle
// gives none, which leaves the surfaces with nothing to show.
std::optional<std::string> SiriRemotePairing::instruction() const {
    return std::visit(
        Overloaded{
            [](const Idle&) -> std::optional<std::string> { return std::nullopt; },
            [](const WaitingForAccess&) -> std::optional<std::string> {
                return "On the computer, allow Orlen Player to read the Apple TV remote. Orlen continues on its own "
                       "the moment it can.";
            },
            [this](const HoldButtons&) -> std::optional<std::string> {
                // The middle of this text follows the latest sighting, so it can change from tick
                // to tick while the stage stays the same.
                return "Unplug any Apple TV nearby. Hold Back and Volume Up (+) on the remote for 5 seconds. " +
                       sightingWords() + " " + BluetoothPaneSight::nextStep(sighting.get());
            },
            [](const PressToConfirm&) -> std::optional<std::string> {
                return "Press the center of the remote's clickpad once so Orlen knows which remote is yours.";
            },
            [](const TryIt& s) -> std::optional<std::string> {
                // The same stage has two texts: first it asks for a press, and once routed has
                // recorded one it asks whether the TV moved.
                if (s.received) return "Did Orlen's selection move on the TV?";
                return "Paired. Press down on the clickpad and watch the TV.";
            },
            [](const Confirmed& s) -> std::optional<std::string> {
                std::string text = "Your " + s.name + " drives Orlen on this computer.";
                if (!s.durable) text += " This computer can't tell two remotes of this model apart.";
                return text;
            },
            [](const NotMoving& s) -> std::optional<std::string> {
                if (s.received)
                    return "Orlen received the press, but nothing moved on the TV. Open Orlen's Home or a channel on "
                           "the TV, then try again.";
                return "Orlen received nothing from the remote. Quit and reopen Orlen on the computer, then pair again.";
            },
            [](const Ambiguous& s) -> std::optional<std::string> {
                return std::to_string(s.count) +
                       " remotes answered at once, so Orlen chose none. Try again with only your remote nearby.";
            },
            [](const ArrivalTimedOut& s) -> std::optional<std::string> {
                // Uses the words stored at the timeout rather than the current sighting, so the
                // explanation stays as it was when the wait ended.
                return s.lastSeen + " Charge the remote, unplug any Apple TV nearby, and try again.";
            },
            [](const ConfirmTimedOut&) -> std::optional<std::string> {
                return "The remote connected, but no center press came within a minute. Try again and press the "
                       "middle of the clickpad.";
            },
            [](const Returning&) -> std::optional<std::string> {
                return "Plug in the Apple TV, hold the remote about 3 inches from it, and hold Back and Volume Up for "
                       "5 seconds. If the TV asks, set the remote on top. Then tap The Apple TV responds.";
            },
            [](const ReturnConfirmed&) -> std::optional<std::string> {
                return "Done. Orlen ignores the remote until you pair it with this computer again.";
            },
        },
        stage.get());
}

// Builds the phone's whole view afresh from the current state. Fields that belong to one stage,
// such as received and rung, are left unset in the others.
ControlSiriRemoteState SiriRemotePairing::wire() const {
    ControlSiriRemoteState s;
    s.stage = stageName();
    s.instruction = instruction();
    if (auto* t = std::get_if<TryIt>(&stage.get())) s.received = t->received;
    if (auto* n = std::get_if<NotMoving>(&stage.get())) s.received = n->received;
    // Tells the phone whether Orlen can press Connect itself or the person has to do it, which
    // matters just while the remote is awaited.
    if (std::holds_alternative<HoldButtons>(stage.get()))
        s.rung = deps_.bluetooth.canDrive() ? "clickConnect" : "guided";
    s.error = staleError.get();
    s.op = op.get();
    s.connected = deps_.input.boundRemoteName();
    return s;
}

// ---- stage changes -------------------------------------------------------------

void SiriRemotePairing::setStage(Stage next) {
    // Both flags are read before the set, because afterwards the old stage is gone and its cleanup
    // could no longer be chosen.
    const bool wasHolding = std::holds_alternative<HoldButtons>(stage.get());
    const bool wasReturning = std::holds_alternative<Returning>(stage.get());
    // Counts each call, even one that enters the same kind of stage again. A Connect press started
    // under serial 7 that answers under serial 8 is thereby known to be late.
    ++stageSerial_;
    stage.set(std::move(next));
    // Going from one hold to another keeps discovery running. The flag is cleared before the stop
    // so that a start still in progress sees it and stops the adapter when it completes.
    if (wasHolding && !std::holds_alternative<HoldButtons>(stage.get()) && discovering_) {
        discovering_ = false;
        deps_.bluetooth.stopDiscovery();
    }
    // Applies while the release is still waiting out its delay. Once it has begun, the timer is
    // empty and the release callback itself checks whether its give-back is still live.
    if (wasReturning && !std::holds_alternative<Returning>(stage.get()) && releaseTimer_.active()) {
        // The person left the give-back before the release began: the remote
        // is not forgotten behind their back.
        releaseTimer_.cancel();
        releaseNote = std::nullopt;
        log("siri remote return: the release did not start, the give-back ended first");
    }
}

// Does nothing unless a give-back holds the remote, so another mode isn't disturbed. The flag is
// cleared before desiredMode is asked, so the mode is chosen from the new state.
void SiriRemotePairing::endGiveBackHold() {
    if (!deps_.input.returning.get()) return;
    deps_.input.setReturning(false);
    deps_.input.setMode(deps_.input.desiredMode());
}

// ---- the phone ------------------------------------------------------------------

std::string SiriRemotePairing::remote(const std::string& action, const std::string& phoneOp) {
    // Runs a phone's request and answers with a short result. Pair and giveBack may bring a new op
    // and start an attempt; the other actions must carry the live op.
    const Stage& now = stage.get();
    if (action == "pair") {
        const bool pairing = std::holds_alternative<HoldButtons>(now) || std::holds_alternative<TryIt>(now) ||
                             std::holds_alternative<WaitingForAccess>(now) ||
                             std::holds_alternative<PressToConfirm>(now);
        // A repeated request with the same op changes nothing while that pairing runs. After a
        // timeout or another result, the same op starts over, because the stage is no longer one
        // of these four.
        if (pairing && op.get() == phoneOp) return "already pairing";
        beginPair(phoneOp);
        return "pairing started";
    }
    if (action == "giveBack") {
        if (std::holds_alternative<Returning>(now) && op.get() == phoneOp) return "already giving back";
        beginReturn(phoneOp);
        return "give-back started";
    }
    // Having no attempt at all counts as stale too. With op A live, a cancel carrying B leaves A's
    // stage untouched, sets the error the phone reads and is refused.
    if (!op.get() || *op.get() != phoneOp) {
        staleError = std::string(staleText);
        log("siri remote pairing: refused a stale " + action + " (op " + head(phoneOp) + ", live " +
            (op.get() ? head(*op.get()) : std::string("none")) + ")");
        return "refused: stale attempt";
    }
    // A matching op proves the phone has caught up, so an earlier refusal is no longer shown.
    staleError = std::nullopt;
    if (action == "cancel") cancel();
    else if (action == "confirmMoved") confirmMoved();
    else if (action == "notMoving") reportNotMoving();
    else if (action == "appleTVResponds") confirmReturn();
    else return "refused: unknown action";
    // Says the action was handed on, not that the stage changed: confirmMoved, for one, returns
    // without effect until a press has been received.
    return "did " + action;
}

// ---- pairing ----------------------------------------------------------------------

void SiriRemotePairing::beginPair(std::optional<std::string> givenOp) {
    // A pairing ends any give-back's hold, or the remote it binds would be ignored.
    endGiveBackHold();
    op = givenOp ? *givenOp : fresh();
    staleError = std::nullopt;
    SiriRemoteInput& input = deps_.input;
    // Remembered before the switch goes on, because the access branch below makes its own request
    // just when the listener was enabled already.
    const bool wasEnabled = input.enabled.get();
    if (!wasEnabled) input.setEnabled(true);
    input.access.set(granted());
    // Without access the attempt parks here. The tick rechecks each second and calls beginPair
    // again with the same op, so the phone's id stays valid across the wait.
    if (!input.access.get()) {
        setStage(WaitingForAccess{});
        if (wasEnabled && !input.waiting.get()) input.requestAccess();
        log("siri remote pairing: waiting for access to the remote");
        startTimer();
        return;
    }
    input.start();
    // A listener that failed to open can't see a remote, so the attempt ends here instead of
    // running into the arrival limit.
    if (input.openError.get()) {
        setStage(Idle{});
        stopTimer();
        return;
    }
    // A remote that is attached already needs no Bluetooth step, so the attempt goes straight to
    // the confirming press.
    if (!input.remotes->empty()) {
        stopTimer();
        promptForPress();
        return;
    }
    // The stored instant is what the tick measures the arrival limit and the snapshot delay from.
    setStage(HoldButtons{now()});
    // Forgets what the previous attempt saw. An old snapshot or pending row could make this
    // attempt misjudge which row is new, or press after a single look.
    paneSnapshot_.reset();
    pendingTarget_.reset();
    pressedConnect_ = false;
    lastPaneNote_.clear();
    sighting = BluetoothPaneSight::PaneUnreadable{};
    if (deps_.bluetooth.canDrive()) {
        // Set before the call because the callback reads it: a callback arriving after the hold
        // ended finds it false and stops discovery again.
        discovering_ = true;
        std::weak_ptr<bool> alive = alive_;
        deps_.bluetooth.startDiscovery([this, alive](std::optional<std::string> error) {
            if (alive.expired()) return;
            if (error) {
                log("siri remote pairing: Bluetooth discovery did not start (" + *error + ")");
                return;
            }
            // The wizard left the wait before the adapter started looking.
            if (!discovering_) deps_.bluetooth.stopDiscovery();
        });
        // Logged once the start has been asked for; a failure arrives in the callback above and is
        // logged there, while the wait for the remote goes on.
        log("siri remote pairing: started Bluetooth discovery, waiting for the remote");
    } else if (deps_.bluetooth.openSettings()) {
        log("siri remote pairing: opened Bluetooth Settings, waiting for the remote");
    } else {
        log("siri remote pairing: Bluetooth is off and no Bluetooth Settings could be opened, waiting for the remote");
    }
    startTimer();
}

// Starts at the confirming press for a remote that is already connected, and does nothing when
// there is none. A live op is kept, so a phone following the attempt isn't cut off.
void SiriRemotePairing::useConnectedRemote() {
    if (deps_.input.remotes->empty()) return;
    endGiveBackHold();
    if (!op.get()) op = fresh();
    promptForPress();
    startTimer();
}

void SiriRemotePairing::promptForPress() {
    // The stage comes before the mode because routed ignores enrollment outputs in any stage but
    // this one and TryIt's own branch.
    setStage(PressToConfirm{});
    // The router counts in whole microseconds while now() gives seconds: 12.5 becomes 12500000.
    // Rounding avoids losing a microsecond to a fraction just below the whole number.
    deps_.input.setMode(SiriRemoteRouter::Enrolling{SiriRemoteRouter::Instant(std::llround(now() * 1e6))});
    log("siri remote pairing: asking for a center press");
}

// Receives each router output but acts in two stages only: PressToConfirm waits for the
// enrollment's outcome, and TryIt waits for a navigation press that proves the remote works.
void SiriRemotePairing::routed(const SiriRemoteRouter::Output& output) {
    if (auto* t = std::get_if<TryIt>(&stage.get())) {
        const auto* nav = std::get_if<SiriRemoteRouter::Nav>(&output);
        const auto& enrolled = deps_.input.router().enrolled();
        // Held-button repeats and presses from other remotes prove nothing about the one just
        // enrolled, so they are skipped.
        if (!nav || nav->repeated || !enrolled || nav->device != enrolled->key) return;
        // Keeps a press from before the trial from counting as the trial. With the trial begun at
        // 40.0, a press received at 39.9 is ignored and one at 40.0 counts.
        if (deps_.input.lastPressReceivedAt() < tryItSince_) return;
        // Works on a copy, since t points into the stage that setStage is about to replace. Each
        // later press lands here as well and updates the button shown.
        TryIt next = *t;
        next.received = std::string(SiriRemoteMap::rawValue(nav->button));
        setStage(std::move(next));
        return;
    }
    if (!std::holds_alternative<PressToConfirm>(stage.get())) return;
    if (auto* e = std::get_if<SiriRemoteRouter::Enrolled>(&output)) {
        tryItSince_ = now();
        const auto& remotes = deps_.input.remotes.get();
        const auto it = remotes.find(e->device.key);
        // The remote may have no entry in the map by now, so a general name stands in for the
        // missing one.
        setStage(TryIt{it != remotes.end() ? it->second.name : "Siri Remote", e->device.durable, std::nullopt});
    } else if (auto* a = std::get_if<SiriRemoteRouter::Ambiguous>(&output)) {
        setStage(Ambiguous{a->count});
        // Enrolling has ended without a choice, so the router goes back to the mode the settings
        // call for. The expired case below does the same.
        deps_.input.setMode(deps_.input.desiredMode());
    } else if (std::holds_alternative<SiriRemoteRouter::Expired>(output)) {
        setStage(ConfirmTimedOut{});
        deps_.input.setMode(deps_.input.desiredMode());
    }
}

void SiriRemotePairing::confirmMoved() {
    auto* t = std::get_if<TryIt>(&stage.get());
    // The question about movement is asked only after a press arrived, so a confirmation without
    // one is ignored.
    if (!t || !t->received) return;
    // Copied out because setStage destroys the TryIt that t points to, and the log line still
    // needs the value.
    const std::string received = *t->received;
    setStage(Confirmed{t->name, t->durable});
    // Undoes the mark confirmReturn leaves, as this remote now drives Orlen again.
    deps_.input.markReturned(false);
    log("siri remote pairing: the person confirmed Orlen moved (received " + received + ")");
}

// Unlike confirmMoved, this accepts a trial with no press received. Whether one was received
// decides which advice NotMoving gives: open a screen on the TV, or reopen Orlen.
void SiriRemotePairing::reportNotMoving() {
    auto* t = std::get_if<TryIt>(&stage.get());
    if (!t) return;
    const std::optional<std::string> received = t->received;
    setStage(NotMoving{received});
    deps_.input.setMode(deps_.input.desiredMode());
    log("siri remote pairing: the person saw no movement (received " + received.value_or("nothing") + ")");
}

// Undoes what the current stage set up in the input: the router mode, the access wait or the
// give-back hold. Finished stages have nothing to undo and just return to Idle.
void SiriRemotePairing::cancel() {
    SiriRemoteInput& input = deps_.input;
    const Stage& now = stage.get();
    if (std::holds_alternative<HoldButtons>(now) || std::holds_alternative<TryIt>(now) ||
        std::holds_alternative<PressToConfirm>(now)) {
        input.setMode(input.desiredMode());
    } else if (std::holds_alternative<WaitingForAccess>(now)) {
        input.cancelAccessWait();
    } else if (std::holds_alternative<Returning>(now)) {
        input.setReturning(false);
        input.setMode(input.desiredMode());
    }
    // Comes after the checks above because now refers to the live stage; setStage then also ends
    // discovery or a release that hasn't begun.
    setStage(Idle{});
    stopTimer();
    log("siri remote pairing: cancelled");
}

void SiriRemotePairing::listenerStopped() {
    const Stage& now = stage.get();
    // The four stages that need a running listener end with it. Results already shown and a
    // give-back stay as they are.
    if (!std::holds_alternative<HoldButtons>(now) && !std::holds_alternative<TryIt>(now) &&
        !std::holds_alternative<WaitingForAccess>(now) && !std::holds_alternative<PressToConfirm>(now))
        return;
    setStage(Idle{});
    stopTimer();
    log("siri remote pairing: cancelled because the remote listener stopped");
}

// ---- the tick ----------------------------------------------------------------------

void SiriRemotePairing::startTimer() {
    // Starting again cancels the pending firing, so the next tick comes a full second from now and
    // two chains of ticks can't run side by side.
    timerOn_ = true;
    timer_.cancel();
    scheduleTick();
}

void SiriRemotePairing::stopTimer() {
    timerOn_ = false;
    timer_.cancel();
}

// Schedules a single firing and renews it after the tick, which lets the tick itself stop the
// timer or replace it.
void SiriRemotePairing::scheduleTick() {
    std::weak_ptr<bool> alive = alive_;
    timer_ = deps_.timeline->after(1.0, [this, alive] {
        if (alive.expired()) return;
        // This firing is spent; the next is scheduled unless the tick stopped
        // the timer or started a fresh one.
        timer_ = MainQueue::Timer();
        tick();
        if (timerOn_ && !timer_.active()) scheduleTick();
    });
}

void SiriRemotePairing::tick() {
    if (std::holds_alternative<WaitingForAccess>(stage.get())) {
        deps_.input.access.set(granted());
        // Passes the live op on; without it beginPair would make a new one and the phone's next
        // action would be refused as stale.
        if (deps_.input.access.get()) beginPair(op.get());
        return;
    }
    const auto* hold = std::get_if<HoldButtons>(&stage.get());
    // Other stages wait for a press or a person, not for the clock, so the timer ends itself here.
    if (!hold) {
        stopTimer();
        return;
    }
    // Checked before the time limit, so a remote that arrives on the last tick is still used.
    if (!deps_.input.remotes->empty()) {
        stopTimer();
        promptForPress();
        return;
    }
    const double elapsed = now() - hold->since;
    if (elapsed <= arrivalLimitSeconds) {
        lookAtThePane(elapsed);
        return;
    }
    // Taken now, while the last sighting still describes this wait; ArrivalTimedOut shows it for
    // as long as the stage lasts.
    const std::string lastSeen = sightingWords() + " " + BluetoothPaneSight::nextStep(sighting.get());
    setStage(ArrivalTimedOut{lastSeen});
    stopTimer();
    log("siri remote pairing: no remote arrived within " + std::to_string(int(arrivalLimitSeconds)) +
        " s; last seen: " + sightingWords());
}

// The tick would repeat an unchanged finding each second, so a text equal to the last one is
// dropped. A, A, B, A is logged as A, B, A.
void SiriRemotePairing::note(const std::string& text) {
    if (text == lastPaneNote_) return;
    lastPaneNote_ = text;
    log("siri remote pairing: " + text);
}

void SiriRemotePairing::updateSighting(const BluetoothPaneSight::Sighting& next) {
    if (next == sighting.get()) return;
    sighting = next;
    log("siri remote pairing: sees " + BluetoothPaneSight::words(next));
}

// Combines the connected remotes, the pane's device rows and the snapshot into one sighting.
// Before the snapshot exists the list of starting texts is empty.
void SiriRemotePairing::readSighting() {
    std::vector<std::string> atStart;
    if (paneSnapshot_) atStart.assign(paneSnapshot_->begin(), paneSnapshot_->end());
    updateSighting(BluetoothPaneSight::read(deps_.input.connected(), deps_.bluetooth.deviceRows(), atStart,
                                            BluetoothPaneAutomation::kConnectLabel,
                                            BluetoothPaneAutomation::kNotConnectedStatus));
}

// One look at the Bluetooth pane, once a second while the remote is awaited. It first records what
// the pane held at the start, then looks for a new remote row and presses its Connect on the
// second look that agrees.
void SiriRemotePairing::lookAtThePane(double elapsed) {
    BluetoothPaneAutomation& bt = deps_.bluetooth;
    const std::string label = BluetoothPaneAutomation::kConnectLabel;
    if (!bt.canDrive()) {
        updateSighting(BluetoothPaneSight::PaneUnreadable{});
        return;
    }
    // Connect is pressed at most once per attempt.
    if (pressedConnect_) return readSighting();
    if (!paneSnapshot_) {
        // Waits for the delay before taking the snapshot. A snapshot that can't be read leaves the
        // field empty, so the next look tries again.
        if (elapsed >= snapshotAfterSeconds) {
            if (auto texts = bt.snapshotTexts()) {
                paneSnapshot_ = std::move(texts);
                log("siri remote pairing: Bluetooth pane snapshot, " + std::to_string(paneSnapshot_->size()) +
                    " texts");
            }
        }
        return readSighting();
    }
    const auto rows = bt.rows(label);
    // No value means the pane couldn't be read, which differs from a readable pane with no Connect
    // buttons. A pending row is kept across such a look.
    if (!rows) {
        note("Bluetooth pane not readable");
        return readSighting();
    }
    std::vector<BluetoothPaneTarget::Row> plain;
    std::string titles;
    for (const auto& r : *rows) {
        plain.push_back(r.row);
        titles += (titles.empty() ? "" : ", ") + r.row.title;
    }
    const std::vector<std::string> atStart(paneSnapshot_->begin(), paneSnapshot_->end());
    BluetoothPaneTarget::Decision decision = BluetoothPaneTarget::connect(plain, atStart, label);
    if (const auto* p = std::get_if<BluetoothPaneTarget::Press>(&decision))
        if (!bt.saysAppleRemote((*rows)[std::size_t(p->row)].handle))
            decision = BluetoothPaneTarget::Guided{BluetoothPaneTarget::notAppleReason};
    const std::string count = std::to_string(rows->size()) + " " + label;
    if (const auto* g = std::get_if<BluetoothPaneTarget::Guided>(&decision)) {
        // A look that finds no clear row breaks the agreement, so a row seen earlier has to be
        // seen twice again.
        pendingTarget_.reset();
        note(g->reason + " (" + count + " buttons: " + titles + ")");
    } else {
        const auto& row = (*rows)[std::size_t(std::get<BluetoothPaneTarget::Press>(decision).row)];
        const std::string& title = row.row.title;
        // An empty pending target differs from any title, so the first look just remembers the
        // row. The same title on the next look leads to the press, while a different title starts
        // the count again.
        if (pendingTarget_ != title) {
            pendingTarget_ = title;
            note("new remote row " + inQuotes(title) + " (" + count + " buttons); pressing on the next agreeing look");
        } else {
            press(title, row.handle);
        }
    }
    readSighting();
}

void SiriRemotePairing::press(const std::string& title, const std::string& handle) {
    // Set before the answer arrives, so ticks in the meantime don't press again. A reported
    // failure clears it, and a later look may then try once more.
    pressedConnect_ = true;
    // The instruction's wording depends on this flag, so followers are told each time it changes.
    noteChange();
    const std::uint64_t serial = stageSerial_;
    std::weak_ptr<bool> alive = alive_;
    const std::string label = BluetoothPaneAutomation::kConnectLabel;
    deps_.bluetooth.pressConnect(handle, [this, alive, serial, title, label](std::optional<std::string> failure) {
        if (alive.expired()) return;
        const std::string outcome = failure ? "could not press " + label + " for " + inQuotes(title) + " (" + *failure + ")"
                                            : "pressed " + label + " for " + inQuotes(title);
        // The stage has changed since the press, perhaps to a new attempt. The outcome is logged
        // but must not overwrite that attempt's flag.
        if (serial != stageSerial_) {
            log("siri remote pairing: the wizard had moved on when this ended: " + outcome);
            return;
        }
        pressedConnect_ = !failure;
        noteChange();
        log("siri remote pairing: " + outcome);
    });
}

// ---- give-back ------------------------------------------------------------------------

void SiriRemotePairing::beginReturn(std::optional<std::string> givenOp) {
    op = givenOp ? *givenOp : fresh();
    staleError = std::nullopt;
    SiriRemoteInput& input = deps_.input;
    // The hold is in place before the stage changes and before any release starts, so the router's
    // mode already reflects the give-back.
    input.setReturning(true);
    input.setMode(input.desiredMode());
    setStage(Returning{});
    log("siri remote return: started; Orlen ignores the remote until confirmed or cancelled");
    releaseTried_ = false;
    releaseNote = std::nullopt;
    // An unknown presence counts as not present.
    const bool present = input.enrolledPresence() == SiriRemoteInput::Presence::present;
    const bool drivable = deps_.bluetooth.canDrive();
    if (SiriRemotePairingPolicy::shouldAutoRelease(present, drivable, releaseTried_)) {
        releaseTried_ = true;
        log("siri remote return: releasing the remote from this computer automatically");
        releaseFromThisMac();
        return;
    }
    log(std::string("siri remote return: no automatic release (remote on this computer ") + yesNo(present) +
        ", pane pressable " + yesNo(drivable) + ")");
}

// Releases in two steps: a delay the person can still cancel by leaving the give-back, then the
// Bluetooth call, whose result becomes the release note.
void SiriRemotePairing::releaseFromThisMac() {
    releaseNote = std::string(releasingText);
    // Names, key and op are captured now, because the remote may have detached or a new attempt
    // may have begun when the delay ends.
    const std::vector<std::string> names = deps_.input.connected();
    const auto& enrolled = deps_.input.router().enrolled();
    const std::string key = enrolled ? enrolled->key : std::string();
    const std::optional<std::string> attempt = op.get();
    std::weak_ptr<bool> alive = alive_;
    releaseTimer_ = deps_.timeline->after(releaseDelaySeconds, [this, alive, names, key, attempt] {
        if (alive.expired()) return;
        // Marks the timer as spent, so leaving the give-back from here on doesn't log that the
        // release never started.
        releaseTimer_ = MainQueue::Timer();
        deps_.bluetooth.releaseRemote(key, names, [this, alive, attempt](std::string result) {
            if (alive.expired()) return;
            // A result belongs to the give-back that asked for it.
            if (op.get() != attempt || !std::holds_alternative<Returning>(stage.get())) {
                log("siri remote return: release attempt of an ended give-back, not shown: " + result);
                return;
            }
            releaseNote = result;
            log("siri remote return: release attempt: " + result);
        });
    });
}

// Lifts the hold but records the remote as returned. A later confirmed pairing clears that record
// in confirmMoved.
void SiriRemotePairing::confirmReturn() {
    SiriRemoteInput& input = deps_.input;
    input.setReturning(false);
    input.markReturned(true);
    setStage(ReturnConfirmed{});
    // Indexed by the enum's value, so the order must stay that of SiriRemoteInput::Presence:
    // present, absent, unknown.
    static const char* const presence[] = {"present", "absent", "unknown"};
    log(std::string("siri remote return: the person confirmed the Apple TV responds (on this computer: ") +
        presence[int(input.enrolledPresence())] + ")");
}

}  // namespace orlen
