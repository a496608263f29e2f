/*
 * Shows a date, a time or both on a menu button's face and edits it in a popover. The bound value
 * is the truth: `reload` copies it into the controls and the face, while `write` builds a new
 * value from the controls, hands it to the binding and reloads. Setting the controls fires the
 * same signals as the user's edits, so `loading_` keeps `reload` from writing back.
 */
#include "QXMenuKit/QXNativeDateField.hpp"

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXNativeTint.hpp"

namespace qx {

std::string QXNativeDateField::text(const Glib::DateTime& v, Components c) {
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Months run from 1 to 12: January gives 12 % 12 = 0 and December 23 % 12 = 11.
    const std::string date = std::string(months[(v.get_month() + 11) % 12]) + " " + std::to_string(v.get_day_of_month()) +
                             ", " + std::to_string(v.get_year());
    const int h = v.get_hour(), m = v.get_minute();
    // Hours 0 and 12 both read as 12, and full hours drop their minutes: 0:00 is "12am", 9:05 is
    // "9:05am", 21:30 is "9:30pm".
    std::string time = std::to_string(h % 12 == 0 ? 12 : h % 12);
    if (m) time += (m < 10 ? ":0" : ":") + std::to_string(m);
    time += h < 12 ? "am" : "pm";
    switch (c) {
        case Components::date: return date;
        case Components::hourMinute: return time;
        case Components::dateAndTime: return date + " " + time;
    }
    return date;
}

QXNativeDateField::QXNativeDateField(std::string label, Binding selection, Components components)
    : Glib::ObjectBase("QXNativeDateField"), label_(std::move(label)), binding_(std::move(selection)),
      components_(components) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label_.c_str(), -1);
    set_child(faceView_);
    set_has_frame(false);
    add_css_class("qx-native-date");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    box->set_margin(8);
    // A control left out here stays a member without a parent, and `write` takes its part from the
    // bound value.
    if (components_ != Components::hourMinute) box->append(calendar_);
    if (components_ != Components::date) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        hour_.set_range(0, 23);
        minute_.set_range(0, 59);
        for (Gtk::SpinButton* s : {&hour_, &minute_}) {
            s->set_increments(1, 5);
            s->set_numeric(true);
            s->set_wrap(true);
            s->signal_value_changed().connect([this] { write(); });
        }
        row->append(hour_);
        row->append(*Gtk::make_managed<Gtk::Label>(":"));
        row->append(minute_);
        box->append(*row);
    }
    calendar_.signal_day_selected().connect([this] { write(); });
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    popover->set_child(*box);
    set_popover(*popover);
    // The style depends on where the field stands, so it is read when the field is mapped.
    signal_map().connect([this] { QXNativeTint::apply(*this, QXEnvironment::of(*this).resolved()); });
    reload();
}

void QXNativeDateField::reload() {
    // Without a getter the present moment stands in for the value.
    const Glib::DateTime v = binding_.get ? binding_.get() : Glib::DateTime::create_now_local();
    loading_ = true;
    calendar_.select_day(v);
    hour_.set_value(v.get_hour());
    minute_.set_value(v.get_minute());
    loading_ = false;
    QXFieldFace face;
    face.text = text(v, components_);
    face.trailing = components_ == Components::hourMinute ? QXGlyph::clock : QXGlyph::calendar;
    face.font = 15 * QXEnvironment::of(*this).appearance.textScale;
    faceView_.setFace(face);
}

void QXNativeDateField::write() {
    if (loading_) return;
    const Glib::DateTime was = binding_.get ? binding_.get() : Glib::DateTime::create_now_local();
    // Parts the user cannot see are carried over: a date-only field keeps hour, minute and
    // seconds, a time-only field keeps the day. Once a time is edited, the seconds become 0.
    const Glib::DateTime day = components_ == Components::hourMinute ? was : calendar_.get_date();
    const int h = components_ == Components::date ? was.get_hour() : static_cast<int>(hour_.get_value());
    const int m = components_ == Components::date ? was.get_minute() : static_cast<int>(minute_.get_value());
    const Glib::DateTime next = Glib::DateTime::create_local(day.get_year(), day.get_month(), day.get_day_of_month(), h,
                                                            m, components_ == Components::date ? was.get_seconds() : 0);
    if (binding_.set) binding_.set(next);
    // Also puts the controls back when there is no setter or the binding kept its old value.
    reload();
}

}  // namespace qx
