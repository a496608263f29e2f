/*
 * Draws the account row and keeps its label, spoken description and menu in step with the account.
 * Each reading goes through reread(), which stores the state first and then rebuilds all three
 * from it, since entries() looks only at the stored state. Readings happen when the row is mapped
 * and when the account notification arrives.
 */
#include "RailView/AccountRow.hpp"

#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "MenuKit/OActionMenu.hpp"
#include "UserCommands/CommandTable.hpp"

namespace orlen {

// The row's label: AccountRowLabel drawn across the whole allocation.
class AccountRow::Label : public Gtk::Widget {
public:
    explicit Label(AccountRowLabel label) : Glib::ObjectBase("OrlenAccountRowLabel"), label_(std::move(label)) {
        // Drawn only: the menu button that holds it carries the spoken label.
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
        // Clicks pass through the drawn label to the menu button around it.
        set_can_target(false);
        set_hexpand(true);
    }
    void set(AccountRowState state) {
        // An equal state costs no new layout or drawing.
        if (state == label_.state) return;
        label_.state = std::move(state);
        queue_resize();
        queue_draw();
    }
    std::string spoken() const { return label_.spokenLabel(); }

protected:
    void measure_vfunc(Gtk::Orientation o, int, int& minimum, int& natural, int& mb, int& nb) const override {
        // Asks for almost no width, since the label expands to what the row gives it. The height
        // is rounded up, so 31.2 becomes 32 and nothing is cut off; -1 means no baseline.
        minimum = natural = o == Gtk::Orientation::HORIZONTAL ? 1 : static_cast<int>(std::ceil(label_.height()));
        mb = nb = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        label_.paint(*snapshot, {0, 0, double(get_width()), double(get_height())});
    }

private:
    AccountRowLabel label_;
};

AccountRow::AccountRow(Parts parts, const Palette& palette)
    : Glib::ObjectBase("OrlenAccountRow"),
      Gtk::Box(Gtk::Orientation::HORIZONTAL, 0),
      parts_(std::move(parts)),
      palette_(palette) {
    label_ = Gtk::make_managed<Label>(AccountRowLabel{state_, palette_});
    button_ = Gtk::make_managed<OActionMenu>("Orlen menu", AccountMenu::sections(entries()), *label_, parts_.popups);
    button_->set_hexpand(true);
    button_->set_tooltip_text(tooltip);
    button_->set_margin_start(16);
    button_->set_margin_end(16);
    button_->set_margin_top(12);
    button_->set_margin_bottom(12);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button_->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   label_->spoken().c_str(), -1);
    append(*button_);

    // On screen: read the account and record what the menu offers.
    signal_map().connect([this] {
        // The reading comes first, so the recorded titles match the state just read.
        reread();
        parts_.record.lastTitles = AccountMenu::titles(entries());
    });
    changed_ = parts_.center.observe(
        AccountRowReader::changed,
        [this, alive = std::weak_ptr<bool>(life_)](const Notification&) {
            // A notification can be delivered after the row is gone; the flag is tested before any
            // member is touched.
            if (auto a = alive.lock(); a && *a) reread();
        },
        NotificationCenter::Delivery::MainLoop);
}

AccountRow::~AccountRow() { *life_ = false; }

void AccountRow::reread() {
    state_ = parts_.reader.read();
    label_->set(state_);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button_->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   label_->spoken().c_str(), -1);
    button_->setSections(AccountMenu::sections(entries()));
}

// Falls back to notBuilt with the name of the missing feature, and does nothing when that is empty
// too.
void AccountRow::run(const std::string& what, const std::function<void()>& action) const {
    if (action)
        action();
    else if (parts_.actions.notBuilt)
        parts_.actions.notBuilt(what);
}

std::vector<AccountMenu::Entry> AccountRow::entries() const {
    using Item = AccountMenu::Item;
    // The callbacks refer to this row and its actions, so an entry must not be run after the row
    // is destroyed.
    const Actions& a = parts_.actions;
    auto settings = [&a](std::optional<std::string> section) {
        return [&a, section] {
            if (a.openSettings) a.openSettings(section);
        };
    };
    auto scene = [&a](const char* id) {
        return [&a, id] {
            if (a.openWindow) a.openWindow(id);
        };
    };
    std::vector<AccountMenu::Entry> out;
    // Signed out, the sign-in item and a separator go in front: 11 entries in place of 9.
    if (!state_.signedIn) {
        out.push_back(Item{"Sign in to Marivone…", [this] { run("Signing in to Marivone", parts_.actions.signIn); }});
        out.push_back(AccountMenu::Separator{});
    }
    out.push_back(Item{"Settings…", settings(std::nullopt)});
    out.push_back(Item{CommandTable::windowItem(CommandTable::keyboardShortcuts), settings("keyboard")});
    out.push_back(AccountMenu::Separator{});
    out.push_back(Item{"Apple TV Remote…", scene(siriRemoteScene)});
    out.push_back(Item{"Phone or iPad Remote…", settings("remote")});
    out.push_back(Item{"Clamshell Mode…", scene(clamshellScene)});
    out.push_back(AccountMenu::Separator{});
    out.push_back(Item{"Check for Updates…", [this] { run("Checking for updates", parts_.actions.checkForUpdates); }});
    out.push_back(Item{"About Orlen Player", [&a] {
                           if (a.about) a.about();
                       }});
    return out;
}

}  // namespace orlen
