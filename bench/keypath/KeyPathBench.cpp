// The key monitor's decision for a mix of presses (grid keys, app chords,
// playback keys, keys without a chord) in a window with a focused field and
// one without, beside a handler that returns at once.
#include "support/BenchStats.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "Platform/Defaults.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/PreferenceStores.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/KeySteps.hpp"

using namespace orlen;
using Clock_ = std::chrono::steady_clock;

// Times router.handle and an empty callback back to back over eight presses in 2,000 rounds,
// giving 16,000 samples of each. The step handlers set here only count an action or answer false,
// so the figure holds the router's decision and not the work a real action would start.
int main() {
    if (!gtk_init_check()) return 1;
    NotificationCenter notices;
    PreferenceStores preferences(PreferenceStores::userFolder(), Defaults::Mode::File, notices);
    Defaults& defaults = preferences.standardStore();
    ShortcutStore store(defaults);
    int performed = 0;
    test::KeySteps steps;
    steps.onPerform = [&](ShortcutAction) { ++performed; };
    steps.onGridKey = [](const std::string&) { return false; };
    KeyRouter router(store, steps);
    GtkWidget* window = gtk_window_new();
    GtkWidget* entry = gtk_entry_new();
    gtk_window_set_child(GTK_WINDOW(window), entry);
    struct Key {
        unsigned keyval, mods;
    };
    const std::vector<Key> presses = {{GDK_KEY_Right, 0},
                                      {GDK_KEY_Down, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
                                      {GDK_KEY_b, GDK_CONTROL_MASK},
                                      {GDK_KEY_space, 0},
                                      {GDK_KEY_Tab, 0},
                                      {GDK_KEY_k, GDK_CONTROL_MASK},
                                      {GDK_KEY_F4, 0},
                                      {GDK_KEY_q, GDK_SUPER_MASK}};
    // Held in a std::function so that the baseline also pays for an indirect call.
    std::function<bool(unsigned, unsigned)> atOnce = [](unsigned, unsigned) { return false; };
    std::vector<double> monitor, bare;
    for (int round = 0; round < 2000; ++round)
        for (const auto& p : presses) {
            auto t0 = Clock_::now();
            // Odd rounds pass the window and even rounds a null one, so each case supplies half of
            // the samples. t1 both ends this interval and starts the next.
            router.handle({p.keyval, p.mods, round % 2 ? GTK_WINDOW(window) : nullptr});
            auto t1 = Clock_::now();
            // The volatile store makes the result count as used, so the call cannot be optimised
            // away.
            volatile bool taken = atOnce(p.keyval, p.mods);
            (void)taken;
            auto t2 = Clock_::now();
            monitor.push_back(bench::elapsedMs(t0, t1));
            bare.push_back(bench::elapsedMs(t1, t2));
        }
    std::printf("monitor-decision-median %.4f ms (limit 0.2 ms)\n", bench::median(monitor));
    std::printf("monitor-decision-p95 %.4f ms\n", bench::percentile(monitor, 0.95));
    std::printf("bare-handler-median %.4f ms (same run)\n", bench::median(bare));
    gtk_window_destroy(GTK_WINDOW(window));
    // The figures are printed either way, but a run in which no press led to an action returns 1.
    return performed > 0 ? 0 : 1;
}
