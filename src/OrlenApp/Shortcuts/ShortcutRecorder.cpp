/*
 * Registers a catcher with the KeyRouter when the widget is mapped and withdraws it when unmapped.
 * The router keeps only a weak pointer, so dropping the catcher on destruction ends delivery too.
 */
#include "Shortcuts/ShortcutRecorder.hpp"

#include "Shortcuts/KeyRouter.hpp"

namespace orlen {

bool ShortcutRecorder::take(const std::optional<KeyCombo>& chord, const Done& done) {
    if (!chord) return false;
    if (done) done(chord->key == "Escape" ? std::nullopt : chord);
    return true;
}

ShortcutRecorder::ShortcutRecorder(KeyRouter& keys, Done done)
    : keys_(keys),
      catcher_(std::make_shared<KeyRouter::Catcher>(
          [done = std::move(done)](const std::optional<KeyCombo>& chord) { return take(chord, done); })) {
    // Presses arrive through the router, so the widget needs no keyboard focus.
    set_can_focus(false);
    set_focusable(false);
    signal_map().connect([this] { keys_.recorder(catcher_); });
    signal_unmap().connect([this] { keys_.recorder({}); });
}

ShortcutRecorder::~ShortcutRecorder() { catcher_.reset(); }

}  // namespace orlen
