/*
 * Draws the wizard's current step as GTK widgets and passes button presses on to the pairing
 * engine, the listener or the Bluetooth helper. A change signal from the engine, the listener or
 * the appearance lands in rebuild, which takes a snapshot through current and stops if it equals
 * the last one. Otherwise it finds the kept step with the same form, or has make build it, runs
 * that step's update with the snapshot and then swaps which step is visible. Steps stay as hidden
 * children for reuse until the appearance changes, because their colours are fixed when they are
 * built.
 */
#include "OrlenApp/SiriRemote/SiriRemotePairingCard.hpp"

#include <gdk/gdk.h>

#include <algorithm>

#include "ChannelKeys/RemoteSituation.hpp"
#include "Core/Overloaded.hpp"
#include "OrlenApp/SiriRemote/RemoteLook.hpp"
#include "OrlenApp/SiriRemote/SiriRemoteDiagram.hpp"
#include "Settings/SettingsMuted.hpp"

namespace orlen {

namespace {

using P = SiriRemotePairing;
using F = RemoteLook::Font;

// The Returning step compares the release note with this text exactly: while they are equal, Try
// Again stays hidden. The comparison is on the whole string, so a changed character, even three
// dots for the ellipsis, makes the button appear.
constexpr const char* releaseOpening = "Opening Bluetooth Settings\u2026";

// Whether `widget` sits in a window that is minimised now.
bool inMinimisedWindow(Gtk::Widget& widget) {
    // A widget outside any window has a null root, and the cast then gives null too, so the answer
    // is false and leftScreen treats the card as left.
    auto* root = widget.get_root();
    auto* window = dynamic_cast<Gtk::Window*>(root);
    if (!window) return false;
    auto surface = window->get_surface();
    // The toplevel state can only be asked of a toplevel surface, so a missing surface or another
    // kind counts as not minimised.
    if (!surface || !GDK_IS_TOPLEVEL(surface->gobj())) return false;
    return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface->gobj())) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

// The label of a row made by RemoteLook::symbolLabel.
Gtk::Label& symbolText(Gtk::Box& row) { return *dynamic_cast<Gtk::Label*>(row.get_last_child()); }

}  // namespace

// With showsIdleActions the stages that aren't under way also offer the pair and give-back
// buttons. With cancelsWhenLeft a running flow is cancelled once the card goes off screen.
SiriRemotePairingCard::SiriRemotePairingCard(bool showsIdleActions, SiriRemoteParts parts, bool cancelsWhenLeft)
    : Glib::ObjectBase("OrlenSiriRemotePairingCard"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 8),
      showsIdleActions_(showsIdleActions),
      cancelsWhenLeft_(cancelsWhenLeft),
      parts_(parts) {
    set_halign(Gtk::Align::FILL);
    set_hexpand(true);
    connections_.push_back(parts_.pairing.changed.connect([this] { rebuild(); }));
    connections_.push_back(parts_.input.changed.connect([this] { rebuild(); }));
    // Every kept step is in the old scheme's colours.
    connections_.push_back(parts_.appearance.changed.connect([this] {
        // The order matters: rebuild looks among the kept steps first, so a step still in the list
        // would be shown again in its old colours.
        forgetSteps();
        rebuild();
    }));
    // This signal belongs to the card itself, so its connection isn't kept with those that the
    // destructor has to cut.
    signal_unmap().connect([this] { leftScreen(); });
    // Fills the card at once; without this it would stay empty until the first change signal.
    rebuild();
}

SiriRemotePairingCard::~SiriRemotePairingCard() {
    // The handlers capture this card, and the objects they listen to are not the card's own, so a
    // later change would otherwise call into a destroyed card.
    for (auto& c : connections_) c.disconnect();
}

// True for the stages in which a flow is under way and waits for the person, the remote or access.
// Idle and the outcomes are false, so leaving the screen doesn't cancel a finished result.
bool SiriRemotePairingCard::moving(const SiriRemotePairing::Stage& stage) {
    return std::holds_alternative<P::HoldButtons>(stage) || std::holds_alternative<P::TryIt>(stage) ||
           std::holds_alternative<P::WaitingForAccess>(stage) || std::holds_alternative<P::PressToConfirm>(stage) ||
           std::holds_alternative<P::Returning>(stage);
}

void SiriRemotePairingCard::leftScreen() {
    // A window put away as an icon is still open: its flow goes on.
    if (!cancelsWhenLeft_ || inMinimisedWindow(*this)) return;
    // The card also unmaps when rebuild hides it for having nothing to show. That happens in
    // stages that aren't under way, so this test keeps the card from cancelling anything by hiding
    // itself.
    if (moving(parts_.pairing.stage.get())) parts_.pairing.cancel();
}

// The button is managed, so the row owns it. The returned pointer is for changing its look or
// sensitivity and stays good only as long as the row's widgets do.
Gtk::Button* SiriRemotePairingCard::button(Gtk::Box& row, const std::string& title, std::function<void()> action) {
    auto* b = Gtk::make_managed<Gtk::Button>(title);
    b->signal_clicked().connect(std::move(action));
    row.append(*b);
    return b;
}

// Shown only while a desktop tool shows Bluetooth Settings: without one it would do nothing.
Gtk::Button* SiriRemotePairingCard::bluetoothButton(Gtk::Box& row, const std::string& title) {
    return button(row, title, [this] { parts_.bluetooth.openSettings(); });
}

// Reads just the values the current stage puts on screen and leaves the rest at their defaults. A
// change elsewhere then yields an equal snapshot and rebuild does nothing: a new sighting during
// TryIt, for instance, touches no widget. A step that starts to show another value must have it
// read here, or its update will see the default.
SiriRemotePairingCard::Shown SiriRemotePairingCard::current() const {
    auto& pairing = parts_.pairing;
    Shown shown;
    shown.stage = pairing.stage.get();
    if (std::holds_alternative<P::HoldButtons>(shown.stage)) {
        shown.sighting = pairing.sightingWords();
        shown.nextStep = BluetoothPaneSight::nextStep(pairing.sighting.get());
    }
    const bool returning = std::holds_alternative<P::Returning>(shown.stage);
    if (returning) {
        shown.releaseNote = pairing.releaseNote.get();
        shown.canDrive = parts_.bluetooth.canDrive();
        shown.presence = parts_.input.enrolledPresence();
    }
    shown.returned = parts_.input.returnedToAppleTV.get();
    // Only these steps offer Bluetooth Settings.
    if (returning || std::holds_alternative<P::HoldButtons>(shown.stage) ||
        std::holds_alternative<P::PressToConfirm>(shown.stage))
        shown.settingsTool = parts_.bluetooth.settingsCommand().has_value();
    shown.dark = parts_.appearance.isDark();
    return shown;
}

// Takes the step boxes out of the card and drops the update functions with them, since those hold
// plain pointers to widgets inside the boxes.
void SiriRemotePairingCard::forgetSteps() {
    for (auto& k : steps_) remove(*k.box);
    steps_.clear();
    // The box this pointed to has just been removed, and rebuild would otherwise try to hide it.
    showing_ = nullptr;
    // Without the reset, an appearance change that leaves the snapshot equal would make rebuild
    // return early and the card would stay empty.
    shown_.reset();
}

// The key under which a built step is kept. Usually it is the stage's place in the variant, 0 to
// 11. Returning has a different layout for each presence, so presence joins the key: Returning is
// at place 10, so a presence of value 0 gives 110 and of value 1 gives 210, clear of the plain
// places.
int SiriRemotePairingCard::form(const Shown& shown) {
    const int stage = int(shown.stage.index());
    if (!std::holds_alternative<P::Returning>(shown.stage)) return stage;
    return stage + 100 * (1 + int(shown.presence));
}

// Brings the card in line with the engine and the listener. It may be called at any time and as
// often as wanted, as an unchanged snapshot ends it at once.
void SiriRemotePairingCard::rebuild() {
    const Shown shown = current();
    if (shown_ == shown) return;
    shown_ = shown;
    const int wanted = form(shown);
    auto it = std::find_if(steps_.begin(), steps_.end(), [wanted](const Step& k) { return k.form == wanted; });
    if (it == steps_.end()) {
        steps_.push_back(make(shown));
        // Looked up again after the append, because growing the list can invalidate the earlier
        // iterator.
        it = steps_.end() - 1;
        // Hidden before it joins the card, so it doesn't stand beside the old step while its texts
        // are still blank.
        it->box->set_visible(false);
        append(*it->box);
    }
    // Runs for new and kept steps alike, before the step is shown: a kept one still has the texts
    // from its last use, and a new one may have empty labels that only update fills.
    it->update(shown);
    Gtk::Box* step = it->box;
    if (step != showing_) {
        if (showing_) showing_->set_visible(false);
        step->set_visible(true);
        showing_ = step;
    }
    // When no child of the step is visible, as in Idle without the buttons and without the
    // ignoring notice, the whole card hides so that it takes no space in its parent.
    bool any = false;
    for (auto* c = step->get_first_child(); c && !any; c = c->get_next_sibling()) any = c->get_visible();
    set_visible(any);
}

// Builds the widgets for one form. What can change while the form stays the same belongs in the
// step's update; what depends only on the form or the colours is set once here. The update
// functions outlive this call, so they capture widget pointers by value, whereas the helpers below
// capture by reference and are used only during the call.
SiriRemotePairingCard::Step SiriRemotePairingCard::make(const Shown& shown) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    // The update that does nothing stays in place for layouts without changing parts, such as
    // WaitingForAccess, so rebuild can call it without a check.
    Step made{form(shown), box, [](const Shown&) {}};
    Gtk::Box& step = *box;
    const bool dark = shown.dark;
    auto add = [&step](auto* w) {
        step.append(*w);
        return w;
    };
    auto mutedText = [&](const std::string& words, F font = F::callout) {
        auto* l = RemoteLook::text(words, font);
        RemoteLook::muted(*l, dark);
        return l;
    };
    auto cancelRow = [&](Gtk::Box& row) { button(row, "Cancel", [this] { parts_.pairing.cancel(); }); };
    auto diagram = [&] {
        auto* d = Gtk::make_managed<SiriRemoteDiagram>(SiriRemoteDiagram::Mode::hold, parts_.appearance);
        d->set_margin_top(4);
        d->set_margin_bottom(4);
        add(d);
    };

    std::visit(
        Overloaded{
            [&](const P::HoldButtons&) {
                add(RemoteLook::text("1. Unplug any Apple TV nearby: one in range takes the remote back.\n2. Hold "
                                     "Back and Volume Up (+) on the remote for 5 seconds."));
                diagram();
                auto* status = RemoteLook::column(6);
                auto* line = RemoteLook::row(8);
                line->set_valign(Gtk::Align::START);
                auto* spinner = Gtk::make_managed<Gtk::Spinner>();
                spinner->set_spinning(true);
                spinner->set_valign(Gtk::Align::START);
                line->append(*spinner);
                auto* sighting = RemoteLook::text(shown.sighting);
                line->append(*sighting);
                status->append(*line);
                const auto mutedColor = SettingsMuted::color(dark);
                auto* next = RemoteLook::symbolLabel("arrow.turn.down.right", shown.nextStep, F::callout,
                                                     &mutedColor, 13);
                status->append(*next);
                add(status);
                auto* row = RemoteLook::row();
                auto* settings = bluetoothButton(*row, "Open Bluetooth Settings");
                cancelRow(*row);
                add(row);
                // Changes the texts in place, so the spinner and the buttons live on while
                // sightings come in. The settings button is hidden rather than left out, since the
                // tool may be found or lost while the step is kept.
                made.update = [sighting, next, settings](const Shown& now) {
                    RemoteLook::setText(*sighting, now.sighting);
                    RemoteLook::setText(symbolText(*next), now.nextStep);
                    settings->set_visible(now.settingsTool);
                };
            },
            [&](const P::TryIt&) {
                add(RemoteLook::text(
                    "Paired. Now press down on the clickpad and watch the TV. Did Orlen's selection move?"));
                // Starts empty because rebuild runs update before the step becomes visible.
                auto* received = add(mutedText("", F::body));
                auto* row = RemoteLook::row();
                auto* yes = button(*row, "Yes, it moved", [this] { parts_.pairing.confirmMoved(); });
                button(*row, "No, nothing moved", [this] { parts_.pairing.reportNotMoving(); });
                add(row);
                made.update = [received, yes](const Shown& now) {
                    // The get can't throw: the form includes the stage's place in the variant, so
                    // rebuild runs this update only with a TryIt snapshot.
                    const auto& s = std::get<P::TryIt>(now.stage);
                    RemoteLook::setText(*received, s.received ? "Orlen received: " + *s.received
                                                  : "Orlen hasn't received a press from your remote yet.");
                    // Movement can't be confirmed before a press has arrived, since the selection
                    // may have moved for another reason. The No button stays usable, and NotMoving
                    // then words its advice by whether a press was received.
                    yes->set_sensitive(s.received.has_value());
                };
            },
            [&](const P::WaitingForAccess&) {
                add(RemoteLook::text("Allow Orlen Player to read the Apple TV remote. Orlen continues on its own the "
                                     "moment it can."));
                auto* row = RemoteLook::row();
                button(*row, "Allow Remote Access\u2026", [this] { parts_.input.requestAccess(); });
                cancelRow(*row);
                add(row);
            },
            [&](const P::PressToConfirm&) {
                add(RemoteLook::symbolLabel("hand.tap",
                                            "A remote is here. Press the center of its clickpad once so Orlen knows "
                                            "which remote is yours. Other buttons do nothing until then.",
                                            F::body, nullptr));
                auto* row = RemoteLook::row();
                auto* settings = bluetoothButton(*row, "Not my remote: open Bluetooth Settings");
                cancelRow(*row);
                add(row);
                made.update = [settings](const Shown& now) { settings->set_visible(now.settingsTool); };
            },
            [&](const P::Returning&) {
                Gtk::Button* settings = nullptr;
                // The presence is fixed for this layout because it is part of the form. When the
                // remote leaves the computer the form changes, and rebuild swaps to another layout
                // instead of updating this one.
                switch (shown.presence) {
                    case SiriRemoteInput::Presence::present: {
                        add(RemoteLook::text("First, this computer lets go of the remote.", F::headline));
                        auto* how = add(RemoteLook::text(""));
                        auto* row = RemoteLook::row();
                        auto* again = button(*row, "Try Again", [this] { parts_.pairing.releaseFromThisMac(); });
                        again->add_css_class("suggested-action");
                        settings = bluetoothButton(*row, "Open Bluetooth Settings");
                        add(row);
                        auto* note = add(mutedText(""));
                        auto* later = add(mutedText("Orlen can do this for you once Bluetooth is on."));
                        add(mutedText("This screen moves on by itself the moment the remote leaves this computer."));
                        made.update = [how, again, settings, note, later](const Shown& now) {
                            RemoteLook::setText(*how,
                                    now.canDrive
                                        ? "Orlen is forgetting the remote in Bluetooth Settings for you. It can only "
                                          "talk to one thing at a time, so the Apple TV can take it once this "
                                          "computer lets go. If that does not finish, find the remote and remove it."
                                        : "The remote is still paired to this computer, and it can only talk to one "
                                          "thing at a time, so the Apple TV cannot take it yet. Open Bluetooth "
                                          "Settings, find the remote and remove it.");
                            // Try Again needs Bluetooth that can be driven and a note from an
                            // earlier release. With no note, or with the opening note, it is
                            // hidden; with another note it shows.
                            again->set_visible(now.canDrive && now.releaseNote && *now.releaseNote != releaseOpening);
                            settings->set_visible(now.settingsTool);
                            note->set_visible(now.releaseNote.has_value());
                            if (now.releaseNote) RemoteLook::setText(*note, *now.releaseNote);
                            later->set_visible(!now.canDrive);
                        };
                        break;
                    }
                    case SiriRemoteInput::Presence::absent:
                        add(RemoteLook::text("The remote has left this computer. Now hand it to the Apple TV.",
                                             F::headline));
                        add(RemoteLook::text(
                            "Hold the remote about 3 inches from the Apple TV and hold Back and Volume Up for 5 "
                            "seconds. If the TV asks, set the remote on top of the Apple TV. If it doesn't pair, "
                            "unplug the Apple TV for 6 seconds and try again."));
                        diagram();
                        break;
                    case SiriRemoteInput::Presence::unknown: {
                        add(RemoteLook::text("Orlen isn't listening for the remote right now, so it can't tell "
                                             "whether this computer still has it.",
                                             F::headline));
                        add(RemoteLook::text("Open Bluetooth Settings and check: if the remote is still listed as "
                                             "connected, remove it before going to the Apple TV."));
                        auto* row = RemoteLook::row();
                        settings = bluetoothButton(*row, "Open Bluetooth Settings");
                        add(row);
                        made.update = [settings](const Shown& now) { settings->set_visible(now.settingsTool); };
                        break;
                    }
                }
                auto* row = RemoteLook::row();
                // Off while the computer still has the remote, as the Apple TV can't take it yet.
                // Setting this once is enough, because a new presence brings a different layout
                // with its own button. An unknown presence leaves it on, so the person can finish
                // without the listener.
                button(*row, "The Apple TV responds", [this] { parts_.pairing.confirmReturn(); })
                    ->set_sensitive(shown.presence != SiriRemoteInput::Presence::present);
                cancelRow(*row);
                add(row);
            },
            [&](const auto&) {
                auto* lines = add(RemoteLook::column(8));
                auto* ignored = add(mutedText("Orlen is ignoring the Siri Remote while it's with the Apple TV. Pair "
                                              "it with this computer to use it here.",
                                              F::body));
                if (showsIdleActions_) {
                    auto* row = RemoteLook::row();
                    button(*row, RemoteSituation::pairLabel(), [this] { parts_.pairing.beginPair(); });
                    button(*row, RemoteSituation::giveBackLabel(), [this] { parts_.pairing.beginReturn(); });
                    add(row);
                }
                // The outcome's lines are made again only when the outcome itself changed.
                auto outcomeOf = std::make_shared<std::optional<P::Stage>>();
                made.update = [this, lines, ignored, outcomeOf](const Shown& now) {
                    // Compares the whole stage with its fields, so a second Ambiguous with a count
                    // of 3 instead of 2 rewrites the lines, while a change of the ignoring notice
                    // alone leaves them be.
                    if (*outcomeOf != now.stage) {
                        *outcomeOf = now.stage;
                        outcome(*lines, now);
                        // An empty box would still get the card's spacing and would count as
                        // visible when rebuild decides whether to hide the card. In Idle there are
                        // no lines, so it is hidden.
                        lines->set_visible(lines->get_first_child() != nullptr);
                    }
                    // ReturnConfirmed already says in its own line that Orlen ignores the remote,
                    // so the notice would say it twice.
                    ignored->set_visible(now.returned && !std::holds_alternative<P::ReturnConfirmed>(now.stage));
                };
            },
        },
        shown.stage);
    return made;
}

// Writes the lines for a finished attempt into a box that is used again, so the old lines go
// first; otherwise a repeated outcome would pile up below the last one. A stage without an
// outcome, such as Idle, leaves the box empty.
void SiriRemotePairingCard::outcome(Gtk::Box& into, const Shown& shown) {
    while (auto* c = into.get_first_child()) into.remove(*c);
    const bool dark = shown.dark;
    const auto success = RemoteLook::success(dark);
    const auto warning = RemoteLook::warning(dark);
    auto warn = [&](const std::string& words) {
        into.append(*RemoteLook::symbolLabel("exclamationmark.triangle", words, F::body, &warning));
    };
    auto mutedText = [&](const std::string& words) {
        auto* l = RemoteLook::text(words, F::callout);
        RemoteLook::muted(*l, dark);
        into.append(*l);
    };
    std::visit(
        Overloaded{
            [&](const P::Confirmed& s) {
                into.append(*RemoteLook::symbolLabel("checkmark.circle.fill",
                                                     "Your " + s.name + " drives Orlen on this computer.", F::body,
                                                     &success));
                // Not durable means there is no address to know this one remote by, so the success
                // line is followed by a limit the person should know about.
                if (!s.durable)
                    mutedText("This computer doesn't report the remote's address, so Orlen can't tell two remotes "
                              "of this model apart; any one paired to this computer can drive Orlen.");
            },
            [&](const P::NotMoving& s) {
                // A received press shows that the remote reaches Orlen, so the advice turns to
                // what is on the TV; with no press it turns to restarting Orlen and pairing again.
                warn(s.received ? "Orlen received the press, but nothing moved on the TV. Open Orlen's Home or a "
                                  "channel on the TV, then try again."
                                : "Orlen received nothing from the remote. Quit and reopen Orlen, then pair again.");
            },
            [&](const P::Ambiguous& s) {
                warn(std::to_string(s.count) +
                     " remotes answered at once, so Orlen chose none. Try again with only your remote nearby.");
            },
            [&](const P::ArrivalTimedOut& s) {
                warn("The remote didn't reach this computer.");
                mutedText(s.lastSeen);
                mutedText("If that doesn't work: charge the remote, unplug any Apple TV nearby, and press " +
                          RemoteSituation::pairName() +
                          " again. To restart the remote, hold TV and Volume Down for 5 seconds.");
            },
            [&](const P::ConfirmTimedOut&) {
                warn("The remote connected, but no center press came within a minute. Try again and press the "
                     "middle of the clickpad.");
            },
            [&](const P::ReturnConfirmed&) {
                into.append(*RemoteLook::symbolLabel("checkmark.circle",
                                                     "Done. Orlen ignores the remote until you pair it with this "
                                                     "computer again.",
                                                     F::body, &success));
            },
            [&](const auto&) {},
        },
        shown.stage);
}

}  // namespace orlen
