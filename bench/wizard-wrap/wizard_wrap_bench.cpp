// The balanced wrap's measure of a 200-character sentence at 508 points:
// worked out afresh (16 label measures) and kept (none), each the median of
// many runs, beside one plain Gtk::Label height-for-width measure of the
// same text measured in the same run.
#include <gtkmm/init.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "OrlenApp/Permissions/QXBalancedWrap.hpp"

namespace {

template <class F>
double medianMicros(int runs, F&& f) {
    std::vector<double> times;
    times.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

Gtk::Label* sentence(const std::string& text) {
    auto* label = qx::wizardLabel(text, 13, Pango::Weight::NORMAL, {0, 0, 0, 1});
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_max_width_chars(1);
    return label;
}

}  // namespace

int main() {
    if (!gtk_init_check()) return 1;
    Gtk::init_gtkmm_internals();
    std::string text =
        "Orlen Player works better with two optional permissions on this computer. Here is what each one "
        "adds, and you can change any of these later from Orlen Player Settings whenever you like.";
    text.resize(200, '.');
    const int width = 508;

    qx::QXBalancedWrap wrap(sentence(text));
    auto* plain = sentence(text);
    int minimum, natural, mb, nb;
    for (int i = 0; i < 50; ++i) {  // warm the font caches
        wrap.forget();
        wrap.balanced(width);
        plain->measure(Gtk::Orientation::VERTICAL, 600 + i, minimum, natural, mb, nb);
    }
    int i = 0;
    const double fresh = medianMicros(400, [&] {
        wrap.forget();
        wrap.balanced(width);
    });
    // Asked directly: the toolkit's own size cache would answer a repeated measure before the wrap is asked.
    const double kept = medianMicros(4000, [&] { wrap.balanced(width); });
    // A width it was not just measured at (120 to 500 points), so its few-entry size cache does not answer.
    const double label = medianMicros(
        400, [&] { plain->measure(Gtk::Orientation::VERTICAL, 120 + (++i % 380), minimum, natural, mb, nb); });
    std::printf("balanced_wrap_measure_uncached_us %.1f us (limit 1000; plain Gtk::Label measure %.1f us)\n", fresh,
                label);
    std::printf("balanced_wrap_measure_cached_us %.2f us (limit 20; plain Gtk::Label measure %.1f us)\n", kept, label);
    std::printf("plain_label_measure_us %.1f us\n", label);
    return 0;
}
