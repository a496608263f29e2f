/*
 * Builds the banner's row once, inside a revealer, and then only shows, relabels or hides it. The
 * constructor makes the parts and installs a stylesheet for the whole display, which the
 * destructor takes away again. show() changes just the symbol and the title, since the sentence
 * and buttons are the same for both triggers. Clicks go straight to the two callbacks given at
 * construction; the view does not hide itself, so its owner has to call clear().
 */
#include "Feedback/FeedbackBannerView.hpp"

#include <gtk/gtk.h>

#include "Feedback/FeedbackSymbol.hpp"
#include "OrlenDiagnostics/FeedbackClient.hpp"

namespace orlen {

namespace {

RGB rgb(const FeedbackClient::Color& c) { return RGB::components(c.red, c.green, c.blue); }
std::string hex(const FeedbackClient::Color& c) { return rgb(c).cssHex(); }

// The capsule's fill and the reward sentence's ink are the banner's own, in
// both colour schemes.
std::string css() {
    const auto accent = FeedbackClient::accentColor;
    // The ink is worked out from the accent, so the button's text follows if the accent changes.
    const auto ink = FeedbackClient::accentInk(accent);
    // Each selector starts with the banner's class because the provider reaches all widgets of the
    // display; a bare "button" rule would restyle the whole application.
    return ".orlen-feedback-banner { background-color: rgb(26,28,37); border-radius: 999px;"
           " border: 1px solid rgba(255,255,255,0.14); padding: 10px 14px;"
           " box-shadow: 0 5px 14px rgba(0,0,0,0.45); }"
           ".orlen-feedback-banner .title { color: white; font-size: 13px; font-weight: 600; }"
           ".orlen-feedback-banner .sentence { color: rgb(168,172,184); font-size: 11px; font-weight: 400; }"
           ".orlen-feedback-banner button { background: none; border: none; box-shadow: none; min-height: 0;"
           " min-width: 0; padding: 0; outline: none; }"
           ".orlen-feedback-banner button.tell-us { background-color: " +
           hex(accent) + "; color: " + hex(ink) +
           "; border-radius: 999px; padding: 7px 14px; font-size: 13px; font-weight: 600; }"
           ".orlen-feedback-banner button.tell-us:hover { background-image: linear-gradient(rgba(255,255,255,0.12),"
           " rgba(255,255,255,0.12)); }"
           ".orlen-feedback-banner button.close { border-radius: 999px; }"
           ".orlen-feedback-banner button.close:hover { background-color: rgba(255,255,255,0.10); }";
}

}  // namespace

const char* FeedbackBannerView::rawValue(FeedbackTrigger trigger) {
    // Here and in the two functions below, whatever is not a shake is treated as a screenshot.
    return trigger == FeedbackTrigger::shake ? "shake" : "screenshot";
}
const char* FeedbackBannerView::symbol(FeedbackTrigger trigger) {
    return trigger == FeedbackTrigger::shake ? "iphone.gen3.radiowaves.left.and.right" : "camera.viewfinder";
}
const char* FeedbackBannerView::title(FeedbackTrigger trigger) {
    return trigger == FeedbackTrigger::shake ? "Shake detected" : "Screenshot taken";
}

FeedbackBannerView::FeedbackBannerView(std::function<void()> tellUs, std::function<void()> dismiss) {
    css_ = Gtk::CssProvider::create();
    css_->load_from_data(css());
    // The display keeps its own reference to the provider, so dropping css_ alone would leave the
    // rules in force. Application priority puts them above the theme's.
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_->gobj()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    // Milliseconds.
    set_transition_duration(320);
    // The layer gives the banner its place and width.
    set_halign(Gtk::Align::FILL);
    set_valign(Gtk::Align::START);
    set_focusable(false);
    set_reveal_child(false);

    capsule_.add_css_class("orlen-feedback-banner");
    // These margins match the shadowRoom the panel adds on both sides: a child 492 px wide leaves
    // a capsule of 460. There is no top margin, so the child's top is also the capsule's.
    capsule_.set_margin_start(shadowRoom);
    capsule_.set_margin_end(shadowRoom);
    capsule_.set_margin_bottom(shadowRoom);
    capsule_.set_valign(Gtk::Align::START);

    // The screenshot symbol is only a starting value; show() sets the one for its trigger.
    symbol_ = Gtk::make_managed<FeedbackSymbol>(symbol(FeedbackTrigger::screenshot), 18, 22);
    symbol_->setColor(rgb(FeedbackClient::accentColor));
    capsule_.append(*symbol_);

    title_.add_css_class("title");
    sentence_.add_css_class("sentence");
    sentence_.set_text(rewardSentence);
    for (Gtk::Label* label : {&title_, &sentence_}) {
        label->set_use_markup(false);
        label->set_xalign(0);
        // Words that do not fit end in an ellipsis, so a narrow window shortens the text and keeps
        // both buttons whole.
        label->set_ellipsize(Pango::EllipsizeMode::END);
        // The capsule's width is the panel's; the words take what is left.
        label->set_max_width_chars(1);
        label->set_hexpand(true);
        words_.append(*label);
    }
    words_.set_valign(Gtk::Align::CENTER);
    words_.set_hexpand(true);
    capsule_.append(words_);

    tellUs_.set_label(tellUsLabel);
    tellUs_.add_css_class("tell-us");
    tellUs_.set_valign(Gtk::Align::CENTER);
    // Assistive technology reads this fuller description in place of the short visible label. The
    // -1 ends the property list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(tellUs_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, tellUsDescription, -1);
    tellUs_.signal_clicked().connect(std::move(tellUs));
    capsule_.append(tellUs_);

    auto* cross = Gtk::make_managed<FeedbackSymbol>("xmark", 12, 26);
    cross->setColor(RGB::components(1, 1, 1));
    cross->set_opacity(0.62);
    close_.set_child(*cross);
    close_.add_css_class("close");
    close_.set_size_request(26, 26);
    close_.set_valign(Gtk::Align::CENTER);
    // The button holds only a symbol, so this is the text that names it to assistive technology.
    gtk_accessible_update_property(GTK_ACCESSIBLE(close_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, dismissDescription, -1);
    close_.signal_clicked().connect(std::move(dismiss));
    capsule_.append(close_);

    for (Gtk::Button* button : {&tellUs_, &close_}) {
        // The first setting covers clicks, the second the keyboard as well, so typing stays with
        // the window's own content while the banner is up.
        button->set_focus_on_click(false);
        button->set_focusable(false);
    }
    set_child(capsule_);
    // Hidden until show(), so an idle view draws no capsule.
    capsule_.set_visible(false);
}

FeedbackBannerView::~FeedbackBannerView() {
    // The default display may already be gone at shutdown, and then there is nothing to remove the
    // provider from.
    if (auto* display = gdk_display_get_default())
        gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(css_->gobj()));
}

void FeedbackBannerView::show(FeedbackTrigger trigger) {
    symbol_->setName(symbol(trigger));
    title_.set_text(title(trigger));
    // Visible before the reveal starts, so the slide has content to move. A second show() while
    // open just swaps symbol and title.
    capsule_.set_visible(true);
    showing_ = true;
    set_reveal_child(true);
}

void FeedbackBannerView::clear() {
    showing_ = false;
    set_reveal_child(false);
    // Hiding the capsule at once empties the row without waiting for the closing transition.
    capsule_.set_visible(false);
}

}  // namespace orlen
