#pragma once
// The pending-update card: a column 380 px wide, centred, 14 px between its
// rows, padded 32 px left and right, 28 above and 24 below: the icon (64 ×
// 64, when there is one), the title "<appName> <version> is ready", the
// staged update's notes or the fixed sentence (wrapped, never cut), the link
// "See what's new" (the staged update's notes page, else the experience's;
// absent when neither), the checkbox "From now on, update silently even while
// I'm working", and the buttons: "Later" (not for a critical update; Escape)
// and "Update Now" (the primary look on the accent; Return).
//
// The checkbox starts from "QXUpdateSilentWhenActive" (off when unset) as the
// card is made, and every change writes the key at once, whichever button is
// pressed later. Main thread only.
#include <functional>
#include <optional>
#include <string>

#include <gdkmm/paintable.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "QXMenuKit/QXChildRelease.hpp"
#include "QXMenuKit/QXColor.hpp"

namespace qx {

class QXUpdateService;

class QXUpdateCardView : public Gtk::Widget {
public:
    static constexpr int width = 380;
    static constexpr const char* fixedBody =
        "Downloaded and verified in the background. One quick relaunch finishes it.";
    static constexpr const char* linkTitle = "See what's new";
    static constexpr const char* silentTitle = "From now on, update silently even while I'm working";
    static constexpr const char* laterTitle = "Later";
    static constexpr const char* updateNowTitle = "Update Now";

    struct Services {
        // The staged update's notes, page and critical mark; the store the
        // checkbox writes.
        QXUpdateService& updater;
        // The experience's release-notes page, used when the update names none.
        std::optional<std::string> notesURL;
        std::function<void(const std::string& uri)> openURI;
    };

    QXUpdateCardView(Services services, std::string appName, std::string version, QXColor accent,
                     Glib::RefPtr<Gdk::Paintable> icon, std::function<void()> onLater,
                     std::function<void()> onUpdateNow);
    ~QXUpdateCardView() override;

    static std::string title(const std::string& appName, const std::string& version);

    // What the card shows.
    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& bodyLabel() { return body_; }
    // None when the card has no link.
    Gtk::Button* link() { return link_; }
    const std::optional<std::string>& linkTarget() const { return linkTarget_; }
    Gtk::CheckButton& silentBox() { return silent_; }
    // None for a critical update.
    Gtk::Button* laterButton() { return later_; }
    Gtk::Button& updateNowButton() { return updateNow_; }
    bool silentFromNowOn() const { return silent_.get_active(); }

protected:
    // Exactly `width` wide; as tall as every row needs at that width.
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    Services services_;
    std::string appName_;
    // The rows, padded inside the card.
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 14};
    std::string version_;
    Gtk::Image icon_;
    Gtk::Label title_;
    Gtk::Label body_;
    Gtk::Button* link_ = nullptr;
    std::optional<std::string> linkTarget_;
    Gtk::CheckButton silent_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Button* later_ = nullptr;
    Gtk::Button updateNow_;
    std::function<void()> onLater_;
    std::function<void()> onUpdateNow_;
    QXChildRelease release_{*this};  // last: the column goes from the card before its rows go
};

}  // namespace qx
