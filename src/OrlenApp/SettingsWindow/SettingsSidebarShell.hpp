#pragma once
// The Settings window's frame: a 240-wide sidebar with the search field and
// the list of the sections the search text finds, a divider, and the detail
// column where the selected section's pane stands in a navigation stack. The
// shell owns no setting: it picks which pane is shown (made afresh on every
// selection) and which sections are listed. While a search is on every listed
// row wears a ring; when nothing matches, a note stands over the empty list
// and the detail column says so, the selection kept. Each time it comes on
// screen it takes the section other screens asked for. Main thread only.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/separator.h>

#include "ChannelKeys/SettingsSearch.hpp"
#include "Settings/SettingsContext.hpp"
#include "SettingsWindow/SettingsNavigation.hpp"
#include "SettingsWindow/SettingsPanes.hpp"

namespace orlen {

class MeshCoordinator;
class SettingsRequest;
class SettingsSearchKey;
class SymbolView;

class SettingsSidebarShell : public Gtk::Box {
public:
    static constexpr int sidebarWidth = 240;
    static constexpr const char* searchHint = "Search settings";
    static constexpr const char* emptyHint = "Try a word from the setting's name, like battery, dark or shortcut.";

    struct Parts {
        // The panes' look and preferences (the shell lays them out in rows).
        SettingsContext context;
        SettingsPanes& panes;
        // Where Ctrl+F finds the search field while no text field has the focus.
        SettingsSearchKey& searchKey;
        // The section another screen asked for, taken each time the shell comes on screen.
        SettingsRequest& requests;
        // The household library whose folders the library panes show.
        MeshCoordinator& mesh;
    };

    // `selected`: the section shown first.
    SettingsSidebarShell(Parts parts, std::string selected);
    ~SettingsSidebarShell() override;

    // The selected section's id (possibly of no section).
    const std::string& selected() const { return selected_; }
    // Selects `id`: its row (when listed) and a new pane of it.
    void select(const std::string& id);
    // The search text exactly as typed.
    const std::string& query() const { return query_; }
    // Types `text` into the search field (as the user would).
    void setQuery(const std::string& text);
    // A search is on (the trimmed text is not empty): the rows wear the ring.
    bool searching() const { return SettingsSection::searching(query_); }
    // The ids of the listed rows, in order.
    std::vector<std::string> shownIDs() const;
    // Moves the keyboard focus into the search field.
    void focusSearch();
    // The search field holds the keyboard focus.
    bool searchFocused() const;

    Gtk::Entry& searchField() { return search_; }
    Gtk::ListBox& list() { return list_; }
    // The note over the empty list (shown while nothing matches).
    Gtk::Label& note() { return note_; }
    SettingsNavigation& navigation() { return navigation_; }
    // The detail column shows the no-match page instead of a pane.
    bool showsEmptyPane() const { return showingEmpty_; }
    // Whether the row of `id` draws its title in the semibold weight.
    bool rowIsBold(const std::string& id) const;

    // "No setting matches “<query>”." over the list; without the full stop on the empty page.
    static std::string noteText(const std::string& query);

private:
    struct Row {
        const SettingsSection* section;
        Gtk::ListBoxRow* row;
        SymbolView* icon;
        Gtk::Label* title;
    };
    Gtk::ListBoxRow* makeRow(const SettingsSection& section);
    void queryChanged();
    void showPane();
    void showEmptyPane();
    Gtk::Widget* moreSection(const SettingsPanePlan& plan);
    void restyle();
    void syncList();
    void cameOnScreen();
    void enteredWindow();

    Parts parts_;
    std::string selected_;
    std::string query_;
    std::set<std::string> shown_;
    bool showingEmpty_ = false;
    bool syncing_ = false;
    bool settingText_ = false;

    Gtk::Box sidebar_;
    Gtk::Entry search_;
    Gtk::Overlay listArea_;
    Gtk::ListBox list_;
    Gtk::Label note_;
    Gtk::Separator divider_;
    SettingsNavigation navigation_;
    std::vector<Row> rows_;
    sigc::connection schemeChanged_;
    // Held weakly by the search key's focus action and by posted work.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
