#pragma once
// A "how" link: a button in the link look and the callout size that stays a
// button for assistive technology. Each press opens or closes a popover under
// it with its explanation: 360 wide with 14 of padding on every side, as tall
// as the whole text needs. Closing the popover any way (a click elsewhere)
// leaves it closed for the next press.
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include "QXMenuKit/QXChildRelease.hpp"
#include "Settings/SettingsContext.hpp"

namespace orlen {

class HowLink : public Gtk::Button {
public:
    static constexpr int textWidth = 360;
    static constexpr int padding = 14;

    HowLink(const SettingsContext& context, const std::string& title, const std::string& text);
    ~HowLink() override;

    bool isOpen() const { return open_; }
    Gtk::Popover& popover() { return popover_; }
    // The popover's content: the text with its padding around it.
    Gtk::Widget& explanation() { return *frame_; }

private:
    void toggle();
    void letGo();

    Gtk::Popover popover_;
    // The popover's own (it owns them and lets them go with it).
    Gtk::Box* frame_;
    Gtk::Label* text_;
    bool open_ = false;
    qx::QXChildRelease letGo_{*this, [this] { letGo(); }};  // last: goes before what it lets go
};

}  // namespace orlen
