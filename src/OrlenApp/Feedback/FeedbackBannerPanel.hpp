#pragma once
// Where the screenshot banner shows. Each of our top-level windows gets one
// banner layer (an overlay over its content, made the first time the banner
// goes to it and kept); the banner moves to the anchor window's layer,
// centred, its top 6 px below the top of the content, clamp(W - 24, 280,
// 460) wide. With no anchor window the offer becomes a desktop notification
// "Screenshot taken" with a "Tell us" action, withdrawn by hide(). Main
// thread only.
#include <functional>
#include <memory>
#include <string>

#include <glibmm/refptr.h>
#include <sigc++/trackable.h>

#include "Feedback/FeedbackBannerView.hpp"

namespace Gtk {
class Application;
class Overlay;
class Window;
}

namespace orlen {

class FeedbackBannerPanel : public sigc::trackable {
public:
    static constexpr int smallestWidth = 280;
    static constexpr int smallestHeight = 120;
    static constexpr int widestBanner = 460;
    static constexpr int sideRoom = 24;
    static constexpr int belowTop = 6;
    static constexpr const char* notificationID = "orlen-feedback-banner";
    static constexpr const char* tellUsAction = "feedback-tell-us";

    struct Services {
        Glib::RefPtr<Gtk::Application> application;
        // The open composer's window (none: none open); never an anchor.
        std::function<Gtk::Window*()> composerWindow;
        // The application's main window, if any.
        std::function<Gtk::Window*()> mainWindow;
        // The banner's buttons (and the notification's action).
        std::function<void()> tellUs;
        std::function<void()> dismiss;
    };

    // The banner's width over a window `windowWidth` wide.
    static int bannerWidth(int windowWidth);
    // Places `overlay`'s banner (centred, 6 px below its top, bannerWidth
    // wide) whenever the overlay lays out.
    static void placeBanners(Gtk::Overlay& overlay);
    // The window the banner belongs to: the active window, then the main
    // window, then our windows most recently active first; the first that is
    // shown, mapped and not minimised, is not the composer, is not modal and
    // is at least 280 × 120. None when no window qualifies.
    static Gtk::Window* anchorWindow(const Glib::RefPtr<Gtk::Application>& application, Gtk::Window* composer,
                                     Gtk::Window* main);

    explicit FeedbackBannerPanel(Services services);
    ~FeedbackBannerPanel();
    FeedbackBannerPanel(const FeedbackBannerPanel&) = delete;
    FeedbackBannerPanel& operator=(const FeedbackBannerPanel&) = delete;

    Gtk::Window* anchorWindow() const;
    // Shows the banner for `trigger` over the anchor window, or as a notification.
    void show(FeedbackTrigger trigger);
    void hide();

    // The window the banner is on (none: hidden or a notification).
    Gtk::Window* anchor() const { return anchor_; }
    bool notified() const { return notified_; }
    // The banner, made by the first show().
    FeedbackBannerView* view() const { return view_.get(); }

private:
    void make();
    Gtk::Overlay& layer(Gtk::Window& window);

    Services services_;
    std::unique_ptr<FeedbackBannerView> view_;
    Gtk::Window* anchor_ = nullptr;
    bool notified_ = false;
};

}  // namespace orlen
