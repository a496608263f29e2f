#pragma once
// The Keyboard settings' chord catcher: an invisible widget that, while it is
// on screen, receives every key press before the application's key monitor can
// act on it. A press with a chord is handed to `done` and used up; Escape (with
// any modifiers) hands none; a key without a chord (Tab, Home...) keeps its
// ordinary effect. Once the widget is off screen or gone, `done` is never
// called again. Main thread only.
#include <functional>
#include <memory>
#include <optional>

#include <gtkmm/widget.h>

#include "Shortcuts/KeyCombo.hpp"

namespace orlen {

class KeyRouter;

class ShortcutRecorder : public Gtk::Widget {
public:
    using Done = std::function<void(std::optional<KeyCombo> chord)>;
    ShortcutRecorder(KeyRouter& keys, Done done);
    ~ShortcutRecorder() override;

    // What the recorder does with one press's chord (none: the key has no
    // chord); true when the press is used up.
    static bool take(const std::optional<KeyCombo>& chord, const Done& done);

private:
    KeyRouter& keys_;
    std::shared_ptr<std::function<bool(const std::optional<KeyCombo>&)>> catcher_;
};

}  // namespace orlen
