#pragma once
// The sheet in which the user brings back the services that are not on home:
// every hidden channel, grouped by kind, with its icon, name and one-line
// note. A service that is not signed in can be opened at once or added to
// home; a signed-in one reads "Connected". "Add a site by URL…" opens a small
// form in the sheet that adds a site of the user's own. The sheet is a modal
// window over the main window and follows the channels live while open.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "Home/ChannelIcons.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/Defaults.hpp"

namespace orlen {

class ChannelPresence;
class ChannelState;

class ServicePicker : public Gtk::Window {
public:
    struct Shared {
        ChannelState& state;
        ChannelPresence& presence;
        ChannelIcons& icons;
        Defaults& defaults;  // where added sites are stored
    };
    // The sections, in order: (category, title).
    static const std::vector<std::pair<std::string, std::string>>& sections();
    static constexpr const char* emptyText =
        "Every service is on your home screen. Right-click a tile to remove one.";
    static constexpr const char* notAnAddress = "That is not a web address.";
    static constexpr RGB connectedColor{0x34C759};  // 52, 199, 89

    // The hidden channels by section, in table order and hidden order; a
    // section without a channel, and a channel of no section, are left out.
    struct Section {
        std::string category;
        std::string title;
        std::vector<Channel> channels;
    };
    static std::vector<Section> group(const std::vector<Channel>& hidden);

    // `closed` is told once the sheet has closed (Done, Return, Open or the
    // window's close); empty when nobody needs to know.
    ServicePicker(const Shared& shared, const Palette& palette, Gtk::Window* parent, std::function<void()> closed);
    ~ServicePicker() override;

    // What tests and screenshots look at.
    bool addingSite() const { return addingSite_; }
    Gtk::Label& emptyLabel() { return empty_; }
    Gtk::Button& doneButton() { return done_; }
    Gtk::Button& addSiteButton() { return addSite_; }
    // The section titles shown (upper case), in order.
    std::vector<std::string> shownSections() const;
    // The ids of the rows shown, in order.
    std::vector<std::string> shownRows() const;
    // A row's "Open" or "Add" button, or its "Connected" label, by channel id.
    Gtk::Button* openButton(const std::string& id) const;
    Gtk::Button* addButton(const std::string& id) const;
    Gtk::Widget* connectedLabel(const std::string& id) const;

    // The add-site form: its fields, its error line and its button.
    Gtk::Entry& addressField() { return address_; }
    Gtk::Entry& nameField() { return name_; }
    Gtk::Label& addressError() { return error_; }
    Gtk::Button& addSiteConfirm() { return confirm_; }
    // Adds the form's site; false (with the error line shown) when the
    // address is not a web address.
    bool submitSite();

    // Rebuilds the list now (it also does so whenever the channels change).
    void rebuild();

private:
    std::function<void()> closedHandler_;
    struct Row {
        std::string id;
        Gtk::Button* open = nullptr;
        Gtk::Button* add = nullptr;
        Gtk::Widget* connected = nullptr;
    };
    void restyle();
    void close();
    void showForm(bool show);

    ChannelState& state_;
    ChannelPresence& presence_;
    ChannelIcons& icons_;
    Defaults& defaults_;
    Palette palette_;
    bool addingSite_ = false;
    bool closed_ = false;

    Gtk::Box page_{Gtk::Orientation::VERTICAL, 14};
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Label title_;
    Gtk::Box spacer_;
    Gtk::Button addSite_;
    Gtk::Button done_;
    Gtk::Box form_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Label addressLabel_;
    Gtk::Entry address_;
    Gtk::Label error_;
    Gtk::Label nameLabel_;
    Gtk::Entry name_;
    Gtk::Button confirm_;
    Gtk::Label empty_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL, 6};
    std::vector<Gtk::Label*> sectionLabels_;
    std::vector<Row> rows_;
    Glib::RefPtr<Gtk::CssProvider> css_;
    sigc::connection presenceChanged_;
    sigc::connection iconsChanged_;
};

}  // namespace orlen
