#include "Feedback/FeedbackComposerWindow.hpp"

#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include "Platform/AppActivation.hpp"
#include "Feedback/FeedbackCopy.hpp"
#include "Shell/LifeCycle.hpp"

namespace orlen {

// The window is the toolkit's to destroy when it closes (it is managed: its
// wrapper and the view go with it).
struct FeedbackComposerWindow::Open {
    Gtk::Window* window = nullptr;
    FeedbackView* view = nullptr;
};

FeedbackComposerWindow::FeedbackComposerWindow(Services services) : services_(std::move(services)) {
    // The desktop notification's "Tell us" may come in the quit's last turns.
    if (services_.life) terminating_ = services_.life->willTerminate.connect([this] { ending_ = true; });
}

FeedbackComposerWindow::~FeedbackComposerWindow() {
    terminating_.disconnect();
    if (current_) {
        Gtk::Window* window = current_->window;
        current_.reset();
        gtk_window_destroy(window->gobj());
    }
}

Gtk::Window* FeedbackComposerWindow::window() const { return current_ ? current_->window : nullptr; }

FeedbackView* FeedbackComposerWindow::view() const { return current_ ? current_->view : nullptr; }

void FeedbackComposerWindow::present(FeedbackIntent intent, std::optional<std::string> screenshot) {
    if (ending_) return;
    if (current_) {
        AppActivation::activate(G_OBJECT(current_->window->gobj()));
        return;
    }
    open(intent, std::move(screenshot));
}

void FeedbackComposerWindow::open(FeedbackIntent intent, std::optional<std::string> screenshot) {
    auto made = std::make_unique<Open>();
    Open* which = made.get();
    made->window = Gtk::make_managed<Gtk::Window>();
    Gtk::Window& window = *made->window;
    window.set_title(FeedbackCopy::windowTitle);
    window.set_default_size(width, height);
    window.set_resizable(false);
    window.set_hide_on_close(false);

    FeedbackView::Inputs inputs;
    inputs.intent = intent;
    inputs.screenshot = std::move(screenshot);
    const auto assigned = services_.view.client.assignedContactEmail();
    inputs.contact = assigned && !assigned->empty() ? *assigned
                                                    : services_.view.client.resolveContactEmail(services_.standard);
    inputs.onClose = [&window] { window.close(); };
    made->view = Gtk::make_managed<FeedbackView>(services_.view, std::move(inputs));
    window.set_child(*made->view);

    window.signal_close_request().connect(
        [this, which] {
            closed(which);
            return false;
        },
        false);
    current_ = std::move(made);
    if (services_.application) services_.application->add_window(window);
    // GTK places windows itself: the composer stands over the front window.
    if (services_.frontWindow)
        if (Gtk::Window* front = services_.frontWindow(); front && front != &window) window.set_transient_for(*front);
    AppActivation::activate(G_OBJECT(window.gobj()));
}

void FeedbackComposerWindow::closed(Open* which) {
    // Forgotten at once; the toolkit destroys the window once the signal returns.
    if (current_ && current_.get() == which) current_.reset();
}

}  // namespace orlen
