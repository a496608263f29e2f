#include "OrlenApp/SiriRemote/SiriRemotePairingCard.hpp"

#include <gdk/gdk.h>

#include <algorithm>

#include "ChannelKeys/RemoteSituation.hpp"
#include "OrlenApp/SiriRemote/RemoteLook.hpp"
#include "OrlenApp/SiriRemote/SiriRemoteDiagram.hpp"
#include "Settings/SettingsMuted.hpp"

namespace orlen {

namespace {

using P = SiriRemotePairing;
using F = RemoteLook::Font;

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

constexpr const char* releaseOpening = "Opening Bluetooth Settings\u2026";

// Whether `widget` sits in a window that is minimised now.
bool inMinimisedWindow(Gtk::Widget& widget) {
    auto* root = widget.get_root();
    auto* window = dynamic_cast<Gtk::Window*>(root);
    if (!window) return false;
    auto surface = window->get_surface();
    if (!surface || !GDK_IS_TOPLEVEL(surface->gobj())) return false;
    return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface->gobj())) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

}  // namespace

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
        forgetSteps();
        rebuild();
    }));
    signal_unmap().connect([this] { leftScreen(); });
    rebuild();
}

SiriRemotePairingCard::~SiriRemotePairingCard() {
    for (auto& c : connections_) c.disconnect();
}

bool SiriRemotePairingCard::moving(const SiriRemotePairing::Stage& stage) {
    return std::holds_alternative<P::HoldButtons>(stage) || std::holds_alternative<P::TryIt>(stage) ||
           std::holds_alternative<P::WaitingForAccess>(stage) || std::holds_alternative<P::PressToConfirm>(stage) ||
           std::holds_alternative<P::Returning>(stage);
}

void SiriRemotePairingCard::leftScreen() {
    // A window put away as an icon is still open: its flow goes on.
    if (!cancelsWhenLeft_ || inMinimisedWindow(*this)) return;
    if (moving(parts_.pairing.stage.get())) parts_.pairing.cancel();
}

Gtk::Button* SiriRemotePairingCard::button(Gtk::Box& row, const std::string& title, std::function<void()> action) {
    auto* b = Gtk::make_managed<Gtk::Button>(title);
    b->signal_clicked().connect(std::move(action));
    row.append(*b);
    return b;
}

void SiriRemotePairingCard::bluetoothButton(Gtk::Box& row, const std::string& title, bool shown) {
    auto* b = button(row, title, [this] { parts_.bluetooth.openSettings(); });
    // No desktop tool shows Bluetooth Settings here: a button would do nothing.
    b->set_visible(shown);
}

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

void SiriRemotePairingCard::forgetSteps() {
    for (auto& k : kept_) remove(*k.step);
    kept_.clear();
    showing_ = nullptr;
}

void SiriRemotePairingCard::rebuild() {
    const Shown shown = current();
    Gtk::Box* step = nullptr;
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->shown == shown) {
            step = it->step;
            // The most recently shown goes last, so the oldest is let go first.
            std::rotate(it, it + 1, kept_.end());
            break;
        }
    if (!step) {
        if (kept_.size() >= keptSteps) {
            auto oldest = std::find_if(kept_.begin(), kept_.end(), [this](const Kept& k) { return k.step != showing_; });
            remove(*oldest->step);
            kept_.erase(oldest);
        }
        step = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        step->set_visible(false);
        build(*step, shown);
        append(*step);
        kept_.push_back({shown, step});
    }
    if (step != showing_) {
        if (showing_) showing_->set_visible(false);
        step->set_visible(true);
        showing_ = step;
    }
    set_visible(step->get_first_child() != nullptr);
}

void SiriRemotePairingCard::build(Gtk::Box& step, const Shown& shown) {
    const bool dark = shown.dark;
    auto add = [&step](Gtk::Widget* w) {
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
                line->append(*RemoteLook::text(shown.sighting));
                status->append(*line);
                const auto mutedColor = SettingsMuted::color(dark);
                status->append(*RemoteLook::symbolLabel("arrow.turn.down.right", shown.nextStep, F::callout,
                                                        &mutedColor, 13));
                add(status);
                auto* row = RemoteLook::row();
                bluetoothButton(*row, "Open Bluetooth Settings", shown.settingsTool);
                cancelRow(*row);
                add(row);
            },
            [&](const P::TryIt& s) {
                add(RemoteLook::text(
                    "Paired. Now press down on the clickpad and watch the TV. Did Orlen's selection move?"));
                add(mutedText(s.received ? "Orlen received: " + *s.received
                                         : "Orlen hasn't received a press from your remote yet.",
                              F::body));
                auto* row = RemoteLook::row();
                button(*row, "Yes, it moved", [this] { parts_.pairing.confirmMoved(); })
                    ->set_sensitive(s.received.has_value());
                button(*row, "No, nothing moved", [this] { parts_.pairing.reportNotMoving(); });
                add(row);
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
                bluetoothButton(*row, "Not my remote: open Bluetooth Settings", shown.settingsTool);
                cancelRow(*row);
                add(row);
            },
            [&](const P::Returning&) {
                const bool canDrive = shown.canDrive;
                const auto& note = shown.releaseNote;
                switch (shown.presence) {
                    case SiriRemoteInput::Presence::present: {
                        add(RemoteLook::text("First, this computer lets go of the remote.", F::headline));
                        add(RemoteLook::text(
                            canDrive ? "Orlen is forgetting the remote in Bluetooth Settings for you. It can only "
                                       "talk to one thing at a time, so the Apple TV can take it once this computer "
                                       "lets go. If that does not finish, find the remote and remove it."
                                     : "The remote is still paired to this computer, and it can only talk to one "
                                       "thing at a time, so the Apple TV cannot take it yet. Open Bluetooth "
                                       "Settings, find the remote and remove it."));
                        auto* row = RemoteLook::row();
                        if (canDrive && note && *note != releaseOpening) {
                            auto* again = button(*row, "Try Again", [this] { parts_.pairing.releaseFromThisMac(); });
                            again->add_css_class("suggested-action");
                        }
                        bluetoothButton(*row, "Open Bluetooth Settings", shown.settingsTool);
                        add(row);
                        if (note) add(mutedText(*note));
                        if (!canDrive) add(mutedText("Orlen can do this for you once Bluetooth is on."));
                        add(mutedText("This screen moves on by itself the moment the remote leaves this computer."));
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
                        bluetoothButton(*row, "Open Bluetooth Settings", shown.settingsTool);
                        add(row);
                        break;
                    }
                }
                auto* row = RemoteLook::row();
                button(*row, "The Apple TV responds", [this] { parts_.pairing.confirmReturn(); })
                    ->set_sensitive(shown.presence != SiriRemoteInput::Presence::present);
                cancelRow(*row);
                add(row);
            },
            [&](const auto&) {
                auto* box = RemoteLook::column(8);
                outcome(*box, shown);
                if (box->get_first_child()) add(box);
                if (shown.returned && !std::holds_alternative<P::ReturnConfirmed>(shown.stage))
                    add(mutedText("Orlen is ignoring the Siri Remote while it's with the Apple TV. Pair it with "
                                  "this computer to use it here.",
                                  F::body));
                if (showsIdleActions_) {
                    auto* row = RemoteLook::row();
                    button(*row, RemoteSituation::pairLabel(), [this] { parts_.pairing.beginPair(); });
                    button(*row, RemoteSituation::giveBackLabel(), [this] { parts_.pairing.beginReturn(); });
                    add(row);
                }
            },
        },
        shown.stage);
}

void SiriRemotePairingCard::outcome(Gtk::Box& into, const Shown& shown) {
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
                if (!s.durable)
                    mutedText("This computer doesn't report the remote's address, so Orlen can't tell two remotes "
                              "of this model apart; any one paired to this computer can drive Orlen.");
            },
            [&](const P::NotMoving& s) {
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
