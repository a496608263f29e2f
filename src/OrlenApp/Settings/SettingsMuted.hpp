#pragma once
// The settings screens' muted warm grey for secondary text, by colour scheme.
#include <gdkmm/rgba.h>

namespace Gtk {
class Label;
}

namespace orlen {

struct SettingsMuted {
    // sRGB 172/165/149 in the dark scheme, 101/94/73 otherwise; opaque.
    static Gdk::RGBA color(bool dark);
};

// Draws the label's text in the muted grey (changes nothing else).
void settingsMuted(Gtk::Label& label, bool dark);

}  // namespace orlen
