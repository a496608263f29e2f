/*
 * Opens the composer from a menu with a window picture attached, sharing the banner's choice of
 * anchor window.
 */
#include "Feedback/FeedbackMenu.hpp"

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include "Feedback/FeedbackBannerPanel.hpp"
#include "Feedback/FeedbackComposerWindow.hpp"
#include "Feedback/FeedbackWindowSnapshot.hpp"

namespace orlen {

FeedbackMenu::FeedbackMenu(Glib::RefPtr<Gtk::Application> application, FeedbackComposerWindow& composer)
    : application_(std::move(application)), composer_(composer) {}

Gtk::Window* FeedbackMenu::anchorWindow() const {
    return FeedbackBannerPanel::anchorWindow(application_, composer_.window(), nullptr);
}

void FeedbackMenu::open() {
    Gtk::Window* anchor = anchorWindow();
    if (!anchor && application_) anchor = application_->get_active_window();
    // The capture is an argument, so it is finished before present is entered and this call cannot
    // put the composer into its own picture.
    composer_.present(FeedbackIntent::idea, FeedbackWindowSnapshot::capture(anchor));
}

}  // namespace orlen
