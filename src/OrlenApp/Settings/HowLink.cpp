/*
 * Shows an explanation in a popover parented to the link button itself. Presses go through
 * toggle(), which works from open_, and the popover's closed signal resets that flag when it is
 * dismissed by other means.
 */
#include "Settings/HowLink.hpp"

#include "Settings/SettingsKitStyle.hpp"
#include "Settings/SettingsMuted.hpp"

namespace orlen {

HowLink::HowLink(const SettingsContext& context, const std::string& title, const std::string& text)
    : Gtk::Button(title),
      frame_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0)),
      text_(Gtk::make_managed<Gtk::Label>(text)) {
    orlenLink(*this, context.appearance, std::nullopt, false);
    add_css_class(SettingsKitStyle::callout);

    // A fixed width: the label asks for no more than its 360 however long the
    // text, and wraps anywhere it must, so only the height grows.
    text_->add_css_class(SettingsKitStyle::callout);
    text_->set_wrap(true);
    text_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    text_->set_max_width_chars(1);
    text_->set_size_request(textWidth, -1);
    text_->set_xalign(0);
    text_->set_valign(Gtk::Align::START);
    text_->set_margin(padding);
    frame_->append(*text_);

    popover_.add_css_class(SettingsKitStyle::howPopover);
    popover_.set_position(Gtk::PositionType::BOTTOM);
    popover_.set_child(*frame_);
    popover_.set_parent(*this);
    // Without this, a popover dismissed by a click elsewhere would leave open_ true, and the next
    // press would close instead of open.
    popover_.signal_closed().connect([this] { open_ = false; });
    signal_clicked().connect([this] { toggle(); });
}

HowLink::~HowLink() = default;

// A popover attached with set_parent() must be unparented before its parent is finalized. The
// parent check makes a repeated call harmless.
void HowLink::letGo() {
    if (popover_.get_parent()) popover_.unparent();
}

void HowLink::toggle() {
    if (open_) {
        popover_.popdown();
        open_ = false;
        return;
    }
    open_ = true;
    popover_.popup();
}

}  // namespace orlen
