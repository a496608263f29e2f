#include "FeedbackSnapshot/FeedbackBannerSnapshot.hpp"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include "Feedback/FeedbackBannerPanel.hpp"
#include "Feedback/FeedbackBannerView.hpp"
#include "Feedback/FeedbackLook.hpp"

namespace orlen {

int FeedbackBannerSnapshot::write(const std::filesystem::path& folder, const Writer& write) {
    int status = 0;
    for (bool dark : {false, true}) {
        const FeedbackLook look = FeedbackLook::forScheme(dark);
        auto css = Gtk::CssProvider::create();
        css->load_from_data(".orlen-feedback-sample { background-color: " + look.background.cssHex() +
                            "; } .orlen-feedback-sample label { color: " + look.secondary.cssHex() + "; }");
        Gtk::Overlay overlay;
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        content->add_css_class("orlen-feedback-sample");
        content->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        content->set_size_request(windowWidth, windowHeight);
        auto* words = Gtk::make_managed<Gtk::Label>("Orlen Player");
        // A provider added to a style context styles that one widget and not its children, so the
        // label needs it as well as the box.
        words->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        words->set_vexpand(true);
        content->append(*words);
        overlay.set_child(*content);
        FeedbackBannerView banner([] {}, [] {});
        FeedbackBannerPanel::placeBanners(overlay);
        overlay.add_overlay(banner);
        banner.show(FeedbackTrigger::screenshot);
        const int written = write(overlay, windowWidth, dark, folder,
                                  std::string("feedback-banner-") + (dark ? "dark" : "light"), 0.6);
        // The banner is a local, not a managed child, so the overlay has to let go of it before
        // its destructor runs.
        overlay.remove_overlay(banner);
        // A failure does not stop the other scheme, and the first one is kept: 5 then 4 gives 5, 0
        // then 4 gives 4.
        if (written != 0 && status == 0) status = written;
    }
    return status;
}

}  // namespace orlen
