// The Apple TV remote wizard on a display of this run's own, over the real
// listener (an empty node tree) and the tests' BlueZ on this run's bus:
// - wizard_open_ms: a window with the wizard's content, from its making to its
//   first painted frame, beside the same window holding an empty box;
// - card_update_ms: the pairing card, from a stage change to the painted frame
//   that shows it, beside a label whose text changes in the same window; and
//   both again without the changes made while the hold step's spinner runs.
#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "OrlenApp/SiriRemote/SiriRemotePairingCard.hpp"
#include "OrlenApp/SiriRemote/SiriRemoteWizardView.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "SiriRemote/FakeBluez.hpp"
#include "support/BenchStats.hpp"
#include "support/QuietRemoteInput.hpp"
#include "support/ProgramDrawing.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;
using P = SiriRemotePairing;
namespace fs = std::filesystem;

namespace {


// The moments a window's frame clock finished painting, and for its first
// frame: when the frame began and when its layout phase was done. (The
// window's own layout handler was connected when it was presented, before
// the one here, so the mark falls after the window's layout.)
struct Paints {
    int count = 0;
    Steady::time_point last{}, frameBegan{}, laidOut{};
    // When the latest frame began, and when its layout was done.
    Steady::time_point began{}, layoutDone{};
    GdkFrameClock* clock = nullptr;
    gulong handlers[3] = {0, 0, 0};
    explicit Paints(Gtk::Window& window) {
        clock = GDK_FRAME_CLOCK(g_object_ref(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()))));
        handlers[0] = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                           auto* p = static_cast<Paints*>(data);
                                           ++p->count;
                                           p->last = Steady::now();
                                       }),
                                       this);
        handlers[1] = g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                           auto* p = static_cast<Paints*>(data);
                                           p->began = Steady::now();
                                           if (p->count == 0) p->frameBegan = p->began;
                                       }),
                                       this);
        handlers[2] = g_signal_connect(clock, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                           auto* p = static_cast<Paints*>(data);
                                           p->layoutDone = Steady::now();
                                           if (p->count == 0) p->laidOut = p->layoutDone;
                                       }),
                                       this);
    }
    ~Paints() {
        // A clock whose window has gone has dropped its handlers already.
        for (gulong h : handlers)
            if (g_signal_handler_is_connected(clock, h)) g_signal_handler_disconnect(clock, h);
        g_object_unref(clock);
    }
    Paints(const Paints&) = delete;
    Paints& operator=(const Paints&) = delete;
};

// Where an opening's time went: making the content, presenting (realizing the
// window and its renderer), waiting for the first frame to begin, laying it
// out, and drawing it.
struct OpenPhases {
    std::vector<double> made, presented, waited, laidOut, painted;
};

// Making a window with `content` and presenting it, to its first painted
// frame; the window is closed again before the next round. `phases`, when
// given, gets where the time went.
double openOnce(const std::function<Gtk::Widget*()>& content, OpenPhases* phases = nullptr) {
    const auto t0 = Steady::now();
    auto window = std::make_unique<Gtk::Window>();
    window->set_title("Apple TV Remote");
    window->set_default_size(SiriRemoteWizardView::idealWidth, SiriRemoteWizardView::idealHeight);
    window->set_size_request(SiriRemoteWizardView::minWidth, SiriRemoteWizardView::minHeight);
    window->set_child(*content());
    const auto made = Steady::now();
    window->present();
    const auto presented = Steady::now();
    Paints paints(*window);
    if (!MainQueue::runUntil([&] { return paints.count > 0; }, 30)) return -1;
    const double ms = bench::elapsedMs(t0, paints.last);
    if (phases) {
        phases->made.push_back(bench::elapsedMs(t0, made));
        phases->presented.push_back(bench::elapsedMs(made, presented));
        phases->waited.push_back(bench::elapsedMs(presented, paints.frameBegan));
        phases->laidOut.push_back(bench::elapsedMs(paints.frameBegan, paints.laidOut));
        phases->painted.push_back(bench::elapsedMs(paints.laidOut, paints.last));
    }
    window->set_visible(false);
    window.reset();
    MainQueue::runFor(0.05);
    return ms;
}

// Where one change's time went: making it, the card's handling of the
// model's `changed` that follows, the wait from there to the next frame's
// start, and that frame's work; and how long before the change the last frame
// had ended (while the hold step's spinner turns, a frame was just painted,
// and the next may begin only a refresh interval after it).
struct UpdatePhases {
    std::vector<double> made, handled, waited, frame, layout, drawing, sincePaint;
};

// When the card last finished handling its model's `changed` (a handler
// connected after the card's runs after it).
Steady::time_point cardHandled{};

// A change made by `change`, to the end of the first frame painted after it.
// The clock is let go idle first, so the frame is not waiting for its slot.
// `phases`, when given, gets where the time went.
double updateOnce(Paints& paints, const std::function<void()>& change, UpdatePhases* phases = nullptr) {
    MainQueue::runFor(0.05);
    const int before = paints.count;
    const auto lastPaint = paints.last;
    const auto t0 = Steady::now();
    change();
    const auto made = Steady::now();
    if (!MainQueue::runUntil([&] { return paints.count > before; }, 10)) return -1;
    if (phases) {
        phases->made.push_back(bench::elapsedMs(t0, made));
        phases->handled.push_back(bench::elapsedMs(made, cardHandled));
        phases->waited.push_back(bench::elapsedMs(cardHandled, paints.began));
        phases->frame.push_back(bench::elapsedMs(paints.began, paints.last));
        phases->layout.push_back(bench::elapsedMs(paints.began, paints.layoutDone));
        phases->drawing.push_back(bench::elapsedMs(paints.layoutDone, paints.last));
        phases->sincePaint.push_back(bench::elapsedMs(lastPaint, t0));
    }
    return bench::elapsedMs(t0, paints.last);
}

bool anyFailed(const std::vector<double>& v) {
    for (double x : v)
        if (x < 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orlen-bench-siriwizard";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 30;
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "bench: no display\n");
        return 1;
    }
    Gtk::init_gtkmm_internals();

    test::FakeBluez bluez;
    bluez.addAdapter("/org/bluez/hci0", true);
    bench::QuietRemoteInput remote(root, "bench.siriwizard");
    auto& timeline = remote.timeline;
    auto& access = remote.access;
    auto& input = remote.input;
    BluetoothControl bluetooth(test::FakeBluez::busAddress());
    BluetoothPaneAutomation::Options options;
    options.searchPath = "";
    BluetoothPaneAutomation automation(bluetooth, options);
    SiriRemotePairing pairing({input, automation, access, timeline, {}, {}});
    FakeAppearance appearance;
    const SiriRemoteParts parts{pairing, input, automation, appearance};
    // The window's time, as the program gives it.
    const std::shared_ptr<Timeline> time = Timeline::system();
    auto makeWizard = [&] {
        return Gtk::make_managed<SiriRemoteWizardView>(parts, time, SiriRemoteWizardView::Options{true, {}, {}});
    };

    // One warm-up of each, then the rounds alternating.
    openOnce([] { return Gtk::make_managed<Gtk::Box>(); });
    openOnce(makeWizard);
    std::vector<double> wizardOpen, emptyOpen;
    OpenPhases wizardPhases, emptyPhases;
    for (int i = 0; i < rounds; ++i) {
        emptyOpen.push_back(openOnce([] { return Gtk::make_managed<Gtk::Box>(); }, &emptyPhases));
        wizardOpen.push_back(openOnce(makeWizard, &wizardPhases));
    }

    // The card with its idle actions and a label above it, in one window.
    Gtk::Window window;
    window.set_default_size(SiriRemoteWizardView::idealWidth, SiriRemoteWizardView::idealHeight);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    auto* label = Gtk::make_managed<Gtk::Label>("0 report(s)");
    column->append(*label);
    column->append(*Gtk::make_managed<SiriRemotePairingCard>(true, parts));
    window.set_child(*column);
    pairing.changed.connect([] { cardHandled = Steady::now(); });
    window.present();
    if (!MainQueue::runUntil([&] { return window.get_mapped(); }, 30)) return 1;
    Paints paints(window);
    MainQueue::runFor(0.3);
    // The stages a pairing walks through, one change per round.
    const std::vector<P::Stage> walk = {
        P::HoldButtons{0},
        P::WaitingForAccess{},
        P::Returning{},
        P::TryIt{"Siri Remote", true, std::nullopt},
        P::TryIt{"Siri Remote", true, "down"},
        P::Confirmed{"Siri Remote", true},
        P::Ambiguous{3},
        P::Idle{},
    };
    std::vector<double> card, peer;
    std::vector<UpdatePhases> cardPhases(walk.size());
    UpdatePhases peerPhases;
    for (int i = 0; i < rounds * 4; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) % walk.size();
        card.push_back(updateOnce(paints, [&] { pairing.stage = walk[k]; }, &cardPhases[k]));
        peer.push_back(updateOnce(
            paints, [&, i] { label->set_text(std::to_string(i + 1) + " report(s)"); }, &peerPhases));
    }
    window.set_visible(false);
    if (anyFailed(wizardOpen) || anyFailed(emptyOpen) || anyFailed(card) || anyFailed(peer)) {
        std::fprintf(stderr, "bench: a window or a change was never painted\n");
        return 1;
    }
    std::printf("wizard_open_ms %.1f ms\n", bench::median(wizardOpen));
    std::printf("wizard_open_p95_ms %.1f ms\n", bench::percentile(wizardOpen, 0.95));
    std::printf("peer_empty_window_open_ms %.1f ms\n", bench::median(emptyOpen));
    // Where the two openings' time went, phase by phase (medians).
    for (auto [name, phases] : {std::pair{"wizard", &wizardPhases}, std::pair{"peer_empty_window", &emptyPhases}}) {
        std::printf("%s_open_making_content_ms %.1f ms\n", name, bench::median(phases->made));
        std::printf("%s_open_presenting_ms %.1f ms\n", name, bench::median(phases->presented));
        std::printf("%s_open_waiting_for_frame_ms %.1f ms\n", name, bench::median(phases->waited));
        std::printf("%s_open_layout_ms %.1f ms\n", name, bench::median(phases->laidOut));
        std::printf("%s_open_painting_ms %.1f ms\n", name, bench::median(phases->painted));
    }
    std::printf("limit_wizard_open_ms 150 ms\n");
    std::printf("card_update_ms %.2f ms\n", bench::percentile(card, 0.95));
    std::printf("card_update_p50_ms %.2f ms\n", bench::median(card));
    std::printf("peer_label_update_ms %.2f ms\n", bench::percentile(peer, 0.95));
    std::printf("limit_card_update_ms 4 ms\n");
    // The label's frame, split as the card's are below.
    std::printf("peer_label_update_frame_layout_p50_ms %.2f ms\n", bench::median(peerPhases.layout));
    std::printf("peer_label_update_frame_drawing_p50_ms %.2f ms\n", bench::median(peerPhases.drawing));
    // The same two figures without the rounds that leave the hold step: its
    // spinner keeps the frame clock painting, so neither change can be let
    // wait for an idle clock, and each is painted at the clock's next slot
    // (up to a refresh interval away) whatever it costs.
    std::vector<double> cardIdle, peerIdle;
    for (std::size_t i = 0; i < card.size(); ++i) {
        const bool afterHold = std::holds_alternative<P::HoldButtons>(walk[(i + walk.size() - 1) % walk.size()]);
        if (!afterHold) cardIdle.push_back(card[i]);
        // The label's change follows the card's, on the step the card just showed.
        if (!std::holds_alternative<P::HoldButtons>(walk[i % walk.size()])) peerIdle.push_back(peer[i]);
    }
    std::printf("card_update_clock_idle_ms %.2f ms\n", bench::percentile(cardIdle, 0.95));
    std::printf("peer_label_update_clock_idle_ms %.2f ms\n", bench::percentile(peerIdle, 0.95));
    // Each stage's own median, so a slow one can be told apart.
    for (std::size_t k = 0; k < walk.size(); ++k) {
        std::vector<double> one;
        for (std::size_t i = k; i < card.size(); i += walk.size()) one.push_back(card[i]);
        const auto name = P::stageName(walk[k]);
        std::printf("card_update_to_%s_%zu_p50_ms %.2f ms\n", name.c_str(), k, bench::median(one));
        // Where it went: the change itself, the card's handling of its
        // model's `changed`, the wait from there for the next frame to begin,
        // and that frame, split at the end of its layout signal into layout
        // and drawing (snapshot, render, hand-over to the display); beside
        // how long before the change the last frame had ended. A label whose
        // text changed is measured again before the frame begins, so that
        // work shows in the wait, not in the frame's layout.
        const auto& phases = cardPhases[k];
        std::printf("card_update_to_%s_%zu_making_p50_ms %.2f ms\n", name.c_str(), k, bench::median(phases.made));
        std::printf("card_update_to_%s_%zu_handling_p50_ms %.2f ms\n", name.c_str(), k, bench::median(phases.handled));
        std::printf("card_update_to_%s_%zu_waiting_for_frame_p50_ms %.2f ms\n", name.c_str(), k,
                    bench::median(phases.waited));
        std::printf("card_update_to_%s_%zu_frame_p50_ms %.2f ms\n", name.c_str(), k, bench::median(phases.frame));
        std::printf("card_update_to_%s_%zu_frame_layout_p50_ms %.2f ms\n", name.c_str(), k,
                    bench::median(phases.layout));
        std::printf("card_update_to_%s_%zu_frame_drawing_p50_ms %.2f ms\n", name.c_str(), k,
                    bench::median(phases.drawing));
        std::printf("card_update_to_%s_%zu_since_last_frame_p50_ms %.2f ms\n", name.c_str(), k,
                    bench::median(phases.sincePaint));
    }
    return 0;
}
