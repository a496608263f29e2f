#include "Shortcuts/ShortcutRecorder.hpp"

#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

bool ShortcutRecorder::take(const std::optional<KeyCombo>& chord, const Done& done) {
    if (!chord) return false;
    if (done) done(chord->key == "Escape" ? std::nullopt : chord);
    return true;
}

ShortcutRecorder::ShortcutRecorder(ShortcutStore& store, Done done)
    : store_(store),
      catcher_(std::make_shared<std::function<bool(const std::optional<KeyCombo>&)>>(
          [done = std::move(done)](const std::optional<KeyCombo>& chord) { return take(chord, done); })) {
    set_can_focus(false);
    set_focusable(false);
    signal_map().connect([this] { store_.recorder(catcher_); });
    signal_unmap().connect([this] { store_.recorder({}); });
}

ShortcutRecorder::~ShortcutRecorder() { catcher_.reset(); }

}  // namespace orlen
