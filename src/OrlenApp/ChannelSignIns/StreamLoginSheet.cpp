/*
 * Builds the login form and the modal window that holds it. Each edit decides afresh whether Save
 * can be pressed; a save goes to the login store, and its result either shows as a reason in the
 * form or leaves through the callback as a sentence. The window puts its own callback between the
 * form and its caller, so Save, Cancel, Escape and closing meet in one place and only the first
 * gets through. Neither saving nor cancelling hides the window here; hiding it empties the form.
 */
#include "ChannelSignIns/StreamLoginSheet.hpp"

#include <gtkmm/eventcontrollerkey.h>

#include "Settings/SettingsMuted.hpp"
#include "SignInData/StreamLogins.hpp"

namespace orlen {

namespace {

// A wrapping line in the help text style.
void helpText(Gtk::Label& label, Appearance& appearance) {
    label.set_xalign(0);
    label.set_halign(Gtk::Align::FILL);
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // A tiny natural width lets the text wrap to the width the form gives it; otherwise a long
    // sentence could widen the window.
    label.set_max_width_chars(1);
    helpStyle(label, appearance);
}

}  // namespace

std::string StreamLoginForm::title(const StreamLoginContract::Service& service) {
    return std::string(service.name) + " login";
}

std::string StreamLoginForm::help(const StreamLoginContract::Service& service) {
    return "Fill it from 1Password or Passwords, or type it. Orlen on Apple Vision Pro enters it on " +
           std::string(service.name) + "'s sign-in page.";
}

std::string StreamLoginForm::savedMessage(const StreamLoginContract::Service& service) {
    return std::string(service.name) + " login saved in your keyring on this computer.";
}

StreamLoginForm::StreamLoginForm(Appearance& appearance, StreamLogins& logins, StreamLoginContract::Service service,
                                 Done done)
    : Gtk::Box(Gtk::Orientation::VERTICAL, spacing),
      logins_(logins),
      service_(service),
      done_(std::move(done)),
      title_(title(service)),
      help_(help(service)),
      buttons_(Gtk::Orientation::HORIZONTAL, 8),
      cancel_("Cancel"),
      save_("Save") {
    set_margin(inset);
    // The margins come on top of this request: 380 - 2 * 20 = 340 for the content, plus 20 on
    // either side, makes 380 again.
    set_size_request(width - 2 * inset, -1);
    set_halign(Gtk::Align::FILL);

    title_.set_xalign(0);
    auto attributes = Pango::AttrList();
    auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::BOLD);
    attributes.insert(weight);
    auto scale = Pango::Attribute::create_attr_scale(1.15);
    attributes.insert(scale);
    title_.set_attributes(attributes);
    settingsPrimary(title_, appearance);
    append(title_);

    helpText(help_, appearance);
    append(help_);

    settingsHint(user_, "Email or phone", appearance);
    user_.set_input_purpose(Gtk::InputPurpose::EMAIL);
    // Return here presses the window's default button, which does nothing while Save is
    // insensitive.
    user_.set_activates_default(true);
    user_.set_hexpand(true);
    append(user_);

    settingsHint(pass_, "Password", appearance);
    pass_.set_show_peek_icon(true);
    pass_.set_hexpand(true);
    // Return in the password field saves only a login that can be saved.
    // (The toolkit's wrapper lacks the field's "activate" signal.)
    g_signal_connect(pass_.gobj(), "activate", G_CALLBACK(+[](GtkPasswordEntry*, gpointer self) {
                         auto* form = static_cast<StreamLoginForm*>(self);
                         if (form->canSave()) form->save();
                     }),
                     this);
    append(pass_);

    helpText(error_, appearance);
    error_.set_visible(false);
    append(error_);

    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    buttons_.append(*space);
    cancel_.signal_clicked().connect([this] { cancel(); });
    save_.add_css_class("suggested-action");
    save_.signal_clicked().connect([this] {
        if (canSave()) save();
    });
    buttons_.append(cancel_);
    buttons_.append(save_);
    append(buttons_);

    user_.signal_changed().connect([this] { changed(); });
    pass_.signal_changed().connect([this] { changed(); });
    changed();
}

bool StreamLoginForm::canSave() const {
    // Only the user name is trimmed: two spaces with the password "x" can't be saved, while "ann"
    // with a single space as password can.
    return !StreamLoginContract::trimmed(std::string(user_.get_text())).empty() && !pass_.get_text().empty();
}

void StreamLoginForm::changed() { save_.set_sensitive(canSave()); }

void StreamLoginForm::save() {
    // The user name goes to the store as typed, spaces included; canSave() trims for its own check
    // only. Zero means saved.
    const int status = logins_.save(user_.get_text(), pass_.get_text(), std::string(service_.id));
    if (status != 0) {
        // On failure both fields keep their text and the callback is not called, so the user can
        // try again in the same window.
        error_.set_text(StreamLogins::describe(status));
        error_.set_visible(true);
        return;
    }
    pass_.set_text("");
    if (done_) done_(savedMessage(service_));
}

void StreamLoginForm::cancel() {
    if (done_) done_(std::nullopt);
}

void StreamLoginForm::clear() {
    user_.set_text("");
    pass_.set_text("");
    error_.set_text("");
    error_.set_visible(false);
}

void StreamLoginForm::focus(Field field) {
    if (field == Field::user)
        user_.grab_focus();
    else
        pass_.grab_focus();
}

StreamLoginSheet::StreamLoginSheet(Gtk::Window* parent, Appearance& appearance, StreamLogins& logins,
                                   StreamLoginContract::Service service, StreamLoginForm::Done done)
    : form_(Gtk::make_managed<StreamLoginForm>(appearance, logins, service,
                                               [this, done = std::move(done)](std::optional<std::string> message) {
                                                   // One answer per opening: a close after Save or Cancel adds none.
                                                   if (finished_) return;
                                                   // Set before the call, so a callback that closes the
                                                   // window gets no second answer from the cancel this
                                                   // causes. Nothing here sets it back, so one window
                                                   // object answers once.
                                                   finished_ = true;
                                                   if (done) done(std::move(message));
                                               })) {
    set_title(StreamLoginForm::title(service));
    set_modal(true);
    set_resizable(false);
    set_default_size(StreamLoginForm::width, -1);
    if (parent) set_transient_for(*parent);
    // Closing hides the window rather than destroying it, and the hide handler then empties the
    // form.
    set_hide_on_close(true);
    set_child(*form_);
    set_default_widget(form_->saveButton());

    auto keys = Gtk::EventControllerKey::create();
    // The capture phase runs from the window inwards, so Escape cancels before the focused field
    // sees the key.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            form_->cancel();
            return true;
        },
        false);
    add_controller(keys);

    // The keyboard starts in the user field.
    set_focus(form_->userField());
    signal_show().connect([this] { set_focus(form_->userField()); });
    signal_hide().connect([this] { form_->clear(); });
    signal_close_request().connect(
        [this] {
            form_->cancel();
            // Returning false lets GTK go on to its own close handling, which hides the window.
            return false;
        },
        false);
}

}  // namespace orlen
