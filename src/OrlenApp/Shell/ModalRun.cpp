/*
 * Runs dialogs as nested GLib main loops. Each `run` keeps its frame in a local variable, pushes a
 * pointer to it on `frames_` and blocks its caller; code running inside the loop ends it through
 * `stop` or `abort`, which reach the newest frame alone.
 */
#include "Shell/ModalRun.hpp"

#include <vector>

#include "Platform/AppActivation.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

struct ModalRun::Frame {
    Gtk::Window* window;
    GMainLoop* loop;
    Outcome outcome = Outcome::stopped;
};

// Quitting only asks the loop to return; `run` takes the frame off the list afterwards. A second
// call before that happens meets the same frame, and the later outcome wins.
void ModalRun::end(Outcome outcome) {
    if (frames_.empty()) return;
    Frame* top = frames_.back();
    top->outcome = outcome;
    g_main_loop_quit(top->loop);
}

ModalRun::Outcome ModalRun::run(Gtk::Window& window, Gtk::Window* parent) {
    Frame frame{&window, g_main_loop_new(nullptr, FALSE)};
    frames_.push_back(&frame);
    window.set_modal(true);
    if (parent) window.set_transient_for(*parent);
    // Closing the dialog by its title bar ends the run like its button.
    auto closing = window.signal_close_request().connect(
        sigc::track_object([this, &frame] {
            // A close request on an outer dialog does nothing while another run is on top of it.
            if (!frames_.empty() && frames_.back() == &frame) g_main_loop_quit(frame.loop);
            // True keeps GTK's own close handling from running; `run` hides the window itself.
            return true;
        }, *this),
        false);
    AppActivation::activate(G_OBJECT(window.gobj()));
    {
        // Standard timers wait for the end of the session.
        MainQueue::ModalSession session;
        g_main_loop_run(frame.loop);
    }
    // The handler refers to the local `frame`, so it must go before `run` returns.
    closing.disconnect();
    window.set_visible(false);
    std::erase(frames_, &frame);
    g_main_loop_unref(frame.loop);
    return frame.outcome;
}

void ModalRun::stop() { end(Outcome::stopped); }
void ModalRun::abort() { end(Outcome::aborted); }

Gtk::Window* ModalRun::innermost() const { return frames_.empty() ? nullptr : frames_.back()->window; }

std::optional<std::string> ModalRun::innermostTitle() const {
    auto* w = innermost();
    if (!w) return std::nullopt;
    return std::string(w->get_title());
}

ModalRun::Outcome Alert::run(ModalRun& modals, const std::string& message, const std::string& informative,
                             Gtk::Window* parent) {
    Gtk::Window window;
    window.set_title(message);
    window.set_resizable(false);
    window.set_default_size(380, -1);
    Gtk::Box box(Gtk::Orientation::VERTICAL, 10);
    box.set_margin(20);
    Gtk::Label heading;
    // Only the heading is parsed as markup, so only the message needs escaping.
    heading.set_markup("<b>" + Glib::Markup::escape_text(message) + "</b>");
    heading.set_wrap(true);
    heading.set_xalign(0);
    Gtk::Label detail(informative);
    detail.set_wrap(true);
    detail.set_xalign(0);
    Gtk::Button ok("OK");
    ok.set_halign(Gtk::Align::END);
    ok.add_css_class("suggested-action");
    ok.signal_clicked().connect([&modals] { modals.stop(); });
    box.append(heading);
    box.append(detail);
    box.append(ok);
    window.set_child(box);
    window.set_default_widget(ok);
    return modals.run(window, parent);
}

}  // namespace orlen
