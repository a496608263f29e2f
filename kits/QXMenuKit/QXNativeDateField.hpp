#pragma once
// The toolkit's own date entry in the kit's look. GTK 4.8 has no compact
// date picker, so a menu button (its face a kit field showing the date)
// opens a popover with a Gtk::Calendar and, when the components include the
// time, hour and minute spin buttons; accent-tinted through the kit's style
// sheet.
#include <functional>
#include <string>

#include <glibmm/datetime.h>
#include <gtkmm/calendar.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/spinbutton.h>

#include "QXMenuKit/QXFieldFace.hpp"

namespace qx {

class QXNativeDateField : public Gtk::MenuButton {
public:
    enum class Components { date, hourMinute, dateAndTime };
    struct Binding {
        std::function<Glib::DateTime()> get;
        std::function<void(const Glib::DateTime&)> set;
    };

    QXNativeDateField(std::string label, Binding selection, Components components);

    // The face's text for a value: "Dec 14, 2026", "9:30pm", or both.
    static std::string text(const Glib::DateTime& value, Components components);

    const QXFieldFace& face() const { return faceView_.face(); }
    Gtk::Calendar* calendar() { return components_ == Components::hourMinute ? nullptr : &calendar_; }
    Gtk::SpinButton* hour() { return components_ == Components::date ? nullptr : &hour_; }
    Gtk::SpinButton* minute() { return components_ == Components::date ? nullptr : &minute_; }
    // After the bound value changed elsewhere.
    void reload();

private:
    void write();

    std::string label_;
    Binding binding_;
    Components components_;
    QXFieldFaceView faceView_;
    Gtk::Calendar calendar_;
    Gtk::SpinButton hour_, minute_;
    bool loading_ = false;
};

}  // namespace qx
