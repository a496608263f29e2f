#include "Feedback/FeedbackMenu.hpp"

#include <vector>

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include "Feedback/FeedbackComposerWindow.hpp"
#include "Feedback/FeedbackWindowSnapshot.hpp"

namespace orlen {

FeedbackMenu::FeedbackMenu(Glib::RefPtr<Gtk::Application> application, FeedbackComposerWindow& composer)
    : application_(std::move(application)), composer_(composer) {}

Gtk::Window* FeedbackMenu::anchorWindow() const {
    if (!application_) return nullptr;
    std::vector<Gtk::Window*> candidates;
    if (Gtk::Window* active = application_->get_active_window()) candidates.push_back(active);
    for (Gtk::Window* window : application_->get_windows()) candidates.push_back(window);
    for (Gtk::Window* window : candidates) {
        if (!window->get_visible() || !window->get_mapped() || window == composer_.window() || window->get_modal())
            continue;
        if (window->get_width() < smallestWidth || window->get_height() < smallestHeight) continue;
        return window;
    }
    return nullptr;
}

void FeedbackMenu::open() {
    Gtk::Window* anchor = anchorWindow();
    if (!anchor && application_) anchor = application_->get_active_window();
    composer_.present(FeedbackIntent::idea, FeedbackWindowSnapshot::capture(anchor));
}

}  // namespace orlen
