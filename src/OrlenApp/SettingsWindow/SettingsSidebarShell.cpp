/*
 * Shows a searchable list of settings sections beside a column holding the chosen section's pane.
 * selected_, query_ and shown_ are the shared state: typing goes through queryChanged(), which
 * refills shown_ and shows the empty page, moves the choice to the first match or brings the pane
 * back, while a click goes through select(). Both end in syncList(), which copies the choice back
 * to the GTK list under syncing_, so the row handler does not answer that change. Realising the
 * shell registers the search focus action, and mapping it takes up a requested section.
 */
#include "SettingsWindow/SettingsSidebarShell.hpp"

#include <gtkmm/button.h>

#include "Home/SymbolView.hpp"
#include "MediaShell/Palette.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXDisplayStyle.hpp"
#include "Settings/DSection.hpp"
#include "Settings/SettingsKitStyle.hpp"
#include "Settings/SettingsMuted.hpp"
#include "Settings/SettingsRequest.hpp"
#include "SettingsWindow/SettingsSearchKey.hpp"

namespace orlen {

namespace {

constexpr const char* shellClass = "orlen-settings-shell";
constexpr const char* searchingClass = "searching";
constexpr const char* selectedClass = "selected";
constexpr const char* schemeSlot = "orlen-settings-shell-scheme";

// The shell's sheet: its sizes, and the palette's colours of both schemes
// under the shell's "light" or "dark" class.
std::string shellSheet() {
    std::string css = R"CSS(
.orlen-settings-sidebar list { background: none; }
.orlen-settings-sidebar list > row { min-height: 36px; padding: 0 8px; background: none; }
.orlen-settings-sidebar entry { font-size: 14px; }
.orlen-settings-row { min-height: 32px; padding: 0 4px; border: 2px solid transparent; border-radius: 7px; }
.orlen-settings-row-title { font-size: 15px; font-weight: normal; }
.orlen-settings-row-title.selected, .orlen-settings-row-twin { font-weight: 600; }
.orlen-settings-note { font-size: 14px; }
.orlen-settings-empty-title { font-size: 15px; font-weight: 600; }
.orlen-settings-empty-hint { font-size: 13px; }
)CSS";
    // Both schemes go into the one sheet, so a change of scheme only swaps a class on the shell.
    // The search rule joins its class to the same element: for dark it reads
    // ".orlen-settings-shell.dark.searching .orlen-settings-row".
    for (bool dark : {false, true}) {
        const Palette& p = Palette::forScheme(dark);
        const std::string scheme = std::string(".") + shellClass + (dark ? ".dark" : ".light");
        css += scheme + " .orlen-settings-sidebar { background-color: " + p.surface.cssHex() + "; }\n";
        css += scheme + "." + searchingClass + " .orlen-settings-row { border-color: " + p.signedIn.cssHex() + "; }\n";
        // The theme's row backgrounds are off, so the chosen section is
        // marked here: a soft wash of the accent behind its row.
        css += scheme + " .orlen-settings-sidebar list > row:selected { background-color: alpha(" + p.accent.cssHex() +
               ", 0.2); border-radius: 7px; }\n";
        css += scheme + " .orlen-settings-row-title, " + scheme + " .orlen-settings-empty-title { color: " +
               p.textPrimary.cssHex() + "; }\n";
    }
    return css;
}

RGB muted(bool dark) {
    const auto c = SettingsMuted::color(dark);
    return RGB::components(c.get_red(), c.get_green(), c.get_blue());
}

}  // namespace

// showEmptyPane() drops the last byte of this text to lose the full stop, so the ending must stay
// a single-byte character.
std::string SettingsSidebarShell::noteText(const std::string& query) {
    return "No setting matches \u201c" + query + "\u201d.";
}

SettingsSidebarShell::SettingsSidebarShell(Parts parts, std::string selected)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL), parts_(std::move(parts)), selected_(std::move(selected)),
      sidebar_(Gtk::Orientation::VERTICAL, 10), divider_(Gtk::Orientation::VERTICAL) {
    // The live window lays every pane out in rows.
    parts_.context.density = SettingsDensity::rows;
    add_css_class(shellClass);
    qx::QXDisplayStyle::install(gtk_widget_get_display(GTK_WIDGET(gobj())), "orlen-settings-shell", shellSheet);

    sidebar_.add_css_class("orlen-settings-sidebar");
    sidebar_.set_size_request(sidebarWidth, -1);
    sidebar_.set_hexpand(false);

    // The search field: titled for assistive technology, its hint drawn while empty.
    search_.set_margin_start(12);
    search_.set_margin_end(12);
    search_.set_margin_top(14);
    gtk_accessible_update_property(GTK_ACCESSIBLE(search_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, searchHint, -1);
    settingsHint(search_, searchHint, parts_.context.appearance);
    search_.signal_changed().connect([this] { queryChanged(); });
    sidebar_.append(search_);

    g_object_set(listArea_.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(list_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Settings sections", -1);
    list_.set_selection_mode(Gtk::SelectionMode::SINGLE);
    list_.add_css_class("navigation-sidebar");
    list_.set_vexpand(true);
    // makeRow() adds to rows_ in the order the rows are appended, so a row's index in the list is
    // also its index in rows_. The filter and the selection handler depend on this; sorting the
    // list or inserting rows elsewhere would break both.
    for (const auto& section : SettingsSection::all()) list_.append(*makeRow(section));
    for (const auto* section : SettingsSection::shown("")) shown_.insert(section->id);
    list_.set_filter_func([this](Gtk::ListBoxRow* row) {
        const int at = row->get_index();
        return at >= 0 && at < static_cast<int>(rows_.size()) && shown_.contains(rows_[at].section->id);
    });
    list_.signal_row_selected().connect([this](Gtk::ListBoxRow* row) {
        // Changes made by syncList() are not clicks and must not lead back into select() or post
        // another sync.
        if (syncing_) return;
        if (row) {
            select(rows_[row->get_index()].section->id);
            return;
        }
        // Clearing the list's selection keeps the selected section: its row
        // lights again once this change is over.
        MainQueue::post([this, alive = std::weak_ptr(alive_)] {
            // The queued call may run after the shell is destroyed; the weak pointer has then
            // expired and `this` is not touched.
            if (alive.lock()) syncList();
        });
    });
    listArea_.set_child(list_);
    note_.add_css_class("orlen-settings-note");
    note_.set_wrap(true);
    note_.set_xalign(0);
    note_.set_valign(Gtk::Align::START);
    note_.set_margin_start(18);
    note_.set_margin_end(18);
    note_.set_margin_top(10);
    // The note lies over the list, so it lets pointer events through.
    note_.set_can_target(false);
    note_.set_visible(false);
    settingsMuted(note_, parts_.context.appearance);
    listArea_.add_overlay(note_);
    listArea_.set_vexpand(true);
    sidebar_.append(listArea_);

    navigation_.set_hexpand(true);
    append(sidebar_);
    append(divider_);
    append(navigation_);

    SettingsKitStyle::follow(*this, parts_.context.appearance, schemeSlot, [this](bool dark) {
        remove_css_class(dark ? "light" : "dark");
        add_css_class(dark ? "dark" : "light");
        // Swapping the class is not enough: the icons get their colour from setColor() and not
        // from the sheet.
        restyle();
    });
    showPane();
    syncList();

    // A widget is realised only once it has a root, which enteredWindow() looks up. Mapping comes
    // after that and again each time the shell is shown, so a section requested while it was
    // hidden is taken up then.
    signal_realize().connect([this] { enteredWindow(); });
    signal_map().connect([this] { cameOnScreen(); });
    // Asked while on screen (Help > Keyboard Shortcuts over an open
    // Settings): the section is shown at once.
    parts_.requests.asked.connect(sigc::track_object(
        [this] {
            // While the shell is not mapped the request is left alone, for the map handler to take
            // up.
            if (get_mapped()) cameOnScreen();
        },
        *this));
}

SettingsSidebarShell::~SettingsSidebarShell() = default;

// The list owns the managed row once it is appended; rows_ keeps plain pointers to the row, its
// icon and its title for restyle() and syncList(). Rows are made once and afterwards only
// filtered, never removed, which keeps those pointers usable. `section` is kept by address too and
// must outlive the shell.
Gtk::ListBoxRow* SettingsSidebarShell::makeRow(const SettingsSection& section) {
    const Palette& palette = parts_.context.palette();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    content->add_css_class("orlen-settings-row");
    content->set_valign(Gtk::Align::CENTER);
    auto* icon = Gtk::make_managed<SymbolView>(section.icon, 17, palette.textSecondary);
    icon->set_size_request(24, -1);
    content->append(*icon);
    // The semibold twin, never seen, keeps the row as wide as its selected look.
    auto* title = Gtk::make_managed<Gtk::Overlay>();
    g_object_set(title->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    auto* twin = Gtk::make_managed<Gtk::Label>(section.title);
    twin->add_css_class("orlen-settings-row-twin");
    // Transparent and not hidden, because a hidden widget takes no room in the layout.
    twin->set_opacity(0);
    twin->set_xalign(0);
    twin->set_single_line_mode(true);
    // Without this, assistive technology would meet the title twice.
    gtk_accessible_update_state(GTK_ACCESSIBLE(twin->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    title->set_child(*twin);
    auto* shown = Gtk::make_managed<Gtk::Label>(section.title);
    shown->add_css_class("orlen-settings-row-title");
    shown->set_xalign(0);
    shown->set_halign(Gtk::Align::FILL);
    shown->set_single_line_mode(true);
    // An overlay is measured by its main child, here the semibold twin, and not by what is laid
    // over it. The visible title can therefore change weight without changing the row's width.
    title->add_overlay(*shown);
    content->append(*title);
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    gtk_accessible_update_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   section.title.c_str(), -1);
    row->set_child(*content);
    rows_.push_back({&section, row, icon, shown});
    return row;
}

// The look follows selected_ and not the list's own selection, so the chosen section keeps it even
// while a search hides its row. Call it after each change of selected_ or of the scheme.
void SettingsSidebarShell::restyle() {
    const Palette& palette = parts_.context.palette();
    for (auto& row : rows_) {
        const bool on = row.section->id == selected_;
        row.icon->setColor(on ? palette.accentText : palette.textSecondary);
        if (on) row.title->add_css_class(selectedClass);
        else row.title->remove_css_class(selectedClass);
    }
}

bool SettingsSidebarShell::rowIsBold(const std::string& id) const {
    for (const auto& row : rows_)
        if (row.section->id == id) return row.title->has_css_class(selectedClass);
    return false;
}

// Walking rows_ gives the ids in the order of the list.
std::vector<std::string> SettingsSidebarShell::shownIDs() const {
    std::vector<std::string> ids;
    for (const auto& row : rows_)
        if (shown_.contains(row.section->id)) ids.push_back(row.section->id);
    return ids;
}

void SettingsSidebarShell::setQuery(const std::string& text) {
    // Replacing the text passes through an empty field: only the end counts.
    settingText_ = true;
    search_.set_text(text);
    settingText_ = false;
    // The handler returned early while settingText_ was set, so the final text is handled once
    // here.
    queryChanged();
}

void SettingsSidebarShell::select(const std::string& id) {
    // Choosing the same section again only lights its row; going on would build a new pane in
    // place of the one being used.
    if (id == selected_) {
        syncList();
        return;
    }
    selected_ = id;
    restyle();
    // While a search matches nothing, the empty page stays but is made again, because its page
    // title names the selected section. The new choice is kept, and its pane is made once a later
    // query lists it.
    if (shown_.empty()) showEmptyPane();
    else showPane();
    syncList();
}

void SettingsSidebarShell::queryChanged() {
    if (settingText_) return;
    const std::string text = search_.get_text();
    // setQuery() comes here even when the text is unchanged; leaving early keeps the current page
    // from being rebuilt.
    if (text == query_) return;
    query_ = text;
    if (searching()) add_css_class(searchingClass);
    else remove_css_class(searchingClass);
    const auto listed = SettingsSection::shown(query_);
    shown_.clear();
    for (const auto* section : listed) shown_.insert(section->id);
    // shown_ must be complete by now, as the filter function reads it for each row.
    list_.invalidate_filter();
    note_.set_text(noteText(query_));
    note_.set_visible(listed.empty());
    // Suppose "a" is chosen and a query lists only "b": select() moves to "b" and builds its pane.
    // If the next query lists both, "b" is still there and nothing is rebuilt. If a query lists
    // nothing and the next one lists "b", only the empty page has to give way to the pane.
    if (listed.empty()) {
        // The selection stays; the detail column says nothing matches.
        showEmptyPane();
    } else if (!shown_.contains(selected_)) {
        select(listed.front()->id);
    } else if (showingEmpty_) {
        showPane();
    }
    // Needed also where select() was not called: a chosen row that was filtered out loses its
    // light, and one listed again gets it back.
    syncList();
}

void SettingsSidebarShell::showPane() {
    // While this is false, a search that still lists the chosen section leaves its pane untouched.
    showingEmpty_ = false;
    const SettingsPanePlan plan = SettingsPanePlan::forSection(selected_);
    // A pane for an id of no section is the Sign-ins pane, named so.
    std::string name = SettingsSection::titleOf(selected_);
    if (name.empty()) name = SettingsSection::titleOf("signins");
    SettingsPanes::More more;
    // The plan is copied into the callback, which therefore does not depend on this local one.
    if (plan.more) more = [this, plan] { return moreSection(plan); };
    Gtk::Widget* pane = parts_.panes.make(plan, name, parts_.context, parts_.mesh, more);
    navigation_.setRoot(*pane, SettingsSection::titleOf(selected_));
}

// The page is built anew for each query without a match, since its heading quotes the query.
// selected_ is left alone, so the section can come back when the search changes.
void SettingsSidebarShell::showEmptyPane() {
    showingEmpty_ = true;
    Appearance& appearance = parts_.context.appearance;
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    page->set_halign(Gtk::Align::CENTER);
    page->set_valign(Gtk::Align::CENTER);
    page->set_expand(true);
    auto* glass = Gtk::make_managed<SymbolView>("magnifyingglass", 28, muted(appearance.isDark()));
    glass->set_halign(Gtk::Align::CENTER);
    // The icon's colour is set in code, so it needs its own follower to keep up with a scheme
    // change while the page is open.
    SettingsKitStyle::follow(*glass, appearance, schemeSlot, [glass](bool dark) { glass->setColor(muted(dark)); });
    page->append(*glass);
    std::string heading = noteText(query_);
    heading.pop_back();  // no full stop on the page
    auto* title = Gtk::make_managed<Gtk::Label>(heading);
    title->add_css_class("orlen-settings-empty-title");
    title->set_wrap(true);
    title->set_justify(Gtk::Justification::CENTER);
    page->append(*title);
    auto* hint = Gtk::make_managed<Gtk::Label>(emptyHint);
    hint->add_css_class("orlen-settings-empty-hint");
    hint->set_wrap(true);
    hint->set_justify(Gtk::Justification::CENTER);
    settingsMuted(*hint, appearance);
    page->append(*hint);
    navigation_.setRoot(*page, SettingsSection::titleOf(selected_));
}

// Runs through the callback that showPane() hands to the pane maker. Each button keeps its own
// copy of its link, as the loop variable is gone by the time of a click.
Gtk::Widget* SettingsSidebarShell::moreSection(const SettingsPanePlan& plan) {
    std::vector<Gtk::Widget*> links;
    for (const auto& link : SettingsMore::links(plan)) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, link.label.c_str(),
                                       -1);
        button->add_css_class("flat");
        auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* label = Gtk::make_managed<Gtk::Label>(link.label);
        label->set_xalign(0);
        label->set_hexpand(true);
        inside->append(*label);
        auto* chevron = Gtk::make_managed<SymbolView>("chevron.right", 12, muted(parts_.context.dark()));
        inside->append(*chevron);
        button->set_child(*inside);
        button->signal_clicked().connect([this, link] {
            // The linked page goes on top of the section's pane instead of replacing it. The empty
            // last argument means that a pushed page gets no such callback of its own.
            navigation_.push(*parts_.panes.make(link.page, link.label, parts_.context, parts_.mesh, {}), link.label);
        });
        links.push_back(button);
    }
    return Gtk::make_managed<DSection>(parts_.context, SettingsMore::title, links);
}

void SettingsSidebarShell::syncList() {
    syncing_ = true;
    Gtk::ListBoxRow* lit = nullptr;
    for (auto& row : rows_)
        if (row.section->id == selected_ && shown_.contains(selected_)) lit = row.row;
    if (lit) list_.select_row(*lit);
    else list_.unselect_all();
    syncing_ = false;
}

void SettingsSidebarShell::focusSearch() { search_.grab_focus(); }

bool SettingsSidebarShell::searchFocused() const {
    auto* root = const_cast<Gtk::Entry&>(search_).get_root();
    Gtk::Widget* focus = root ? root->get_focus() : nullptr;
    // A GTK entry hands the focus to the text widget inside it, so the focused widget is usually a
    // descendant of search_ and comparing with search_ alone would miss it.
    return focus && (focus == &search_ || focus->is_ancestor(const_cast<Gtk::Entry&>(search_)));
}

void SettingsSidebarShell::enteredWindow() {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window) return;
    parts_.searchKey.attach(window->gobj(), [this, alive = std::weak_ptr(alive_)] {
        // The action is held outside the shell and may be called after the shell is destroyed or
        // taken out of its window, so both are checked before anything is focused.
        if (!alive.lock()) return;
        auto* root = dynamic_cast<Gtk::Window*>(get_root());
        if (!root) return;
        if (auto* field = SettingsSearchKey::firstTextField(root->get_child())) field->grab_focus();
        // The last call decides: whichever editable field the walk finds first, the focus is then
        // asked for search_.
        focusSearch();
    });
}

void SettingsSidebarShell::cameOnScreen() {
    auto asked = parts_.requests.takeRequestedTab();
    if (!asked) return;
    // The search is emptied first, so that select() works on the unfiltered sections and can show
    // the pane even if the old query matched nothing. If the requested section is already chosen,
    // this step brings its pane back and select() only lights the row.
    setQuery("");
    select(*asked);
}

}  // namespace orlen
