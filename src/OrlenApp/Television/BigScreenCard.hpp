#pragma once
// The big-screen offer card: a small dark card (460 × 204) naming the screen,
// saying what the move does, with the main action in gold, "Not Now" and
// "Not This Screen", and a footer with the shortcut that moves at any time.
// It is shown over the main window's top-right corner (16 px in) and, on X11,
// also in a window of its own centred on the television: kept above, on every
// workspace, out of the taskbar and never focused (its input hint is off), so
// the first click on it acts. When neither is on screen (the main window is
// hidden and there is no television window, as on Wayland), a desktop
// notification carries the words and the buttons, which are actions of the
// application. Main loop only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <sigc++/connection.h>

#include "MediaShell/RGB.hpp"
#include "Television/BigScreenOffer.hpp"

namespace Gtk {
class Overlay;
class Widget;
}  // namespace Gtk

namespace orlen {

class Defaults;

struct BigScreenCard {
    static constexpr int width = 460, height = 204, inset = 16;
    static constexpr RGB gold = RGB(0xC8A872);  // 200/168/114
    static constexpr const char* title = "Orlen Big Screen Offer";

    // The card for `screen`; `answer` gets the button pressed.
    static Gtk::Widget* make(const BigScreenArrival::Screen& screen, const std::string& chord, Defaults& defaults,
                             std::function<void(BigScreenCards::Answer)> answer);
    // The menu of the menu bar that holds "Move Orlen to the Big Screen".
    static constexpr const char* menu = "Play";
    // "Any time: Play menu, Move Orlen to the Big Screen (CHORD)."
    static std::string footer(const std::string& chord);
};

class BigScreenCardSurfaces final : public BigScreenCards {
public:
    struct Options {
        Defaults& defaults;
        // The main window's overlay, or null while there is none.
        std::function<Gtk::Overlay*()> overlay;
        // The shortcut's text, "Shift+Ctrl+B".
        std::function<std::string()> chord;
        // The registered application that sends the notification, or null
        // for none.
        GApplication* application = nullptr;
    };
    // The notification's id and the application action its buttons name
    // (with "move", "notNow" or "notThisScreen").
    static constexpr const char* notificationId = "orlen-bigscreen";
    static constexpr const char* answerAction = "bigscreen-answer";
    explicit BigScreenCardSurfaces(Options options);
    ~BigScreenCardSurfaces() override;

    int show(const BigScreenArrival::Screen& screen, const DisplayRoster::Entry* own,
             std::function<void(Answer)> answer) override;
    // The card fades out in its place for `closingMs`, taking no input, and
    // goes; a new card or the surfaces' end takes it away at once.
    void close() override;
    static constexpr unsigned closingMs = 400;
    int count() const override;
    std::vector<std::string> describe() const override;
    bool actsOnFirstClick() const override;

    // The card in the overlay and the television's window, while shown.
    Gtk::Widget* overlayCard() const;
    void* window() const;
    bool notified() const;
    // The card in the overlay while it fades out after a close.
    Gtk::Widget* closingCard() const;

private:
    struct Shown;
    static void answered(GSimpleAction*, GVariant* parameter, gpointer self);
    bool notify(const BigScreenArrival::Screen& screen);
    Options o_;
    GSimpleAction* action_ = nullptr;
    std::unique_ptr<Shown> shown_, closing_;
    sigc::connection closingTimer_;
};

}  // namespace orlen
