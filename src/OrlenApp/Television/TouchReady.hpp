#pragma once
// Touch screens and pens in the application's windows. Once installed, every
// toplevel (those made later too) carries three capture-phase controllers:
// one that passes each touch or pen event to the touch decision and always
// lets the event go on, a touch gesture that follows each touch sequence
// without claiming it, and a scroll controller that notes real scroll events.
//
// GTK and WebKit handle taps, drags and scrolling by touch themselves, so
// those decisions are only logged. What the toolkit does not do is done
// here: a long press (0.5 s, the finger within 8 points) claims the touch
// sequence, so no other gesture sees it and its release clicks nothing, and
// activates the widget action "menu.popup" on the widget under the finger or
// its nearest ancestor that has it (the text widgets, the home tiles, the
// sidebar rows, the watch-history rows). A touch-down over a web view tells
// the page that touch is present.
//
// Lines go to "touch.log" under the state folder (see TouchLog). Main loop only.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "ChannelKeys/TouchDecision.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "Shell/LaunchServices.hpp"
#include "Television/TouchLog.hpp"

namespace orlen {

class TouchReady final : public TouchSupport {
public:
    struct Options {
        std::filesystem::path stateHome;  // empty: $XDG_STATE_HOME (else ~/.local/state)
    };

    // The page script run on a touch-down over a web view, without a completion.
    static constexpr const char* pageScript =
        "document.documentElement.classList.add('touch-ready');window.__touchReadyFingerAt=Date.now();";

    // Its decisions and its log's lines are timed by `clock`.
    TouchReady(std::shared_ptr<Clock> clock, Options options);
    ~TouchReady() override;
    TouchReady(const TouchReady&) = delete;
    TouchReady& operator=(const TouchReady&) = delete;

    // The first call stores the name and switches, equips every toplevel and
    // logs "touch.install app=… longPress=… dragScroll=…"; later calls do nothing.
    void install(const std::string& app, bool longPressMenus, bool dragScroll) override;
    bool installed() const { return core_ != nullptr; }
    // The log, once installed.
    TouchLog* log();

    // The long press's effect: "menu.popup" activated on `picked` or its
    // nearest ancestor that has it (a label that cannot be selected offers
    // none); false when none has it.
    static bool popUpMenu(GtkWidget* picked);
    // Runs the page script in `view` when it is a web view; false otherwise.
    static bool tellPage(GtkWidget* view);
    // `widget` and its ancestors as the decision sees them, with the widgets.
    static std::vector<TouchDecision::View> viewsFrom(GtkWidget* widget, std::vector<GtkWidget*>* widgets = nullptr);

    struct Core;  // the state the windows' controllers share

private:
    void equip(GtkWindow* window);
    void equipAll();

    std::shared_ptr<Clock> clock_;
    Options options_;
    std::shared_ptr<Core> core_;
    GListModel* toplevels_ = nullptr;
    gulong toplevelsChanged_ = 0;
};

}  // namespace orlen
