#pragma once
// Synthetic key presses for the whole desktop through XTEST, as a keyboard
// would make them: the modifiers go down, the key is pressed and released,
// the modifiers come up. The X server delivers them to the focused window
// through the desktop's own key path (input method, toolkit dispatch).
// Posting is asynchronous: a press returns once the server has it.
#include <memory>
#include <string>

namespace orlen {

class KeySink {
public:
    struct Modifiers {
        bool control = false, alt = false, super = false, shift = false;
    };

    virtual ~KeySink() = default;
    // `keysym` is an X keysym name ("Right", "space", "BackSpace", "x",
    // "period"...). False when the name or its key code is unknown or nothing
    // could be posted.
    virtual bool press(const std::string& keysym, Modifiers modifiers) = 0;

    // A connection of its own to the X display `displayName` ("" for
    // $DISPLAY); none, with the reason in `error`, without the display or its
    // XTEST extension.
    static std::unique_ptr<KeySink> xtest(const std::string& displayName, std::string* error = nullptr);
};

}  // namespace orlen
