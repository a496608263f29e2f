#include "Settings/HelpLine.hpp"

#include "Settings/SettingsKitStyle.hpp"
#include "Settings/SettingsMuted.hpp"

namespace orlen {

HelpLine::HelpLine(const SettingsContext& context, const std::string& text) : Gtk::Label(text) {
    if (context.density == SettingsDensity::dense) {
        set_visible(false);
        return;
    }
    SettingsKitStyle::install(*this);
    add_css_class(SettingsKitStyle::callout);
    set_wrap(true);
    set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    set_lines(maxLines);
    set_ellipsize(Pango::EllipsizeMode::END);
    set_xalign(0);
    set_halign(Gtk::Align::FILL);
    set_hexpand(true);
    // Asks for no more than a readable width; given more, it spans all of it.
    set_max_width_chars(50);
    settingsMuted(*this, context.appearance);
}

}  // namespace orlen
