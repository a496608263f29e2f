#include "Shell/ModalRun.hpp"

#include <vector>

#include "Platform/AppActivation.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

namespace {
struct Frame {
    Gtk::Window* window;
    GMainLoop* loop;
    ModalRun::Outcome outcome = ModalRun::Outcome::stopped;
};
std::vector<Frame*>& frames() {
    static std::vector<Frame*> stack;
    return stack;
}
void end(ModalRun::Outcome outcome) {
    if (frames().empty()) return;
    Frame* top = frames().back();
    top->outcome = outcome;
    g_main_loop_quit(top->loop);
}
}  // namespace

ModalRun::Outcome ModalRun::run(Gtk::Window& window, Gtk::Window* parent) {
    Frame frame{&window, g_main_loop_new(nullptr, FALSE)};
    frames().push_back(&frame);
    window.set_modal(true);
    if (parent) window.set_transient_for(*parent);
    // Closing the dialog by its title bar ends the run like its button.
    auto closing = window.signal_close_request().connect(
        [&frame] {
            if (!frames().empty() && frames().back() == &frame) g_main_loop_quit(frame.loop);
            return true;
        },
        false);
    AppActivation::activate(G_OBJECT(window.gobj()));
    {
        // Standard timers wait for the end of the session.
        MainQueue::ModalSession session;
        g_main_loop_run(frame.loop);
    }
    closing.disconnect();
    window.set_visible(false);
    std::erase(frames(), &frame);
    g_main_loop_unref(frame.loop);
    return frame.outcome;
}

void ModalRun::stop() { end(Outcome::stopped); }
void ModalRun::abort() { end(Outcome::aborted); }

Gtk::Window* ModalRun::current() { return frames().empty() ? nullptr : frames().back()->window; }

std::optional<std::string> ModalRun::currentTitle() {
    auto* w = current();
    if (!w) return std::nullopt;
    return std::string(w->get_title());
}

ModalRun::Outcome Alert::run(const std::string& message, const std::string& informative, Gtk::Window* parent) {
    Gtk::Window window;
    window.set_title(message);
    window.set_resizable(false);
    window.set_default_size(380, -1);
    Gtk::Box box(Gtk::Orientation::VERTICAL, 10);
    box.set_margin(20);
    Gtk::Label heading;
    heading.set_markup("<b>" + Glib::Markup::escape_text(message) + "</b>");
    heading.set_wrap(true);
    heading.set_xalign(0);
    Gtk::Label detail(informative);
    detail.set_wrap(true);
    detail.set_xalign(0);
    Gtk::Button ok("OK");
    ok.set_halign(Gtk::Align::END);
    ok.add_css_class("suggested-action");
    ok.signal_clicked().connect([] { ModalRun::stop(); });
    box.append(heading);
    box.append(detail);
    box.append(ok);
    window.set_child(box);
    window.set_default_widget(ok);
    return ModalRun::run(window, parent);
}

}  // namespace orlen
