#pragma once
// "Remove access" beside a device grant that reads as on: a press runs the
// grant route's remove verb (the administrator's password prompt, then the
// access helper), and the route's sentence shows under the button while that
// run goes and after one that removed nothing. Once the helper has removed
// the rule, the reading is asked again until it reads off, for a moment at
// most (udev takes the device's ACL away just after its trigger); the row
// around it shows the missing grant by itself when it does, and says so when
// the session keeps its access another way (a group, a rule of the system's).
//
// The route is shared with the permission wizard's grant card: while the
// card's install runs, the button waits and shows no sentence of that run.
#include <functional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "Platform/MainQueue.hpp"

namespace qx {
class GrantRoute;
}

namespace orlen {

class RemoveAccessControl : public Gtk::Box {
public:
    static constexpr const char* buttonLabel = "Remove access";
    static constexpr const char* stillOnText = "The rule is removed, but this session still has access.";
    // How long the reading is asked again after the helper removed the rule, and how often.
    static constexpr double rereadWindow = 2.0;
    static constexpr double rereadStep = 0.05;

    // `reread`: reads the grant again (the row follows that reading) and
    // answers whether it is still on.
    RemoveAccessControl(qx::GrantRoute& route, std::function<bool()> reread);
    ~RemoveAccessControl() override;
    RemoveAccessControl(const RemoveAccessControl&) = delete;
    RemoveAccessControl& operator=(const RemoveAccessControl&) = delete;

    Gtk::Button& button() { return button_; }
    Gtk::Label& sentenceLabel() { return sentence_; }

private:
    void follow();
    // Reads the grant once; true while it is on and the window is still open.
    bool rereadOnce();

    qx::GrantRoute& route_;
    std::function<bool()> reread_;
    Gtk::Button button_;
    Gtk::Label sentence_;
    bool rereadDue_ = false;
    bool rereading_ = false;
    bool stillOn_ = false;
    double rereadUntil_ = 0;
    ScopedTimer rereadTimer_;
    std::vector<sigc::connection> watches_;
};

}  // namespace orlen
