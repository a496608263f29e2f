#pragma once
// The card that stands in for a channel's page that did not load: in the
// program's own look and at a size read from the sofa, it says what happened
// in plain words and offers "Try again" (focused) and "Back to channels".
// The keyboard moves between the two and presses them as any buttons; the
// remote's and the phone's D-pad reach them through `press`. While a retry
// runs the card stays and says so, until the page arrives or fails again.
#include <functional>
#include <string>

#include <gtkmm.h>

#include "Channels/PageFailure.hpp"
#include "Channels/PageOnScreen.hpp"

namespace orlen {

class PageFailureCard : public Gtk::Box, public PageStandIn {
public:
    struct Actions {
        std::function<void()> tryAgain;
        std::function<void()> backToChannels;
    };
    explicit PageFailureCard(Actions actions);

    // Shows `failure` of the channel named `channel`; the retry note goes.
    void show(const PageFailure& failure, const std::string& channel);
    // Television mode: larger type still, for the far side of the room.
    void setTelevision(bool on);
    // Gives "Try again" the keyboard focus (once the card is in a window).
    void focusFirst();

    std::string press(const std::string& verb) override;

    // The parts, for the window's checks.
    Gtk::Label& title() { return *title_; }
    Gtk::Label& detail() { return *detail_; }
    Gtk::Label& note() { return *note_; }
    Gtk::Button& tryAgainButton() { return *tryAgain_; }
    Gtk::Button& backButton() { return *back_; }

private:
    void tryAgain();

    Actions actions_;
    Gtk::Label* title_ = nullptr;
    Gtk::Label* detail_ = nullptr;
    Gtk::Label* note_ = nullptr;
    Gtk::Button* tryAgain_ = nullptr;
    Gtk::Button* back_ = nullptr;
};

}  // namespace orlen
