/*
 * Shows a modal sheet of the channels `presence_` reports as hidden, grouped by category, with a
 * form that adds a site by address. The constructor lays out the fixed widgets once and then calls
 * `rebuild`, which makes the titles and rows afresh on each `presence_.changed`. A row's buttons
 * act through `state_` or `presence_`, while the form goes through `submitSite`, which adds the
 * site and refreshes the catalogue. Done, Return, Escape, Open and the window's close request all
 * end in `close`. The accessors at the end answer from the widgets of the latest rebuild.
 */
#include "Home/ServicePicker.hpp"

#include <cstdio>

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/stylecontext.h>

#include <gdk/gdkkeysyms.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ChannelModel/CustomChannels.hpp"
#include "Core/Ascii.hpp"
#include "Home/SymbolView.hpp"
#include "MediaShell/TextStyle.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXToplevelSizeGuard.hpp"

namespace orlen {

namespace {

// The widgets are managed, so the returned box owns its symbol and label once it has a parent.
// `label` hands out the text widget for later styling; that pointer lasts no longer than the box.
Gtk::Box* labelled(const std::string& symbol, const std::string& text, double symbolSize, const RGB& color,
                   Gtk::Label** label = nullptr) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    box->append(*Gtk::make_managed<SymbolView>(symbol, symbolSize, color));
    auto* l = Gtk::make_managed<Gtk::Label>(text);
    box->append(*l);
    if (label) *label = l;
    return box;
}

}  // namespace

// The first string is matched against a channel's category, the second is the title. The table's
// order is the order of the sections on screen.
const std::vector<std::pair<std::string, std::string>>& ServicePicker::sections() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"video", "TV Channels"}, {"music", "Music Channels"}, {"hub", "Hubs inside a service"}};
    return table;
}

// Walks the table, not the channels, so sections keep the table's order and channels keep theirs
// within a section. Hidden channels A (music), B (video) and C (video) give "TV Channels" with B,
// C and then "Music Channels" with A; the empty hub section is left out. A category that is not in
// the table yields no row.
std::vector<ServicePicker::Section> ServicePicker::group(const std::vector<Channel>& hidden) {
    std::vector<Section> out;
    for (const auto& [category, title] : sections()) {
        Section section{category, title, {}};
        for (const auto& c : hidden)
            if (c.category == category) section.channels.push_back(c);
        if (!section.channels.empty()) out.push_back(std::move(section));
    }
    return out;
}

ServicePicker::ServicePicker(const Shared& shared, const Palette& palette, Gtk::Window* parent,
                             std::function<void()> closed)
    : Glib::ObjectBase("OrlenServicePicker"),
      closedHandler_(std::move(closed)),
      state_(shared.state),
      presence_(shared.presence),
      icons_(shared.icons),
      defaults_(shared.defaults),
      palette_(palette) {
    set_title("Add a service");
    set_modal(true);
    set_resizable(false);
    if (parent) {
        set_transient_for(*parent);
        // Ties the sheet's lifetime to its parent: when the parent window is destroyed, GTK
        // destroys this one too.
        set_destroy_with_parent(true);
    }
    add_css_class("orlen-picker");
    page_.set_margin(22);
    page_.set_size_request(520, -1);

    title_.set_text("Add a service");
    title_.set_xalign(0);
    spacer_.set_hexpand(true);
    Gtk::Label* addLabel = nullptr;
    addSite_.set_child(*labelled("link", "Add a site by URL\u2026", 13, palette_.textPrimary, &addLabel));
    // The button's words sit in a box beside its symbol, which GTK does not read as the button's name.
    gtk_accessible_update_property(GTK_ACCESSIBLE(addSite_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Add a site by URL\u2026", -1);
    addSite_.signal_clicked().connect([this] { showForm(true); });
    done_.set_label("Done");
    done_.add_css_class("suggested-action");
    done_.signal_clicked().connect([this] { close(); });
    header_.append(title_);
    header_.append(spacer_);
    header_.append(addSite_);
    header_.append(done_);
    set_default_widget(done_);

    // The add-site form: Address (required), Name (optional), Add.
    addressLabel_.set_text("Address");
    addressLabel_.set_xalign(0);
    address_.set_placeholder_text("example.com");
    address_.signal_activate().connect([this] { submitSite(); });
    // The message refers to the text as it was submitted, so the first edit takes it away; the
    // next submit judges the new text.
    address_.signal_changed().connect([this] { error_.set_visible(false); });
    error_.set_text(notAnAddress);
    error_.set_xalign(0);
    error_.set_visible(false);
    nameLabel_.set_text("Name");
    nameLabel_.set_xalign(0);
    name_.set_placeholder_text("Optional: the site's host when empty");
    name_.signal_activate().connect([this] { submitSite(); });
    confirm_.set_label("Add");
    confirm_.set_halign(Gtk::Align::END);
    confirm_.signal_clicked().connect([this] { submitSite(); });
    form_.append(addressLabel_);
    form_.append(address_);
    form_.append(error_);
    form_.append(nameLabel_);
    form_.append(name_);
    form_.append(confirm_);
    form_.set_visible(false);

    empty_.set_text(emptyText);
    empty_.set_xalign(0);
    empty_.set_wrap(true);

    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_max_content_height(560);
    // The window follows the list's natural height until the list reaches 560; beyond that the
    // list scrolls inside.
    scroller_.set_propagate_natural_height(true);
    scroller_.set_child(list_);

    page_.append(header_);
    page_.append(form_);
    page_.append(empty_);
    page_.append(scroller_);
    set_child(page_);

    // Return is "Done" unless a field of the form takes it.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_Escape) return false;
            // An entry passes the keyboard focus to its inner text widget, so the ancestor test is
            // what recognises a field being typed in. It also covers the form's "Add" button,
            // where Return must press that button instead of closing the sheet. Escape skips this
            // test and closes from everywhere.
            if (key != GDK_KEY_Escape && (address_.has_focus() || name_.has_focus() ||
                                          (get_focus() && get_focus()->is_ancestor(form_))))
                return false;
            close();
            return true;
        },
        false);
    add_controller(keys);
    // Returning true stops GTK's default answer, which would destroy the window. `close` here is
    // this class's own method: it hides the sheet and leaves its destruction to the owner.
    signal_close_request().connect(
        [this] {
            close();
            return true;
        },
        false);

    // The provider applies to the whole display, so its rules are limited by the "orlen-picker"
    // class, and the destructor has to remove it or it would outlive the sheet.
    css_ = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css_,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    restyle();
    presenceChanged_ = presence_.changed.connect([this] { rebuild(); });
    rebuild();
    // The X11 backend may lay the surface out once more after the sheet is
    // hidden and gone (the window manager's answer to the hiding): the size
    // handler GTK leaves on it goes as the window unrealizes.
    qx::QXToplevelSizeGuard::guard(gobj());
}

// The presence object can outlive the sheet, and its handler captures `this`, so the connection
// must end here.
ServicePicker::~ServicePicker() {
    presenceChanged_.disconnect();
    Gtk::StyleContext::remove_provider_for_display(Gdk::Display::get_default(), css_);
}

void ServicePicker::restyle() {
    const Palette& p = palette_;
    // `snprintf` cuts the sheet off at 511 characters, so the buffer has to grow if rules are
    // added.
    char css[512];
    std::snprintf(css, sizeof css,
                  "window.orlen-picker, window.orlen-picker scrolledwindow { background-color: %s; }\n"
                  "window.orlen-picker label.orlen-picker-error { color: %s; }\n",
                  p.background.cssHex().c_str(), p.failureText.cssHex().c_str());
    css_->load_from_data(css);
    TextStyles::apply(title_, TextStyle::title2, Pango::Weight::SEMIBOLD, p.textPrimary);
    TextStyles::apply(empty_, TextStyle::callout, Pango::Weight::NORMAL, p.textSecondary);
    TextStyles::apply(addressLabel_, TextStyle::callout, Pango::Weight::SEMIBOLD, p.textSecondary);
    TextStyles::apply(nameLabel_, TextStyle::callout, Pango::Weight::SEMIBOLD, p.textSecondary);
    TextStyles::apply(error_, TextStyle::callout, Pango::Weight::NORMAL, p.failureText);
    error_.add_css_class("orlen-picker-error");
}

void ServicePicker::rebuild() {
    while (auto* child = list_.get_first_child()) list_.remove(*child);
    // Both lists hold bare pointers to the managed widgets just removed, so they are emptied
    // together with the list box and refilled below.
    sectionLabels_.clear();
    rows_.clear();
    const auto hidden = presence_.hidden();
    empty_.set_visible(hidden.empty());
    // `group` returns copies of the channels. They live until this method ends, which is long
    // enough for the `channel` pointers in the loop but not for the button handlers.
    const auto grouped = group(hidden);
    for (const auto& section : grouped) {
        auto* title = Gtk::make_managed<Gtk::Label>(Glib::ustring(section.title).uppercase());
        title->set_xalign(0);
        title->set_margin_top(10);
        // Pango counts in 1/1024 of a point: 1.2 × 1024 = 1228.8, cut to 1228.
        auto spacing = Pango::Attribute::create_attr_letter_spacing(static_cast<int>(1.2 * PANGO_SCALE));
        TextStyles::apply(*title, 10.5, Pango::Weight::BOLD, palette_.textSecondary);
        // `set_attributes` replaces the whole list, so the spacing is added to what
        // `TextStyles::apply` left and the result is set back; setting the spacing alone would
        // lose the font and colour.
        auto merged = title->get_attributes();
        merged.insert(spacing);
        title->set_attributes(merged);
        // Read in the section's own words: the capitals are only its look.
        gtk_accessible_update_property(GTK_ACCESSIBLE(title->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       section.title.c_str(), -1);
        list_.append(*title);
        sectionLabels_.push_back(title);
        for (const auto& member : section.channels) {
            const Channel* channel = &member;
            Row row{channel->id};
            auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
            // One group per service, read by its name, so that its "Open" and "Add" say whose they are.
            g_object_set(line->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
            gtk_accessible_update_property(GTK_ACCESSIBLE(line->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                           channel->name.c_str(), -1);
            line->set_margin_top(4);
            line->set_margin_bottom(4);
            line->append(*Gtk::make_managed<ChannelIconView>(icons_, *channel, 36, 8, palette_.surface));
            auto* words = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
            words->set_hexpand(true);
            words->set_valign(Gtk::Align::CENTER);
            auto* name = Gtk::make_managed<Gtk::Label>(channel->name);
            name->set_xalign(0);
            TextStyles::apply(*name, 14, Pango::Weight::SEMIBOLD, palette_.textPrimary);
            auto* note = Gtk::make_managed<Gtk::Label>(channel->note);
            note->set_xalign(0);
            note->set_single_line_mode(true);
            note->set_ellipsize(Pango::EllipsizeMode::END);
            note->set_max_width_chars(1);  // takes the room it is given, no more
            note->set_hexpand(true);
            TextStyles::apply(*note, TextStyle::caption, Pango::Weight::NORMAL, palette_.textSecondary);
            words->append(*name);
            words->append(*note);
            line->append(*words);
            // A row takes one of two forms: a signed-in service shows the mark and records
            // `connected`, while the others get two buttons and record `open` and `add`. Tests and
            // callers can tell the state from which pointer is set.
            if (presence_.isSignedIn(*channel)) {
                Gtk::Label* label = nullptr;
                auto* connected = labelled("checkmark.circle.fill", "Connected", 13, connectedColor, &label);
                TextStyles::apply(*label, 12, Pango::Weight::SEMIBOLD, connectedColor);
                connected->set_valign(Gtk::Align::CENTER);
                line->append(*connected);
                row.connected = connected;
            } else {
                auto* open = Gtk::make_managed<Gtk::Button>("Open");
                auto* add = Gtk::make_managed<Gtk::Button>("Add");
                open->set_valign(Gtk::Align::CENTER);
                add->set_valign(Gtk::Align::CENTER);
                // The handler runs long after `grouped` is gone, so it captures its own copy of
                // the channel.
                const Channel c = *channel;
                open->signal_clicked().connect([this, c] {
                    state_.open(c);
                    close();
                });
                // Unlike "Open", this leaves the sheet up, so several services can be added in a
                // row. The id alone is captured.
                add->signal_clicked().connect([this, id = c.id] { presence_.show(id); });
                line->append(*open);
                line->append(*add);
                row.open = open;
                row.add = add;
            }
            list_.append(*line);
            rows_.push_back(row);
        }
    }
}

void ServicePicker::showForm(bool show) {
    addingSite_ = show;
    form_.set_visible(show);
    // The focus is taken after the form is made visible, since GTK does not focus a hidden widget.
    if (show) address_.grab_focus();
}

// Returns false for text that `normalize` rejects, and then leaves the form open with both fields
// as typed. On success the site is added, the fields are emptied and the form is hidden.
bool ServicePicker::submitSite() {
    const std::string typed = address_.get_text();
    auto url = CustomChannels::normalize(typed);
    if (!url) {
        error_.set_visible(true);
        return false;
    }
    const std::string typedName = name_.get_text();
    std::string name(Ascii::trim(typedName, Ascii::whiteSpace));
    // A name of blanks trims to nothing and gives way to the host: for the host "example.com" the
    // site is called "example.com". A URL with an absent or empty host gets "Site".
    if (name.empty()) name = url->host && !url->host->empty() ? *url->host : "Site";
    CustomChannels::add(name, *url, CustomChannels::defaultHex, std::nullopt, defaults_);
    // Comes after `add`, because a refresh before it would run without the new site.
    presence_.refreshCatalog();
    address_.set_text("");
    name_.set_text("");
    error_.set_visible(false);
    showForm(false);
    return true;
}

// Several paths lead here, and one may follow another, so `closed_` lets the first through and the
// handler runs at most once. The flag is never reset: a closed sheet is not meant to be shown
// again. The handler comes last, after this method has finished with the members.
void ServicePicker::close() {
    if (closed_) return;
    closed_ = true;
    set_visible(false);
    if (closedHandler_) closedHandler_();
}

// Gives the titles as displayed, in capitals: "TV CHANNELS", not "TV Channels".
std::vector<std::string> ServicePicker::shownSections() const {
    std::vector<std::string> out;
    for (auto* l : sectionLabels_) out.push_back(l->get_text());
    return out;
}

std::vector<std::string> ServicePicker::shownRows() const {
    std::vector<std::string> out;
    for (const auto& r : rows_) out.push_back(r.id);
    return out;
}

// Null for an id without a row. A pointer from this or the next two lookups goes stale at the
// following `rebuild`, so fetch it anew after a presence change.
Gtk::Button* ServicePicker::openButton(const std::string& id) const {
    for (const auto& r : rows_)
        if (r.id == id) return r.open;
    return nullptr;
}

Gtk::Button* ServicePicker::addButton(const std::string& id) const {
    for (const auto& r : rows_)
        if (r.id == id) return r.add;
    return nullptr;
}

Gtk::Widget* ServicePicker::connectedLabel(const std::string& id) const {
    for (const auto& r : rows_)
        if (r.id == id) return r.connected;
    return nullptr;
}

}  // namespace orlen
