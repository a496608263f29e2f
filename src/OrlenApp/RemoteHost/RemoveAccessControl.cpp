/*
 * Runs the grant route's remove verb from a button, then asks the grant reading again until it is
 * off or the window has passed. The route's change signal, the button press and the end of the
 * rereading all lead to follow(), which redraws the button and sentence from the route and the
 * three flags. A removed state sets rereadDue_, a later follow() with the route at rest turns that
 * into rereading_, and rereadOnce() settles stillOn_.
 */
#include "RemoteHost/RemoveAccessControl.hpp"

#include <glib.h>

#include "PermissionKit/GrantRoute.hpp"

namespace orlen {

namespace {
double secondsNow() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }
}  // namespace

RemoveAccessControl::RemoveAccessControl(qx::GrantRoute& route, std::function<bool()> reread)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4), route_(route), reread_(std::move(reread)) {
    add_css_class("remove-access");
    button_.set_label(buttonLabel);
    button_.set_halign(Gtk::Align::START);
    button_.signal_clicked().connect([this] {
        if (route_.running() || rereading_) return;
        stillOn_ = false;
        route_.start(qx::GrantRoute::Verb::remove);
        follow();
    });
    append(button_);
    sentence_.set_wrap(true);
    sentence_.set_xalign(0);
    sentence_.add_css_class("dim-label");
    append(sentence_);
    // The end of a run is published before the route counts it over, so the
    // reading is asked on the turn after, with the route at rest.
    watches_.push_back(route_.state.willSet.connect([this](const qx::GrantRoute::State& state) {
        if (state == qx::GrantRoute::State::removed) rereadDue_ = true;
    }));
    watches_.push_back(route_.changed.connect(sigc::mem_fun(*this, &RemoveAccessControl::follow)));
    follow();
}

RemoveAccessControl::~RemoveAccessControl() {
    // The willSet handler holds a bare pointer to this control, so it must not stay connected to
    // the shared route.
    for (auto& watch : watches_) watch.disconnect();
}

void RemoveAccessControl::follow() {
    if (rereadDue_ && !route_.running()) {
        // Cleared before the reading, because rereadOnce() calls follow() again when it finishes
        // and would start a second round.
        rereadDue_ = false;
        rereading_ = true;
        rereadUntil_ = secondsNow() + rereadWindow;
        // The first reading is made at once and the timer starts only if the grant is still on.
        if (rereadOnce()) rereadTimer_ = MainQueue::every(rereadStep, [this] { return rereadOnce(); });
    }
    const bool ours = route_.lastVerb() == qx::GrantRoute::Verb::remove && route_.state.get() != qx::GrantRoute::State::idle;
    button_.set_sensitive(!route_.running() && !rereading_);
    std::string text;
    if (stillOn_)
        text = stillOnText;
    else if (rereading_)
        text = qx::GrantRoute::sentence(qx::GrantRoute::State::checking, 0);
    else if (ours)
        text = route_.sentence();
    sentence_.set_text(text);
    sentence_.set_visible(!text.empty());
}

bool RemoveAccessControl::rereadOnce() {
    const bool on = reread_();
    if (on && secondsNow() < rereadUntil_) return true;
    rereading_ = false;
    stillOn_ = on;
    follow();
    return false;
}

}  // namespace orlen
