#pragma once
// The application's key path: who gets a key press. Made once, with the
// handlers of the steps other subsystems own, over the shortcut store whose
// chords it matches; its monitor is one capture-phase key controller on every
// toplevel window of the process, later ones included. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Shortcuts/KeyCombo.hpp"
#include "Shortcuts/ShortcutAction.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace orlen {

class ShortcutStore;

class KeyRouter {
public:
    // One key press: a GDK key value, its modifier state and the window that
    // has the key focus (none: no key window).
    struct Press {
        unsigned keyval = 0;
        unsigned modifiers = 0;
        GtkWindow* window = nullptr;
    };
    // What the key window itself makes of a press.
    enum class WindowAnswer {
        none,   // nothing: the press goes on along the key path
        pass,   // the window's own widgets get it, and nothing behind the window
        taken,  // the window carried it out (closed, cleared its field, answered its card)
        // a window other than the main one: the app actions' chords, Ctrl+comma
        // and the Settings search, but none of the main window's grid,
        // library player or page steps
        actionsOnly,
    };

    // The steps of the key path owned elsewhere. Each answers whether it took
    // the press; a step a build does not have answers false.
    class Handlers {
    public:
        virtual ~Handlers() = default;
        // The key window first: a card it shows, its close chords, and what a
        // window other than the main one keeps from the main window's steps.
        virtual WindowAnswer windowKeys(const Press& press, const std::optional<KeyCombo>& chord) = 0;
        // Carries out an app-wide action.
        virtual void perform(ShortcutAction action) = 0;
        // Moves the home grid's cursor ("Left", "Right", "Up", "Down",
        // "Return", "Escape").
        virtual bool gridKey(const std::string& key) = 0;
        // The Settings search, given Ctrl+F while the Settings window has the
        // focus (`keyWindow`).
        virtual bool settingsSearch(GtkWindow* keyWindow) = 0;
        // The library player's keys.
        virtual bool libraryKeys(const KeyCombo& chord) = 0;
        // The channel page on screen, for the playback and navigation keys the
        // focus elsewhere would miss.
        virtual bool tileKeys(const KeyCombo& chord) = 0;
    };

    // `store` and `handlers` outlive the router.
    KeyRouter(ShortcutStore& store, Handlers& handlers);
    KeyRouter(const KeyRouter&) = delete;
    KeyRouter& operator=(const KeyRouter&) = delete;

    // Carries out an app-wide action as its chord does, in `window` (the menus
    // and the hooks reach the actions so; none: no window's focus is touched).
    // The one that brings the grid's cursor in takes the focus off whatever
    // held it in `window` but a grid tile (the home grid puts it on the
    // cursor's tile).
    void run(ShortcutAction action, GtkWindow* window = nullptr);

    // The mark a grid tile carries (object data under this key): the focus on
    // it is the grid cursor's, which the key path leaves where it is.
    static constexpr const char* gridTileKey = "orlen-grid-tile";
    static void markGridTile(GtkWidget* tile);

    // Decides who gets a press, in order: a shown recorder; the key window's
    // own answer (Handlers::windowKeys); no chord passes;
    // typing in a text field keeps its editing chords and
    // takes only the menus' chords as app actions; the home grid's keys (Ctrl, Alt and Super
    // up; one the grid takes takes the window's focus off whatever held it
    // but a grid tile, so that the grid's cursor is the one mark); Ctrl+comma as the menus' accelerator; the Settings search; a Quick
    // Player window passes the rest; the library player's keys; the channel
    // page on screen; the app actions (alternate before primary, the first
    // declared wins, carried out by `run`). True when the press was taken.
    bool handle(const Press& press);

    // Installs the monitor on every toplevel window, now and later; once.
    void installMonitor();
    bool monitorInstalled() const { return monitorInstalled_; }

    // The display text of the last chord the monitor saw.
    const std::string& lastSeen() const { return lastSeen_; }

    // The shown shortcut recorder, which the monitor offers every press first
    // (held weakly: a recorder that is gone hears nothing).
    using Catcher = std::function<bool(const std::optional<KeyCombo>&)>;
    void recorder(std::weak_ptr<Catcher> catcher) { recorder_ = std::move(catcher); }

private:
    ShortcutStore& store_;
    Handlers& handlers_;
    std::string lastSeen_;
    bool monitorInstalled_ = false;
    std::weak_ptr<Catcher> recorder_;
    std::shared_ptr<bool> monitorLife_ = std::make_shared<bool>(true);  // held weakly by the controllers
};

}  // namespace orlen
