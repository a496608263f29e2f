/*
 * Picks an icon, heading and sentence for a pane with nothing to list, then lays them out once as
 * a centred column; showing another look takes a new widget.
 */
#include "Library/EmptyLibraryState.hpp"

#include "MediaShell/TextStyle.hpp"

namespace orlen {

EmptyLibraryState::Look EmptyLibraryState::look(bool hasPeers, const std::optional<std::string>& note) {
    if (note) return {"exclamationmark.triangle", "Nothing to show yet", *note};
    if (hasPeers) return {"magnifyingglass", "Nothing matches", "Try a different search, or switch modes."};
    return {"person.2", "No libraries yet",
            "Open this app on another device in your home and it will appear here automatically."};
}

EmptyLibraryState::EmptyLibraryState(const Palette& palette, bool hasPeers, std::optional<std::string> note)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 9), look_(look(hasPeers, note)) {
    set_valign(Gtk::Align::CENTER);
    set_halign(Gtk::Align::CENTER);
    append(*Gtk::make_managed<SymbolView>(look_.symbol, 30, palette.textSecondary));
    title_.set_text(look_.title);
    TextStyles::apply(title_, TextStyle::title3, palette.textPrimary);
    append(title_);
    message_.set_text(look_.message);
    message_.set_justify(Gtk::Justification::CENTER);
    message_.set_wrap(true);
    // With no width limit the label would ask for the length of its unwrapped sentence and this
    // centred box would grow to match. Limited to one character, it settles on the 340 pixels
    // requested next and wraps there.
    message_.set_max_width_chars(1);
    message_.set_size_request(340, -1);
    TextStyles::apply(message_, TextStyle::callout, palette.textSecondary);
    append(message_);
}

}  // namespace orlen
