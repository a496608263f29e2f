#pragma once
// The stream logins in the settings: one row per streaming service with the
// state of its saved login (the masked user name, or why there is none) and
// the actions that fit it, a help line under the rows, the entry sheet for
// adding or changing a login and the confirmation card for forgetting one.
// The rows read the keyring each time they appear, on "Try again", after a
// save and after every forget; in a review render they show one sample login
// and never touch the keyring. Main thread only; keyring calls are
// synchronous (six short reads).
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "ChannelKeys/StreamLoginContract.hpp"
#include "ChannelSignIns/StreamLoginSheet.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "Settings/HelpLine.hpp"
#include "Settings/SettingsContext.hpp"

namespace orlen {

class Defaults;
class StreamLogins;

class StreamLoginRows : public Gtk::Box {
public:
    using Service = StreamLoginContract::Service;

    // What a row shows.
    struct RowState {
        enum class Kind { saved, unreadable, none };
        Kind kind = Kind::none;
        std::string masked;  // with `saved`
        int status = 0;      // with `unreadable`
        bool operator==(const RowState&) const = default;
    };

    // Where the rows' states come from: the keyring, or (in a review render)
    // one saved Netflix login of the render's sample e-mail.
    enum class Source { keyring, renderSample };

    static constexpr const char* sectionTitle = "Logins for Apple Vision Pro";
    // Nothing on Linux reads these logins: the Sign-ins pane shows the
    // section only when this setting is true.
    static bool sectionShown(const Defaults& preferences);
    static constexpr const char* defaultNote =
        "Orlen on Apple Vision Pro signs in with these by itself. Saved in your keyring on this computer.";

    StreamLoginRows(const SettingsContext& context, StreamLogins& logins, Source source = Source::keyring);
    ~StreamLoginRows() override;

    // Reads every service again (in a review render: the sample).
    void refresh();

    const std::map<std::string, RowState>& rows() const { return rows_; }
    const std::optional<std::string>& note() const { return note_; }
    // The service whose sheet or forget card is up.
    const std::optional<Service>& editing() const { return editing_; }
    const std::optional<Service>& forgetting() const { return forgetting_; }
    StreamLoginSheet* sheet() const { return sheet_.get(); }
    qx::QXDialogHost& forgetCard() { return forgetCard_; }

    // A service's row: its status text and its buttons, in order.
    Gtk::Label& statusOf(const std::string& id);
    std::vector<Gtk::Button*> buttonsOf(const std::string& id);
    HelpLine& noteLine() { return noteLine_; }

    // What the rows say.
    static std::string statusText(const RowState& state);
    static std::string forgetTitle(const Service& service);
    static std::string forgetMessage(const Service& service);
    static std::string forgottenNote(const Service& service);
    static std::string notForgottenNote(const Service& service, int status);

private:
    struct Row {
        Service service{};
        Gtk::Box* box = nullptr;
        Gtk::Label* status = nullptr;
        Gtk::Box* buttons = nullptr;
        // What the row shows now; none before the first showing.
        std::optional<RowState> shown{};
    };
    void show(Row& row);
    void edit(const Service& service);
    void sheetDone(std::optional<std::string> message);
    void askForget(const Service& service);
    void forget(const Service& service);
    void setNote(std::optional<std::string> note);

    SettingsContext context_;
    StreamLogins& logins_;
    Source source_;
    std::map<std::string, RowState> rows_;
    std::optional<Service> editing_;
    std::optional<Service> forgetting_;
    std::optional<std::string> note_;
    std::vector<Row> lines_;
    HelpLine noteLine_;
    std::unique_ptr<StreamLoginSheet> sheet_;
    std::unique_ptr<StreamLoginSheet> closed_;
    qx::QXDialogHost forgetCard_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
