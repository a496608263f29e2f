/*
 * Builds a fixed column of icon, texts and two buttons once, then changes only the texts, the
 * focus and the retry note. Mouse clicks, keys and the verbs of press end in the same clicked
 * handlers, which run the callbacks given at construction. The note comes on in tryAgain and goes
 * with the next show, so a repeated failure is reported by calling show again.
 */
#include "MainWindow/PageFailureCard.hpp"

#include "Core/CompilerAlarms.hpp"

namespace orlen {

PageFailureCard::PageFailureCard(Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), actions_(std::move(actions)) {
    add_css_class("orlen-failure-card");
    set_hexpand(true);
    set_vexpand(true);
    set_valign(Gtk::Align::FILL);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    column->add_css_class("orlen-failure-column");
    column->set_halign(Gtk::Align::CENTER);
    column->set_valign(Gtk::Align::CENTER);
    column->set_vexpand(true);

    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("network-error-symbolic");
    icon->add_css_class("orlen-failure-icon");
    icon->set_pixel_size(72);
    // The title says what the picture shows.
    g_object_set(icon->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    column->append(*icon);

    title_ = Gtk::make_managed<Gtk::Label>();
    g_object_set(title_->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr);
    title_->add_css_class("orlen-failure-title");
    title_->set_wrap(true);
    title_->set_justify(Gtk::Justification::CENTER);
    title_->set_max_width_chars(30);
    column->append(*title_);

    detail_ = Gtk::make_managed<Gtk::Label>();
    detail_->add_css_class("orlen-failure-detail");
    detail_->set_wrap(true);
    detail_->set_justify(Gtk::Justification::CENTER);
    detail_->set_max_width_chars(44);
    column->append(*detail_);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    row->add_css_class("orlen-failure-actions");
    row->set_halign(Gtk::Align::CENTER);
    tryAgain_ = Gtk::make_managed<Gtk::Button>(PageFailure::tryAgain);
    tryAgain_->add_css_class("orlen-failure-primary");
    tryAgain_->signal_clicked().connect([this] { tryAgain(); });
    back_ = Gtk::make_managed<Gtk::Button>(PageFailure::backToChannels);
    back_->add_css_class("orlen-failure-secondary");
    back_->signal_clicked().connect([this] {
        // An empty callback makes the press do nothing.
        if (actions_.backToChannels) actions_.backToChannels();
    });
    row->append(*tryAgain_);
    row->append(*back_);
    column->append(*row);

    note_ = Gtk::make_managed<Gtk::Label>(PageFailure::trying);
    note_->add_css_class("orlen-failure-note");
    note_->set_visible(false);
    column->append(*note_);

    append(*column);
    // Focus is taken only while the card is mapped, so it is asked for at each map; a focusFirst
    // call before that returns without effect.
    signal_map().connect([this] { focusFirst(); });
}

void PageFailureCard::show(const PageFailure& failure, const std::string& channel) {
    title_->set_text(failure.title(channel));
    detail_->set_text(failure.detail(channel));
    note_->set_visible(false);
}

void PageFailureCard::setTelevision(bool on) {
    if (on)
        add_css_class("orlen-failure-tv");
    else
        remove_css_class("orlen-failure-tv");
}

void PageFailureCard::focusFirst() {
    if (get_mapped()) tryAgain_->grab_focus();
}

void PageFailureCard::tryAgain() {
    // The note goes on before the callback runs. If the retry fails at once and show is called
    // from inside the callback, show's hiding then comes last; the other way round the note would
    // stay up after the retry had ended.
    note_->set_visible(true);
    if (actions_.tryAgain) actions_.tryAgain();
}

ORLEN_STRING_COPY_ALARMS_OFF
std::string PageFailureCard::press(const std::string& verb) {
    // The two buttons form one row, so left and up both mean the first, right and down the second.
    // Repeating a direction stays on the same button instead of wrapping round.
    if (verb == "left" || verb == "up") {
        tryAgain_->grab_focus();
        return std::string("on ") + PageFailure::tryAgain;
    }
    if (verb == "right" || verb == "down") {
        back_->grab_focus();
        return std::string("on ") + PageFailure::backToChannels;
    }
    // Pressed at once, as a click would (a button's own activation clicks
    // only after its pressed look has shown).
    if (verb == "back") {
        g_signal_emit_by_name(back_->gobj(), "clicked");
        return "back to the channels";
    }
    if (verb == "select") {
        // Only focus on the back button chooses it. "right" then "select" goes back to the
        // channels, while "select" with the focus on neither button tries the page again.
        if (back_->has_focus()) {
            g_signal_emit_by_name(back_->gobj(), "clicked");
            return "back to the channels";
        }
        g_signal_emit_by_name(tryAgain_->gobj(), "clicked");
        return "trying the page again";
    }
    return "nothing that way on this card";
}
ORLEN_STRING_COPY_ALARMS_ON

}  // namespace orlen
