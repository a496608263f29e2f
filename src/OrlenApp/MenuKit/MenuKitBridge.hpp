#pragma once
// The application's one contact with the menu kit: the kit's style derived
// from the app palette (with the accent and the inks adjusted until text on
// them is legible), the application's notices, confirmations and prompts as
// the kit's dialog cards over the window the user is looking at, and the
// updater's two dialog hooks. It keeps no state: the style is built afresh on
// every call.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "MediaShell/Palette.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "QXMenuKit/QXDialogContent.hpp"
#include "QXMenuKit/QXMenuKitPreview.hpp"
#include "QXMenuKit/QXMenuStyle.hpp"
#include "Updater/QXUpdate.hpp"

namespace Gtk {
class Window;
}

namespace orlen {

struct MenuKitBridge {
    // sRGB components and opacity.
    struct Rgba {
        double r = 0, g = 0, b = 0, a = 1;
        bool operator==(const Rgba&) const = default;
    };
    static constexpr Rgba darkInk{0.07, 0.07, 0.08, 1};
    static constexpr Rgba white{1, 1, 1, 1};
    static constexpr double legibleRatio = 4.5;
    static constexpr int accentSteps = 60;

    struct Tokens {
        Rgba panel, ink, muted, line, hover, accent, accentInk, accentSoft, onAccent, danger, onDanger, dangerInk, bg;
        bool operator==(const Tokens&) const = default;
    };

    // The contrast ratio of `fg` composited over `bg` (WCAG 2.x, sRGB
    // linearised with the 0.04045 threshold).
    static double contrast(const Rgba& fg, const Rgba& bg);
    static Rgba from(const RGB& c, double alpha = 1) { return {c.r, c.g, c.b, alpha}; }

    // The colour, darkened by ×0.97 steps (at most 60) until dark ink or
    // white reads on it at 4.5; after 60 failed steps, the 60th step.
    static Rgba legibleAccent(const Rgba& color);
    // Dark ink unless white reads better on the colour (a tie gives dark ink).
    static Rgba betterInk(const Rgba& on);
    static Tokens tokens(const Palette& p, bool dark);
    static qx::QXMenuTheme theme(const Palette& p, bool dark);
    // Both themes, a solid panel, the brand "Orlen Player" and the app's mark.
    static qx::QXMenuStyle style();

    // The cards. Each runs modally among `dialogs`' sessions over the active
    // window of the application (when it is visible and not a sheet) and
    // returns once answered. Off the main thread they show nothing: one log
    // line, and nothing, false or none.
    static void notice(qx::QXDialog& dialogs, const std::string& title, const std::string& message);
    static bool confirm(qx::QXDialog& dialogs, const std::string& title, const std::string& message,
                        const std::string& verb, const std::string& cancel, bool destructive);
    static std::optional<std::string> prompt(qx::QXDialog& dialogs, const std::string& title,
                                             const std::string& message, const std::string& verb,
                                             const std::string& placeholder, const std::string& initial,
                                             bool allowsEmpty);

    // Any card of the caller's own, run the same way; canceled off the main thread.
    static qx::QXDialogResult card(qx::QXDialog& dialogs, const qx::QXDialogContent& content);

    // What the cards say, and how their answers read.
    static qx::QXDialogContent noticeContent(const std::string& title, const std::string& message);
    static qx::QXDialogContent confirmContent(const std::string& title, const std::string& message,
                                              const std::string& verb, const std::string& cancel, bool destructive);
    static qx::QXDialogContent promptContent(const std::string& title, const std::string& message,
                                             const std::string& verb, const std::string& placeholder,
                                             const std::string& initial);
    static std::optional<std::string> promptAnswer(const qx::QXDialogResult& result, bool allowsEmpty);

    // The window a card goes over: `active` when it is shown and is not a
    // sheet (a modal window standing over another); else none.
    static Gtk::Window* parentFor(Gtk::Window* active);
    // The application's active window, if any.
    static Gtk::Window* activeWindow();

    // The updater's questions as these cards.
    class UpdatePrompts final : public qx::QXUpdatePrompts {
    public:
        explicit UpdatePrompts(qx::QXDialog& dialogs) : dialogs_(dialogs) {}
        void notice(const std::string& title, const std::string& message) override;
        bool confirm(const std::string& title, const std::string& message, const std::string& verb,
                     const std::string& cancel) override;

    private:
        qx::QXDialog& dialogs_;
    };

    struct UpdaterWords {
        static std::string upToDateBody(int build, const std::string& version,
                                        const std::optional<std::string>& published);
        static std::string availableBody(const std::string& version, int build);
    };
};

}  // namespace orlen
