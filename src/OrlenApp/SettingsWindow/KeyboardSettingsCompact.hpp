#pragma once
// The Settings pane of "Keyboard": one row per shortcut action, grouped as
// the store groups them, each showing the chord that starts it and, for some,
// a second chord; clicking a chord records a new one from the next key press.
// Each action can go back to its built-in chords, one button resets them all,
// the keys that cannot be rebound (the window keys, Coming Soon's layouts) are
// listed from the command table,
// the four skip lengths are set here, and a disclosure tells, service by
// service, how the playback keys reach the site.
//
// The store keeps, saves and hands on the bindings; the pane only reads and
// edits them through it, and redraws when the store announces a change. One
// chord is recorded at a time, and only while its "Press the keys…" is on
// screen. Main thread only.
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/expander.h>
#include <gtkmm/spinbutton.h>

#include "Settings/DensityForm.hpp"
#include "Shortcuts/ShortcutAction.hpp"

namespace orlen {

class KeyRouter;
class ShortcutStore;

class KeyboardSettingsCompact : public DensityForm {
public:
    struct Copy {
        static constexpr const char* skipSeconds = "Skip seconds";
        static constexpr const char* skipTooltip =
            "Skip back and forward jump this far: plain, then holding Ctrl, Alt or Super for the longer ones.";
        static constexpr const char* defaults = "Defaults";
        static constexpr const char* chipTooltip = "Click, then press the keys you want";
        static constexpr const char* orWord = "or";
        static constexpr const char* removeThis = "Remove this one";
        static constexpr const char* addAnother = "Add another";
        static constexpr const char* backToDefault = "Back to the default";
        static constexpr const char* pressKeys = "Press the keys\u2026";
        static constexpr const char* desktopKeys = "Some Super shortcuts belong to the desktop and never reach Orlen.";
        static constexpr const char* services = "How each service takes the playback keys";
        static constexpr const char* needsHelp = "F full screens the video (no F key of its own).";
        static constexpr const char* ownPlayer = "Play, pause, skips and F go through the site's own player.";
        static constexpr const char* resetAll = "Reset all to defaults";
        // The sign shown before each skip length: none, Ctrl, Alt, Super.
        static constexpr std::array<const char*, 4> skipSigns{"", "Ctrl", "Alt", "Super"};

        // "n min" when n is a whole number of minutes, else "n s".
        static std::string seconds(int n);
        // The seconds a typed skip length means ("90", "90 s", "2 min"); none otherwise.
        static std::optional<int> parseSeconds(const std::string& text);
    };

    // Which chord of which action is being recorded.
    struct Recording {
        ShortcutAction action;
        bool alternate = false;
        bool operator==(const Recording&) const = default;
    };

    // `store` and `keys` outlive the pane; the recorder hears presses through `keys`.
    KeyboardSettingsCompact(const SettingsContext& context, ShortcutStore& store, KeyRouter& keys);
    ~KeyboardSettingsCompact() override;

    // The actions given rows, in order, per group.
    static std::vector<ShortcutAction> rowActions(ShortcutGroup group);

    const std::optional<Recording>& recording() const { return recording_; }
    // Starts recording (a click on a chip or on "Add another").
    void record(ShortcutAction action, bool alternate);
    // "Remove this one" on an action's second chord.
    void removeAlternate(ShortcutAction action);

    // The titles of the sections, in order.
    std::vector<std::string> sectionTitles() const { return titles_; }
    // The chords a fixed command's row shows ("Ctrl+Alt+1"; "Ctrl+W or ...").
    std::string fixedText(const std::string& command) const;
    // An action's row content as read: the chip texts, "or", "Add another",
    // "Press the keys…" in order, with single spaces.
    std::string rowText(ShortcutAction action) const;
    // What the row shows: its content box, the first and second chip, "Add
    // another" and "Back to the default" (null when not shown).
    Gtk::Box& rowContent(ShortcutAction action);
    Gtk::Button* chip(ShortcutAction action, bool alternate);
    Gtk::Button* addAnother(ShortcutAction action);
    Gtk::Button* backToDefault(ShortcutAction action);
    Gtk::SpinButton& skip(std::size_t i) { return *skips_[i]; }
    Gtk::Button& resetAllButton() { return resetAll_; }
    Gtk::Expander& servicesExpander() { return services_; }

private:
    struct Row {
        ShortcutAction action;
        Gtk::Box* content = nullptr;
    };

    Gtk::Widget* groupSection(ShortcutGroup group);
    Gtk::Widget* seekRow();
    Gtk::Widget* defaultsSection();
    // The fixed commands of the table under `group`, read only.
    Gtk::Widget* fixedSection(const std::string& group);
    Gtk::Button* chordChip(ShortcutAction action, bool alternate, const std::string& text);
    void fill(Row& row);
    // Draws every row, the skip lengths and the reset button from the store.
    void redraw();
    void recorded(const Recording& at, std::optional<KeyCombo> chord);
    void seekChanged(std::size_t i);

    const SettingsContext context_;
    ShortcutStore& store_;
    KeyRouter& keys_;
    std::optional<Recording> recording_;
    std::vector<std::string> titles_;
    std::vector<Row> rows_;
    std::vector<std::pair<std::string, Gtk::Label*>> fixedRows_;
    std::array<Gtk::SpinButton*, 4> skips_{};
    Gtk::Expander services_;
    Gtk::Button resetAll_;
    bool syncing_ = false;
    sigc::connection changed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
