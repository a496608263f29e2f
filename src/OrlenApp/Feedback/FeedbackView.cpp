/*
 * Builds the feedback composer as a stack of two pages: the form, made at construction, and a
 * thank-you page made only once a report is accepted. The builders register labels and symbols in
 * lists; restyle() colours those and then calls refresh(), which derives everything that depends
 * on the current state. Input handlers change a field and call refresh() instead of touching
 * widgets one by one. submit() uploads the screenshot if wanted, sends the report, and hands the
 * outcome to finish(), which either shows the banner or switches pages. Callbacks that may outlive
 * the view check a shared alive flag first.
 */
#include "Feedback/FeedbackView.hpp"

#include <algorithm>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gdkmm/clipboard.h>
#include <gdkmm/texture.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/overlay.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include "Feedback/FeedbackCopy.hpp"
#include "Feedback/FeedbackSymbol.hpp"
#include "MediaShell/TextStyle.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/GObjectOwner.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

namespace {

using Ink = FeedbackLook::Ink;

// The composer's text roles, in the application's fixed sizes.
constexpr double title2 = 17, title3 = 15, body = 13, subheadline = 12, footnote = 10, caption = 10;

// Gives assistive technology a name for widgets whose visible content does not say enough, such as
// a button holding only a symbol. The trailing -1 ends the variable argument list and must stay
// last.
void accessibleLabel(Gtk::Widget& widget, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

void pad(Gtk::Widget& widget, int left, int right, int top, int bottom) {
    widget.set_margin_start(left);
    widget.set_margin_end(right);
    widget.set_margin_top(top);
    widget.set_margin_bottom(bottom);
}

// The box is managed: the container it is appended to takes it over, so callers keep no ownership
// and must place it in a parent.
Gtk::Box& box(Gtk::Orientation orientation, int spacing) {
    return *Gtk::make_managed<Gtk::Box>(orientation, spacing);
}

// An empty box that expands along one axis and pushes its neighbours apart. The least size applies
// to the horizontal case only; a vertical spacer ignores it and may shrink to nothing.
Gtk::Widget& spacer(Gtk::Orientation orientation, int least) {
    auto& gap = box(Gtk::Orientation::HORIZONTAL, 0);
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        gap.set_hexpand(true);
        gap.set_size_request(least, -1);
    } else {
        gap.set_vexpand(true);
    }
    return gap;
}

GdkRGBA rgba(const RGB& color, double alpha) { return color.gdk(alpha); }

// The picture filling a square of twice the thumbnail's size (cropped about
// its centre, its aspect kept); none for bytes that are no picture.
Glib::RefPtr<Gdk::Texture> thumbnailTexture(const std::string& bytes) {
    // Twice the 40 pixels at which the row shows the picture, which keeps it sharp on a display
    // scaled by two.
    constexpr int side = 80;
    GObjectOwner<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    const bool read = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                              nullptr);
    // Closing happens even when the write failed, because a loader has to be closed before its
    // last reference goes. Both results must be good, as a truncated picture may only be noticed
    // on closing. The pixbuf fetched next belongs to the loader and is not released here.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    GdkPixbuf* picture = read && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (!picture) return {};
    const int w = gdk_pixbuf_get_width(picture), h = gdk_pixbuf_get_height(picture);
    const int edge = std::min(w, h);
    if (edge <= 0) return {};
    // Takes the largest centred square: 1920 by 1080 gives an edge of 1080 starting at x = 420, y
    // = 0. The sub-pixbuf shares the source's pixels, so the copying is left to the scaling step.
    GObjectOwner<GdkPixbuf> crop(gdk_pixbuf_new_subpixbuf(picture, (w - edge) / 2, (h - edge) / 2, edge, edge));
    GObjectOwner<GdkPixbuf> scaled(gdk_pixbuf_scale_simple(crop.get(), side, side, GDK_INTERP_BILINEAR));
    if (!scaled) return {};
    return Glib::wrap(gdk_texture_new_for_pixbuf(scaled.get()));
}

}  // namespace

// The starting intent is read from inputs_, not from the parameter, which has been moved from by
// then. The form has to be built before the closing restyle(), since that call walks the lists the
// builders fill.
FeedbackView::FeedbackView(Services services, Inputs inputs)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      services_(std::move(services)),
      inputs_(std::move(inputs)),
      intent_(inputs_.intent) {
    add_css_class("orlen-feedback");
    set_size_request(width, minimumHeight);
    css_ = Gtk::CssProvider::create();
    css_->load_from_data(FeedbackLook::css());
    // The style provider is registered for the whole display, not just this widget, so it would
    // outlast the view if the destructor did not remove it. The orlen-feedback class set above
    // marks the root for its rules.
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_->gobj()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    stack_.set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    stack_.set_transition_duration(250);
    stack_.set_vexpand(true);
    stack_.add(buildForm(), "form");
    append(stack_);

    dark_ = services_.appearance.isDark();
    // The handler captures the view itself, so the connection is kept and cut in the destructor.
    // The scheme is cached in dark_, which restyle(), refresh() and refreshChip() all read.
    appearanceChanged_ = services_.appearance.changed.connect([this] {
        dark_ = services_.appearance.isDark();
        restyle();
    });
    restyle();
}

// Clearing the alive flag comes first, so a send or a timer that finishes later finds the view
// gone and leaves it alone. The appearance handler, the seal's driver and the pending chip resets
// also hold the view and are each stopped here.
FeedbackView::~FeedbackView() {
    *alive_ = false;
    appearanceChanged_.disconnect();
    if (sealDriver_) sealDriver_->stop();
    for (auto& reset : resets_) reset.cancel();
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_->gobj()));
}

// Only records the label and its role; nothing is applied until restyle() runs. The list holds
// plain pointers, so a registered label must stay in the view for as long as the view lives, and
// one added after construction needs another restyle().
Gtk::Label& FeedbackView::style(Gtk::Label& label, double size, Pango::Weight weight, Ink ink) {
    styled_.push_back({&label, size, weight, ink});
    return label;
}

// For symbols whose colour depends on the scheme alone. Those whose colour also follows a state,
// on the cards and the code chip, are made directly and coloured by refresh() and refreshChip().
FeedbackSymbol* FeedbackView::symbol(const std::string& name, double size, double frame, Ink ink) {
    auto* mark = Gtk::make_managed<FeedbackSymbol>(name, size, frame);
    tinted_.push_back({mark, ink});
    return mark;
}

Gtk::Widget& FeedbackView::buildHeader(Gtk::Button& close) {
    auto& header = box(Gtk::Orientation::HORIZONTAL, 12);
    pad(header, 20, 20, 18, 12);
    auto& titles = box(Gtk::Orientation::VERTICAL, 3);
    auto& title = *Gtk::make_managed<Gtk::Label>(FeedbackCopy::title(services_.client.productName()));
    auto& subtitle = *Gtk::make_managed<Gtk::Label>(FeedbackCopy::subtitle);
    for (Gtk::Label* label : {&title, &subtitle}) {
        label->set_xalign(0);
        label->set_wrap(true);
        titles.append(*label);
    }
    style(title, title3, Pango::Weight::SEMIBOLD, Ink::primary);
    style(subtitle, subheadline, Pango::Weight::NORMAL, Ink::secondary);
    header.append(titles);
    header.append(spacer(Gtk::Orientation::HORIZONTAL, 8));
    close.set_child(*symbol("xmark.circle.fill", title2, 22, Ink::secondary));
    close.add_css_class("feedback-plain");
    close.set_valign(Gtk::Align::START);
    close.set_has_frame(false);
    // A click on the button does not take the keyboard focus away from the editor; it can still be
    // reached with the keyboard.
    close.set_focus_on_click(false);
    accessibleLabel(close, FeedbackCopy::close);
    close.signal_clicked().connect([this] { runClose(); });
    header.append(close);
    return header;
}

// The header, banner and footer sit outside the scrolled area, so only the fields between them
// scroll.
Gtk::Widget& FeedbackView::buildForm() {
    auto& form = box(Gtk::Orientation::VERTICAL, 0);
    form.append(buildHeader(close_));
    auto& scroll = *Gtk::make_managed<Gtk::ScrolledWindow>();
    // With horizontal scrolling off, the content has to fit the width, which is what makes its
    // long labels wrap.
    scroll.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroll.set_vexpand(true);
    auto& content = box(Gtk::Orientation::VERTICAL, 14);
    pad(content, 20, 20, 4, 12);
    content.append(buildCards());
    content.append(buildEditor());
    if (Gtk::Widget* row = buildScreenshotRow()) content.append(*row);
    content.append(buildContact());
    content.append(buildReward());
    scroll.set_child(content);
    form.append(scroll);
    // A failure stays in view above the Send bar, however far the form scrolled.
    auto& banner = buildBanner();
    banner.set_margin_start(20);
    banner.set_margin_end(20);
    banner.set_margin_top(6);
    banner.set_margin_bottom(10);
    form.append(banner);
    form.append(buildFooter());
    return form;
}

// Makes one button per intent and keeps its parts in three parallel lists keyed by intent.
// Selection is not styled here: refresh() compares each key with intent_, so exactly the cards
// matching it look selected.
Gtk::Widget& FeedbackView::buildCards() {
    auto& picker = box(Gtk::Orientation::HORIZONTAL, 10);
    picker.set_homogeneous(true);
    for (FeedbackIntent intent : FeedbackIntents::all) {
        const FeedbackIntentCopy& copy = FeedbackCopy::of(intent);
        auto& card = *Gtk::make_managed<Gtk::Button>();
        card.add_css_class("feedback-card");
        card.set_hexpand(true);
        card.set_focus_on_click(false);
        auto& content = box(Gtk::Orientation::VERTICAL, 7);
        content.set_halign(Gtk::Align::CENTER);
        auto* mark = Gtk::make_managed<FeedbackSymbol>(std::string(copy.symbol), 18, 40);
        auto& label = *Gtk::make_managed<Gtk::Label>(std::string(copy.label));
        content.append(*mark);
        content.append(label);
        card.set_child(content);
        accessibleLabel(card, std::string(copy.accessibleLabel));
        card.signal_clicked().connect([this, intent] { setIntent(intent); });
        picker.append(card);
        cards_.emplace_back(intent, &card);
        cardSymbols_.emplace_back(intent, mark);
        cardLabels_.emplace_back(intent, &label);
    }
    return picker;
}

Gtk::Widget& FeedbackView::buildEditor() {
    editorFrame_.add_css_class("feedback-field");
    editorFrame_.add_css_class("feedback-editor");
    auto& overlay = *Gtk::make_managed<Gtk::Overlay>();
    editor_.set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    editor_.set_left_margin(12);
    editor_.set_right_margin(12);
    editor_.set_top_margin(8);
    editor_.set_bottom_margin(8);
    editor_.set_size_request(-1, 120);
    // Tab moves the focus on to the next control instead of typing a tab character, so the form
    // can be filled in from the keyboard.
    editor_.set_accepts_tab(false);
    editor_.set_input_hints(Gtk::InputHints::SPELLCHECK);
    overlay.set_child(editor_);
    placeholder_.set_xalign(0);
    placeholder_.set_wrap(true);
    placeholder_.set_halign(Gtk::Align::FILL);
    placeholder_.set_valign(Gtk::Align::START);
    // These margins equal the editor's own, 12 at the sides and 8 above and below, so the
    // placeholder lies where the first typed character will appear. Change them together.
    pad(placeholder_, 12, 12, 8, 8);
    // Lets clicks on the placeholder fall through to the editor beneath it.
    placeholder_.set_can_target(false);
    style(placeholder_, body, Pango::Weight::NORMAL, Ink::secondary);
    overlay.add_overlay(placeholder_);
    editorFrame_.append(overlay);
    // Each edit refreshes the form, because the placeholder, the Send button and the hint all
    // depend on the text.
    editor_.get_buffer()->signal_changed().connect([this] { refresh(); });
    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_enter().connect([this] { editorFrame_.add_css_class("focused"); });
    focus->signal_leave().connect([this] { editorFrame_.remove_css_class("focused"); });
    editor_.add_controller(focus);
    // A click beside the text still gives the editor the keyboard.
    auto click = Gtk::GestureClick::create();
    click->signal_pressed().connect([this](int, double, double) { editor_.grab_focus(); });
    editorFrame_.add_controller(click);
    return editorFrame_;
}

// Returns null when no screenshot was supplied, and buildForm() then leaves the row out. The
// switch is not configured in that case, so submit() tests for the screenshot itself before asking
// the switch.
Gtk::Widget* FeedbackView::buildScreenshotRow() {
    if (!inputs_.screenshot) return nullptr;
    auto& row = box(Gtk::Orientation::HORIZONTAL, 12);
    row.add_css_class("feedback-field");
    row.add_css_class("feedback-row");
    auto& inner = box(Gtk::Orientation::HORIZONTAL, 12);
    pad(inner, 12, 12, 12, 12);
    inner.set_hexpand(true);
    // If the bytes cannot be read as a picture, the row appears without a thumbnail but keeps its
    // switch; the bytes are still sent as they are when it is on.
    if (auto square = thumbnailTexture(*inputs_.screenshot)) {
        auto& picture = *Gtk::make_managed<Gtk::Image>(square);
        picture.set_pixel_size(40);
        picture.set_valign(Gtk::Align::CENTER);
        picture.set_overflow(Gtk::Overflow::HIDDEN);
        picture.add_css_class("feedback-thumbnail");
        inner.append(picture);
        thumbnail_ = &picture;
    }
    auto& texts = box(Gtk::Orientation::VERTICAL, 2);
    texts.set_valign(Gtk::Align::CENTER);
    auto& title = *Gtk::make_managed<Gtk::Label>(FeedbackCopy::snapshotTitle);
    auto& detail = *Gtk::make_managed<Gtk::Label>(FeedbackCopy::snapshotDetail);
    for (Gtk::Label* label : {&title, &detail}) {
        label->set_xalign(0);
        texts.append(*label);
    }
    style(title, subheadline, Pango::Weight::MEDIUM, Ink::primary);
    style(detail, caption, Pango::Weight::NORMAL, Ink::secondary);
    inner.append(texts);
    inner.append(spacer(Gtk::Orientation::HORIZONTAL, 8));
    // Attaching is the default: the user has to turn the switch off to leave the screenshot out.
    switch_.set_active(true);
    switch_.set_valign(Gtk::Align::CENTER);
    accessibleLabel(switch_, FeedbackCopy::snapshotSwitch);
    inner.append(switch_);
    row.append(inner);
    screenshotRow_ = &row;
    return &row;
}

Gtk::Widget& FeedbackView::buildContact() {
    auto& field = box(Gtk::Orientation::HORIZONTAL, 10);
    field.add_css_class("feedback-field");
    auto& inner = box(Gtk::Orientation::HORIZONTAL, 10);
    pad(inner, 14, 14, 13, 13);
    inner.set_hexpand(true);
    inner.append(*symbol("envelope", subheadline + 2, 16, Ink::secondary));
    contact_.set_has_frame(false);
    contact_.set_hexpand(true);
    contact_.set_input_hints(Gtk::InputHints::NO_SPELLCHECK | Gtk::InputHints::LOWERCASE);
    contact_.set_input_purpose(Gtk::InputPurpose::EMAIL);
    contact_.set_text(inputs_.contact);
    inner.append(contact_);
    field.append(inner);
    return field;
}

Gtk::Widget& FeedbackView::buildReward() {
    pad(reward_, 4, 4, 0, 0);
    auto* mark = symbol("dollarsign.circle.fill", subheadline + 2, 16, Ink::accent);
    mark->set_valign(Gtk::Align::START);
    mark->set_margin_top(1);
    reward_.append(*mark);
    auto& lines = box(Gtk::Orientation::VERTICAL, 3);
    lines.set_hexpand(true);
    for (Gtk::Label* label : {&sheetLine_, &creditLine_}) {
        label->set_xalign(0);
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        style(*label, footnote, Pango::Weight::NORMAL, Ink::secondary);
        lines.append(*label);
    }
    // Only this line is markup, and only its own words: one link.
    creditLine_.set_markup(FeedbackCopy::storeCreditMarkup(services_.storeCreditPage));
    reward_.append(lines);
    return reward_;
}

// The banner is built hidden. refresh() shows it exactly while errorText_ holds a value.
Gtk::Widget& FeedbackView::buildBanner() {
    banner_.add_css_class("feedback-banner");
    auto& inner = box(Gtk::Orientation::HORIZONTAL, 8);
    pad(inner, 12, 12, 12, 12);
    inner.append(*symbol("exclamationmark.triangle.fill", body, 16, Ink::warning));
    errorLabel_.set_xalign(0);
    errorLabel_.set_wrap(true);
    errorLabel_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    errorLabel_.set_hexpand(true);
    // Failure text is shown literally, so a < or & in it cannot be taken for markup.
    errorLabel_.set_use_markup(false);
    style(errorLabel_, footnote, Pango::Weight::NORMAL, Ink::primary);
    inner.append(errorLabel_);
    banner_.append(inner);
    banner_.set_visible(false);
    return banner_;
}

Gtk::Widget& FeedbackView::buildFooter() {
    auto& footer = box(Gtk::Orientation::VERTICAL, 0);
    footer.add_css_class("feedback-footer");
    footer.append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    auto& stackBox = box(Gtk::Orientation::VERTICAL, 6);
    pad(stackBox, 20, 20, 12, 12);
    auto& label = box(Gtk::Orientation::HORIZONTAL, 8);
    label.set_halign(Gtk::Align::CENTER);
    pad(label, 0, 0, 4, 4);
    label.append(spinner_);
    label.append(sendLabel_);
    style(sendLabel_, body, Pango::Weight::SEMIBOLD, Ink::ink);
    send_.set_child(label);
    send_.add_css_class("feedback-prominent");
    send_.set_hexpand(true);
    send_.signal_clicked().connect([this] { submit(); });
    stackBox.append(send_);
    hint_.set_justify(Gtk::Justification::CENTER);
    hint_.set_wrap(true);
    hint_.set_hexpand(true);
    style(hint_, footnote, Pango::Weight::NORMAL, Ink::secondary);
    stackBox.append(hint_);
    footer.append(stackBox);
    return footer;
}

// Called from finish() once a report is accepted, and it reads intent_ and screenshotNote_, so
// both must be settled first. The member pointers set here are null until then, which is why
// restyle(), refresh() and refreshChip() test them. The labels and symbols made here get their
// looks from the restyle() that follows.
Gtk::Widget& FeedbackView::buildThanks(const std::string& code) {
    auto& page = box(Gtk::Orientation::VERTICAL, 0);
    auto& top = box(Gtk::Orientation::HORIZONTAL, 0);
    pad(top, 20, 20, 18, 0);
    top.append(spacer(Gtk::Orientation::HORIZONTAL, 0));
    auto& close = *Gtk::make_managed<Gtk::Button>();
    close.set_child(*symbol("xmark.circle.fill", title2, 22, Ink::secondary));
    close.add_css_class("feedback-plain");
    close.set_has_frame(false);
    accessibleLabel(close, FeedbackCopy::close);
    close.signal_clicked().connect([this] { runClose(); });
    top.append(close);
    page.append(top);
    page.append(spacer(Gtk::Orientation::VERTICAL, 0));

    auto& centre = box(Gtk::Orientation::VERTICAL, 18);
    centre.set_halign(Gtk::Align::FILL);
    seal_ = symbol("checkmark.seal.fill", 46, 96, Ink::accent);
    // The seal starts at 0.4 of its size and fully transparent, the state from which showSeal()
    // grows it.
    seal_->setScale(0.4, 0);
    // The animation waits for the seal to be mapped, that is, for the stack to show this page.
    // Starting it during building could use up part of it unseen.
    seal_->signal_map().connect([this] { showSeal(); });
    centre.append(*seal_);

    auto& titles = box(Gtk::Orientation::VERTICAL, 6);
    auto& thanks = *Gtk::make_managed<Gtk::Label>(FeedbackCopy::thanks);
    auto& received = *Gtk::make_managed<Gtk::Label>(FeedbackCopy::received(intent_));
    style(thanks, title2, Pango::Weight::BOLD, Ink::primary);
    style(received, subheadline, Pango::Weight::NORMAL, Ink::secondary);
    titles.append(thanks);
    titles.append(received);
    centre.append(titles);

    chip_ = Gtk::make_managed<Gtk::Button>();
    chip_->add_css_class("feedback-chip");
    chip_->set_halign(Gtk::Align::CENTER);
    auto& chipContent = box(Gtk::Orientation::HORIZONTAL, 8);
    codeLabel_ = Gtk::make_managed<Gtk::Label>();
    codeLabel_->set_use_markup(false);
    codeLabel_->set_text(code);
    codeLabel_->set_selectable(false);
    // Registered directly because style() has no argument for the monospace flag, the last value
    // here. restyle() reads it to add the font family.
    styled_.push_back({codeLabel_, title3, Pango::Weight::BOLD, Ink::primary, true});
    chipContent.append(*codeLabel_);
    chipSymbol_ = Gtk::make_managed<FeedbackSymbol>("doc.on.doc", footnote + 2, 14);
    chipContent.append(*chipSymbol_);
    chip_->set_child(chipContent);
    accessibleLabel(*chip_, FeedbackCopy::copyCode + code);
    // The code is captured by value, as the parameter is a reference that need not live as long as
    // the button.
    chip_->signal_clicked().connect([this, code] { copyCode(code); });
    centre.append(*chip_);

    nextLabel_ = Gtk::make_managed<Gtk::Label>();
    nextLabel_->set_use_markup(false);
    nextLabel_->set_text(whatHappensNext());
    nextLabel_->set_justify(Gtk::Justification::CENTER);
    nextLabel_->set_wrap(true);
    nextLabel_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    pad(*nextLabel_, 28, 28, 0, 0);
    style(*nextLabel_, footnote, Pango::Weight::NORMAL, Ink::secondary);
    centre.append(*nextLabel_);

    // The note is present only when the report was accepted but its screenshot could not be
    // uploaded.
    if (screenshotNote_) {
        auto& note = box(Gtk::Orientation::HORIZONTAL, 6);
        note.set_halign(Gtk::Align::CENTER);
        pad(note, 28, 28, 0, 0);
        note.append(*symbol("photo.badge.exclamationmark", footnote + 3, 14, Ink::secondary));
        auto& text = *Gtk::make_managed<Gtk::Label>(*screenshotNote_);
        text.set_wrap(true);
        text.set_justify(Gtk::Justification::CENTER);
        style(text, footnote, Pango::Weight::NORMAL, Ink::secondary);
        note.append(text);
        accessibleLabel(note, *screenshotNote_);
        centre.append(note);
        noteRow_ = &note;
    }
    page.append(centre);
    page.append(spacer(Gtk::Orientation::VERTICAL, 0));

    done_ = Gtk::make_managed<Gtk::Button>();
    done_->add_css_class("feedback-prominent");
    auto& doneLabel = *Gtk::make_managed<Gtk::Label>(FeedbackCopy::done);
    pad(doneLabel, 0, 0, 4, 4);
    style(doneLabel, body, Pango::Weight::SEMIBOLD, Ink::ink);
    done_->set_child(doneLabel);
    pad(*done_, 20, 20, 0, 16);
    done_->signal_clicked().connect([this] { runClose(); });
    page.append(*done_);
    return page;
}

// Applies the colour scheme to all registered widgets. It must run again after widgets are
// registered, as finish() does, and it ends in refresh() because the cards and the chip mix scheme
// colours with current state.
void FeedbackView::restyle() {
    if (dark_)
        add_css_class("dark");
    else
        remove_css_class("dark");
    const FeedbackLook look = FeedbackLook::forScheme(dark_);
    for (const Styled& s : styled_) {
        TextStyles::apply(*s.label, s.size, s.weight, look.color(s.ink));
        if (s.monospace) {
            // The family is added to the label's present attributes and the list is set back, so
            // size, weight and colour survive. It has to follow the apply call above, and be
            // repeated on each restyle.
            auto attrs = s.label->get_attributes();
            auto family = Pango::Attribute::create_attr_family("Monospace");
            attrs.insert(family);
            s.label->set_attributes(attrs);
        }
    }
    for (const Tinted& t : tinted_) t.symbol->setColor(look.color(t.ink));
    if (seal_) seal_->setDisc(rgba(look.accent, 0.12));
    refresh();
}

// Derives the visible state from intent_, sending_, errorText_, the editor's text and the scheme.
// It may be called at any time and as often as needed, so a new state field should be shown here
// rather than in the handler that changes it.
void FeedbackView::refresh() {
    const FeedbackLook look = FeedbackLook::forScheme(dark_);
    const FeedbackIntentCopy& copy = FeedbackCopy::of(intent_);
    for (auto& [intent, card] : cards_) {
        const bool selected = intent == intent_;
        if (selected) {
            card->add_css_class("selected");
            gtk_accessible_update_state(GTK_ACCESSIBLE(card->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, TRUE, -1);
        } else {
            card->remove_css_class("selected");
            gtk_accessible_reset_state(GTK_ACCESSIBLE(card->gobj()), GTK_ACCESSIBLE_STATE_SELECTED);
        }
    }
    for (auto& [intent, mark] : cardSymbols_) {
        const bool selected = intent == intent_;
        // The selected card has a solid accent disc with the symbol in the ink colour on it; the
        // others have an accent symbol on the same accent at 0.12 opacity.
        mark->setColor(selected ? look.ink : look.accent);
        mark->setDisc(rgba(look.accent, selected ? 1 : 0.12));
    }
    for (auto& [intent, label] : cardLabels_) {
        const bool selected = intent == intent_;
        TextStyles::apply(*label, footnote + 1, selected ? Pango::Weight::SEMIBOLD : Pango::Weight::NORMAL,
                          selected ? look.primary : look.secondary);
    }
    placeholder_.set_text(std::string(copy.placeholder));
    // Goes by the raw character count, so even one typed space hides the placeholder. Whether Send
    // is enabled is decided separately by hasMessage().
    placeholder_.set_visible(editor_.get_buffer()->get_char_count() == 0);
    contact_.set_placeholder_text(std::string(copy.contactPlaceholder));
    reward_.set_visible(copy.rewardLine);
    // Read afresh each time: a refreshed copy shows at once.
    sheetLine_.set_text(services_.client.rewards().copy.sheetLine);
    banner_.set_visible(errorText_.has_value());
    errorLabel_.set_text(errorText_.value_or(""));
    const bool message = hasMessage();
    send_.set_sensitive(!sending_ && message);
    spinner_.set_visible(sending_);
    spinner_.set_spinning(sending_);
    sendLabel_.set_text(sending_ ? FeedbackCopy::sending : FeedbackCopy::send);
    const std::string hint(copy.hint);
    hint_.set_text(hint);
    // The hint explains why Send is disabled, so it goes away once there is a message, and also
    // during a send, when the spinner and label tell the reason instead.
    hint_.set_visible(!message && !sending_);
    accessibleLabel(hint_, FeedbackCopy::unavailable + hint);
    if (nextLabel_) nextLabel_->set_text(whatHappensNext());
    refreshChip();
}

void FeedbackView::refreshChip() {
    if (!chipSymbol_) return;
    const FeedbackLook look = FeedbackLook::forScheme(dark_);
    chipSymbol_->setName(copiedCode_ ? "checkmark" : "doc.on.doc");
    chipSymbol_->setColor(copiedCode_ ? look.accent : look.secondary);
}

// An intent without a card falls back to the first one, so the caller gets a valid button as long
// as buildCards() has made at least one.
Gtk::Button& FeedbackView::card(FeedbackIntent intent) {
    for (auto& [which, button] : cards_)
        if (which == intent) return *button;
    return *cards_.front().second;
}

void FeedbackView::setIntent(FeedbackIntent intent) {
    intent_ = intent;
    refresh();
}

std::string FeedbackView::message() const { return editor_.get_buffer()->get_text(true).raw(); }

bool FeedbackView::hasMessage() const { return FeedbackCopy::hasMessage(message()); }

bool FeedbackView::attachScreenshot() const { return switch_.get_active(); }

// Does nothing while a send is under way, without a message, or once a code has been received, so
// one composer gets at most one report accepted. The old error is cleared before the refresh,
// which takes the banner down as the new attempt begins.
void FeedbackView::submit() {
    if (sending_ || !hasMessage() || code_) return;
    sending_ = true;
    errorText_.reset();
    refresh();
    // The text fields are copied now, so edits made while the send is running do not alter the
    // report. The last two values, the screenshot's URL and its upload error, start empty and are
    // filled in by the upload.
    FeedbackClient::Report report{intent_, FeedbackCopy::trimmed(message()), FeedbackCopy::trimmed(contact_.get_text().raw()),
                                  "", std::nullopt};
    std::optional<std::string> picture;
    if (inputs_.screenshot && attachScreenshot()) picture = inputs_.screenshot;

    // The send goes on when the composer closes meanwhile: the report is
    // posted and an accepted contact remembered; only the view's part stops.
    FeedbackClient& client = services_.client;
    // The client is captured by reference and must outlive the request. The view's pointer is
    // captured beside the alive flag and used only after that flag is checked.
    auto send = [&client, alive = alive_, self = this](FeedbackClient::Report report) {
        const bool uploadFailed = report.screenshotError.has_value();
        // The contact and the upload result are read before the report is moved into the call,
        // since they are needed again when the outcome arrives.
        const std::string contact = report.contact;
        client.sendOutcome(std::move(report), [&client, alive, self, contact,
                                               uploadFailed](FeedbackClient::SendOutcome outcome) {
            if (outcome.kind == FeedbackClient::SendOutcome::Kind::accepted) client.rememberContact(contact);
            if (*alive) self->finish(outcome, uploadFailed);
        });
    };
    if (!picture) {
        send(std::move(report));
        return;
    }
    // A failed upload does not stop the report: it is sent with the error's summary in place of
    // the URL. The handler is mutable because it changes its own copy of the report and then moves
    // it on.
    client.uploadScreenshotResult(std::move(*picture), "image/jpeg",
                                  [send, report = std::move(report)](FeedbackClient::UploadResult result) mutable {
                                      if (result)
                                          report.screenshotURL = *result;
                                      else
                                          report.screenshotError = result.error().summary();
                                      send(std::move(report));
                                  });
}

// Ends the sending state in every case. An accepted report stores its code and moves to the
// thank-you page; a refusal or failure fills the banner and leaves the form as it was, so the user
// can press Send again.
void FeedbackView::finish(const FeedbackClient::SendOutcome& outcome, bool uploadFailed) {
    using Kind = FeedbackClient::SendOutcome::Kind;
    sending_ = false;
    screenshotNote_.reset();
    // Set before the thank-you page is built, because buildThanks() decides from it whether to add
    // the note.
    if (outcome.kind == Kind::accepted && uploadFailed) screenshotNote_ = FeedbackCopy::screenshotNote;
    switch (outcome.kind) {
        case Kind::accepted:
            code_ = outcome.text;
            stack_.add(buildThanks(*code_), "thanks");
            // The page's labels and symbols were registered a line earlier and have no looks yet,
            // so they are styled before the page becomes visible.
            restyle();
            stack_.set_visible_child("thanks");
            return;
        case Kind::refused: errorText_ = outcome.text; break;
        case Kind::failed: errorText_ = FeedbackCopy::failure(outcome.failure, outcome.status); break;
    }
    refresh();
}

void FeedbackView::copyCode(const std::string& code) {
    get_clipboard()->set_text(code);
    copiedCode_ = true;
    refreshChip();
    // Each press resets on its own; a later one cancels none before it.
    resets_.push_back(services_.timeline->after(copiedFor, [this, alive = alive_] {
        if (!*alive) return;
        copiedCode_ = false;
        refreshChip();
    }));
}

std::string FeedbackView::whatHappensNext() const {
    return FeedbackCopy::whatHappensNext(intent_, contact_.get_text().raw(), services_.client.rewards().copy,
                                         services_.client.productName());
}

// Runs on each mapping of the seal but acts only on the first, so showing the window again does
// not replay the animation.
void FeedbackView::showSeal() {
    if (sealShown_ || !seal_) return;
    sealShown_ = true;
    // With reduced motion the seal goes straight to full size and opacity, and no driver is
    // created.
    if (services_.appearance.reduceMotion.get()) {
        sealScale_.set(1);
        seal_->setScale(1, 1);
        return;
    }
    sealScale_.animate(1, MotionCurve::spring(0.45, 0.6), motionNow());
    sealDriver_ = std::make_unique<MotionDriver>(*seal_, [this](double now) {
        const double scale = sealScale_.value(now);
        // Opacity follows the scale: 0.4 gives 0, 0.7 gives 0.5 and 1 gives 1. The clamp keeps it
        // at 1 if the spring carries the scale past its target.
        seal_->setScale(scale, std::clamp((scale - 0.4) / 0.6, 0.0, 1.0));
        return sealScale_.moving(now);
    });
    sealDriver_->start();
}

// The owner's handler takes precedence, and nothing of the view is touched after it returns, as it
// may have destroyed the view. Without a handler the enclosing window is closed; if the view is in
// no window, nothing happens.
void FeedbackView::runClose() {
    if (inputs_.onClose) {
        inputs_.onClose();
        return;
    }
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) window->close();
}

}  // namespace orlen
