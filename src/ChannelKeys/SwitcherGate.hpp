#pragma once
// The activation-policy decision: the application is a regular one while it has
// a titled window on screen or minimised, an accessory one otherwise. Pure: the
// window facts come in, the policy change (if any) goes out.
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct SwitcherGate {
    enum class Policy { regular, accessory, prohibited };

    // What the gate needs to know of one window.
    struct WindowFacts {
        bool visible = false;
        bool minimized = false;
        bool titled = false;  // decorated; borderless windows (television mode) are not
        bool panel = false;   // floating panels never keep the application regular

        static WindowFacts of(bool visible, bool minimized, bool titled, bool panel) {
            WindowFacts w;
            w.visible = visible;
            w.minimized = minimized;
            w.titled = titled;
            w.panel = panel;
            return w;
        }
    };

    struct Input {
        bool applicationHidden = false;
        Policy current = Policy::regular;
        std::optional<Policy> forced;  // a policy applied without looking at the windows
        bool alwaysRegular = false;    // the hold asked on every decision
        std::vector<WindowFacts> windows;
    };

    struct Decision {
        std::optional<Policy> set;         // the policy to set; none when nothing changes
        bool disableSecureInput = false;   // switched off when the policy becomes accessory
        bool operator==(const Decision&) const = default;
    };

    // True when the window counts as an open titled window.
    static bool counts(const WindowFacts& window);
    static int openTitledWindows(const std::vector<WindowFacts>& windows);
    static Decision decide(const Input& input);

    static const char* name(Policy policy);
};

}  // namespace orlen
