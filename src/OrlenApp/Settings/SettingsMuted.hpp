#pragma once
// The settings screens' text colours and the modifiers every pane shares: the
// muted warm grey (also the help lines' colour), the primary text colour, the
// placeholder hint of a text field and the link look of a button. Those made
// with an appearance follow its colour scheme as it changes. Main thread only.
#include <optional>
#include <string>

#include <gdkmm/rgba.h>

#include "MediaShell/Palette.hpp"

namespace Gtk {
class Button;
class Label;
class Widget;
}  // namespace Gtk

namespace orlen {

class Appearance;

struct SettingsMuted {
    // sRGB 172/165/149 in the dark scheme, 101/94/73 otherwise; opaque.
    static Gdk::RGBA color(bool dark);
};

// Draws the label's text in the muted grey (changes nothing else).
void settingsMuted(Gtk::Label& label, bool dark);
// Draws the widget's text in the muted grey of the scheme in force, now and
// after every switch between light and dark.
void settingsMuted(Gtk::Widget& widget, Appearance& appearance);
// The help texts' colour (help lines and the help of other sheets): the muted
// grey, one colour for both.
inline void helpStyle(Gtk::Widget& widget, Appearance& appearance) { settingsMuted(widget, appearance); }
// The same with the palette's primary text colour.
void settingsPrimary(Gtk::Widget& widget, Appearance& appearance);
// Shows `text` in the muted grey in the text field (an entry or a password
// entry) while it is empty: the field's own placeholder, so clicks reach the
// field and assistive technology does not read it as the field's content.
void settingsHint(Gtk::Widget& field, const std::string& text, Appearance& appearance);
// Turns the button into a link: flat, its text underlined in its own colour,
// drawn in `palette`'s link colour (without one, the link colour of the scheme
// in force, following switches), with the pointing-hand cursor; announced as a
// link when `opensWeb`, else it stays a button. Apply it before the button is
// shown.
void orlenLink(Gtk::Button& button, Appearance& appearance, const std::optional<Palette>& palette, bool opensWeb);

}  // namespace orlen
