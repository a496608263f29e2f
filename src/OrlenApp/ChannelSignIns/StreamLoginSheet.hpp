#pragma once
// The small form that adds or replaces one streaming service's login, and the
// modal window it stands in over the settings window. The form saves through
// the stream-login store and reports through `done`: with the sentence to
// show after a save, with nothing on cancel. Main thread only; every keyring
// call is synchronous.
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/passwordentry.h>
#include <gtkmm/window.h>

#include "ChannelKeys/StreamLoginContract.hpp"

namespace orlen {

class Appearance;
class StreamLogins;

class StreamLoginForm : public Gtk::Box {
public:
    enum class Field { user, pass };
    using Done = std::function<void(std::optional<std::string> message)>;
    static constexpr int width = 380;
    static constexpr int inset = 20;
    static constexpr int spacing = 12;

    StreamLoginForm(Appearance& appearance, StreamLogins& logins, StreamLoginContract::Service service, Done done);

    // The trimmed user and the password (untrimmed) are both not empty.
    bool canSave() const;
    // Saves what was typed: on success the password is emptied and `done`
    // gets the saved sentence; on failure the reason shows under the fields.
    void save();
    void cancel();
    // Both fields emptied, the reason gone.
    void clear();
    void focus(Field field);

    const StreamLoginContract::Service& service() const { return service_; }
    Gtk::Entry& userField() { return user_; }
    Gtk::PasswordEntry& passField() { return pass_; }
    Gtk::Button& saveButton() { return save_; }
    Gtk::Button& cancelButton() { return cancel_; }
    // Hidden until a save fails.
    Gtk::Label& errorLine() { return error_; }

    static std::string title(const StreamLoginContract::Service& service);
    static std::string help(const StreamLoginContract::Service& service);
    static std::string savedMessage(const StreamLoginContract::Service& service);

private:
    void changed();

    StreamLogins& logins_;
    StreamLoginContract::Service service_;
    Done done_;
    Gtk::Label title_;
    Gtk::Label help_;
    Gtk::Entry user_;
    Gtk::PasswordEntry pass_;
    Gtk::Label error_;
    Gtk::Box buttons_;
    Gtk::Button cancel_;
    Gtk::Button save_;
};

// The form in a modal window over `parent` (none: on its own), 380 wide.
// Escape cancels; Save is the default button; the focus starts in the user
// field; both fields are emptied when the window goes off the screen.
// Closing the window counts as Cancel.
class StreamLoginSheet : public Gtk::Window {
public:
    StreamLoginSheet(Gtk::Window* parent, Appearance& appearance, StreamLogins& logins,
                     StreamLoginContract::Service service, StreamLoginForm::Done done);

    StreamLoginForm& form() { return *form_; }

private:
    // The window's child, which the window destroys.
    StreamLoginForm* form_;
    bool finished_ = false;
};

}  // namespace orlen
