#pragma once
// The just-updated toast's content: a row, 10 px between items, padded 14 px
// left and right and 10 above and below on the regular material (corner
// radius 10): the icon (22 × 22, when there is one), "<appName> updated to
// <version>", then only with a notes page a middle dot and the link "See
// what's new", and a close button. It tells `onHover` when the pointer comes
// onto it (true) and leaves it (false). Main thread only.
#include <functional>
#include <optional>
#include <string>

#include <gdkmm/paintable.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace qx {

class QXUpdateToastView : public Gtk::Box {
public:
    static constexpr const char* linkTitle = "See what's new";
    static constexpr const char* dot = "\u00b7";
    static constexpr const char* closeDescription = "Close";

    struct Actions {
        std::function<void(bool inside)> onHover;
        std::function<void()> onClose;
        std::function<void(const std::string& uri)> openURI;
    };

    QXUpdateToastView(std::string appName, std::string version, std::optional<std::string> notesURL,
                      Glib::RefPtr<Gdk::Paintable> icon, Actions actions);

    static std::string line(const std::string& appName, const std::string& version);

    Gtk::Label& lineLabel() { return line_; }
    // None without a notes page.
    Gtk::Label* dotLabel() { return dot_; }
    Gtk::Button* link() { return link_; }
    Gtk::Button& closeButton() { return close_; }
    const std::optional<std::string>& notesURL() const { return notesURL_; }

private:
    std::optional<std::string> notesURL_;
    Actions actions_;
    Gtk::Image icon_;
    Gtk::Label line_;
    Gtk::Label* dot_ = nullptr;
    Gtk::Button* link_ = nullptr;
    Gtk::Button close_;
};

}  // namespace qx
