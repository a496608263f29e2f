/*
 * Builds a two-label row in which the first label takes the spare width and pushes the value to
 * the far edge.
 */
#include "Settings/SettingsValue.hpp"

#include "Settings/SettingsMuted.hpp"

namespace orlen {

SettingsValue::SettingsValue(const SettingsContext& context, const std::string& label, const std::string& value)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12), label_(label), value_(value) {
    label_.set_xalign(0);
    label_.set_hexpand(true);
    value_.set_xalign(1);
    value_.set_wrap(true);
    // A long value without spaces can still break, between characters.
    value_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    value_.set_justify(Gtk::Justification::RIGHT);
    settingsMuted(value_, context.appearance);
    append(label_);
    append(value_);
}

}  // namespace orlen
