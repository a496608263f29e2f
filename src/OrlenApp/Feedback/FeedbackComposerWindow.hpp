#pragma once
// The one "Send Feedback" window. Asking for it while one is open raises the
// open one and drops the new intent and picture; otherwise a new window opens
// 460 × 580 (not resizable), over the front window, with a fresh composer
// whose contact is this run's remembered address, else the stored one.
// Closing it, from its title bar or from the composer, forgets it. Once the
// application will terminate none opens. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <glibmm/refptr.h>
#include <sigc++/connection.h>

#include "Feedback/FeedbackView.hpp"

namespace Gtk {
class Application;
class Window;
}

namespace orlen {

class Defaults;
struct LifeCycle;

class FeedbackComposerWindow {
public:
    static constexpr int width = 460;
    static constexpr int height = 580;

    struct Services {
        FeedbackView::Services view;
        // The preferences the stored contact is read from.
        const Defaults& standard;
        // The application the window belongs to (none: a window of its own).
        Glib::RefPtr<Gtk::Application> application;
        // The window the composer opens over (none: over nothing).
        std::function<Gtk::Window*()> frontWindow;
        // The application's life cycle, whose will-terminate ends the
        // composer's openings (none: it opens for as long as it lives).
        LifeCycle* life = nullptr;
    };

    explicit FeedbackComposerWindow(Services services);
    ~FeedbackComposerWindow();
    FeedbackComposerWindow(const FeedbackComposerWindow&) = delete;
    FeedbackComposerWindow& operator=(const FeedbackComposerWindow&) = delete;

    void present(FeedbackIntent intent, std::optional<std::string> screenshot);

    // The open composer's window and view; null when none is open.
    Gtk::Window* window() const;
    FeedbackView* view() const;

private:
    struct Open;
    void open(FeedbackIntent intent, std::optional<std::string> screenshot);
    void closed(Open* which);

    Services services_;
    std::unique_ptr<Open> current_;
    bool ending_ = false;
    sigc::connection terminating_;
};

}  // namespace orlen
