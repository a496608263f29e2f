// The key path: who gets a key press.
#include "Shortcuts/KeyRouter.hpp"

#include <gtk/gtk.h>

#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

namespace {
const char* const monitoredKey = "orlen-shortcut-monitor";
const char* const quickPlayerKey = "orlen-quick-player";

// The window's focus widget is, or lies in, a text field or text view.
bool typing(GtkWindow* window) {
    if (!window) return false;
    for (GtkWidget* w = gtk_window_get_focus(window); w; w = gtk_widget_get_parent(w))
        if (GTK_IS_EDITABLE(w) || GTK_IS_TEXT_VIEW(w)) return true;
    return false;
}

bool onlyCommand(const KeyCombo& c) { return c.command && !c.option && !c.control && !c.shift; }

// The chords a text field keeps while it has the focus: every press without
// Ctrl or Super (typing, Alt mnemonics), the movement keys with any modifier
// (word and line moves and selections), and the editing chords (select all,
// copy, paste, cut, undo and redo).
bool editingChord(const KeyCombo& c) {
    if (!c.command && !c.control) return true;
    const std::string& k = c.key;
    if (k == "Left" || k == "Right" || k == "Up" || k == "Down" || k == "Space" || k == "Return" || k == "Escape")
        return true;
    return k == "a" || k == "c" || k == "v" || k == "x" || k == "z" || k == "y";
}

// The grid's cursor is the one mark: the focus leaves anything but a grid tile.
void takeFocusOffAllButTiles(GtkWindow* window) {
    if (!window) return;
    GtkWidget* focus = gtk_window_get_focus(window);
    if (focus && !g_object_get_data(G_OBJECT(focus), KeyRouter::gridTileKey)) gtk_window_set_focus(window, nullptr);
}

// Activates the first action the application binds to `accel`.
bool activateAccel(GtkWindow* window, const char* accel) {
    GtkApplication* app = window ? gtk_window_get_application(window) : nullptr;
    if (!app) {
        GApplication* fallback = g_application_get_default();
        if (!fallback || !GTK_IS_APPLICATION(fallback)) return false;
        app = GTK_APPLICATION(fallback);
    }
    char** actions = gtk_application_get_actions_for_accel(app, accel);
    bool done = false;
    for (char** a = actions; a && *a && !done; ++a) {
        char* name = nullptr;
        GVariant* target = nullptr;
        if (!g_action_parse_detailed_name(*a, &name, &target, nullptr)) continue;
        std::string full = name;
        g_free(name);
        auto dot = full.find('.');
        std::string prefix = dot == std::string::npos ? "" : full.substr(0, dot);
        std::string action = dot == std::string::npos ? full : full.substr(dot + 1);
        GActionGroup* group = nullptr;
        if (prefix == "app") group = G_ACTION_GROUP(app);
        else if (prefix == "win" && window && G_IS_ACTION_GROUP(window)) group = G_ACTION_GROUP(window);
        if (group && g_action_group_has_action(group, action.c_str()) &&
            g_action_group_get_action_enabled(group, action.c_str())) {
            g_action_group_activate_action(group, action.c_str(), target);
            done = true;
        }
        if (target) g_variant_unref(target);
    }
    g_strfreev(actions);
    return done;
}
}  // namespace

KeyRouter::KeyRouter(ShortcutStore& store, Handlers& handlers) : store_(store), handlers_(handlers) {}

void KeyRouter::markGridTile(GtkWidget* tile) { g_object_set_data(G_OBJECT(tile), gridTileKey, tile); }

bool KeyRouter::handle(const Press& press) {
    auto chord = KeyCombo::fromEvent(press.keyval, press.modifiers);
    // A shown recorder hears every press first, app chords included.
    if (auto catcher = recorder_.lock(); catcher && (*catcher)(chord)) return true;
    const WindowAnswer window = handlers_.windowKeys(press, chord);
    if (window == WindowAnswer::taken) return true;
    if (window == WindowAnswer::pass) return false;
    const bool mainSteps = window == WindowAnswer::none;
    if (!chord) return false;
    lastSeen_ = chord->display();
    const std::string& key = chord->key;
    if (typing(press.window)) {
        // A text field keeps its editing chords; the app-wide chords the
        // menus carry stay application accelerators over it, as they are
        // while any other widget has the focus.
        if (editingChord(*chord)) return false;
        if (key == "f" && onlyCommand(*chord) && handlers_.settingsSearch(press.window)) return true;
        if (g_object_get_data(G_OBJECT(press.window), quickPlayerKey)) return false;
        for (ShortcutAction action : ShortcutStore::matchedActions())
            if (store_.primary(action) == *chord) {
                run(action, press.window);
                return true;
            }
        return false;
    }
    bool grid = key == "Left" || key == "Right" || key == "Up" || key == "Down" || key == "Return" || key == "Escape";
    if (mainSteps && grid && !chord->command && !chord->option && !chord->control && handlers_.gridKey(key)) {
        // The grid's cursor is the one mark: no focus ring stays drawn elsewhere.
        takeFocusOffAllButTiles(press.window);
        return true;
    }
    if (key == "," && onlyCommand(*chord) && activateAccel(press.window, "<Control>comma")) return true;
    if (key == "f" && onlyCommand(*chord) && handlers_.settingsSearch(press.window)) return true;
    if (press.window && g_object_get_data(G_OBJECT(press.window), quickPlayerKey)) return false;
    if (mainSteps && handlers_.libraryKeys(*chord)) return true;
    if (mainSteps && handlers_.tileKeys(*chord)) return true;
    for (ShortcutAction action : ShortcutStore::matchedActions()) {
        auto alt = store_.alternate(action);
        if ((alt && *alt == *chord) || store_.primary(action) == *chord) {
            run(action, press.window);
            return true;
        }
    }
    return false;
}

void KeyRouter::run(ShortcutAction action, GtkWindow* window) {
    handlers_.perform(action);
    // The cursor now marks a tile: no focus ring stays drawn elsewhere.
    if (action == ShortcutAction::focusChannels) takeFocusOffAllButTiles(window);
}

void KeyRouter::installMonitor() {
    if (monitorInstalled_) return;
    monitorInstalled_ = true;
    struct Monitor {
        std::weak_ptr<bool> life;
        KeyRouter* router;
    };
    auto* monitor = new Monitor{monitorLife_, this};  // lives as long as the process's toplevel list
    auto attach = [](GtkWindow* window, Monitor* m) {
        // Marked with the monitor itself: a window that carries the
        // controller of a router gone before still gets this router's.
        if (g_object_get_data(G_OBJECT(window), monitoredKey) == m) return;
        g_object_set_data(G_OBJECT(window), monitoredKey, m);
        GtkEventController* keys = gtk_event_controller_key_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        g_signal_connect(keys, "key-pressed",
                         G_CALLBACK(+[](GtkEventControllerKey* c, guint keyval, guint, GdkModifierType state,
                                        gpointer data) -> gboolean {
                             auto* m = static_cast<Monitor*>(data);
                             if (m->life.expired()) return FALSE;
                             GtkWidget* w = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(c));
                             return m->router->handle(Press{keyval, static_cast<unsigned>(state),
                                                           GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr});
                         }),
                         m);
        gtk_widget_add_controller(GTK_WIDGET(window), keys);
    };
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        attach(window, monitor);
        g_object_unref(window);
    }
    struct Later {
        Monitor* monitor;
        void (*attach)(GtkWindow*, Monitor*);
    };
    g_signal_connect_data(toplevels, "items-changed",
                          G_CALLBACK(+[](GListModel* list, guint position, guint, guint added, gpointer data) {
                              auto* later = static_cast<Later*>(data);
                              for (guint i = position; i < position + added; ++i) {
                                  auto* window = GTK_WINDOW(g_list_model_get_item(list, i));
                                  later->attach(window, later->monitor);
                                  g_object_unref(window);
                              }
                          }),
                          new Later{monitor, +attach},
                          +[](gpointer data, GClosure*) {
                              auto* later = static_cast<Later*>(data);
                              delete later->monitor;
                              delete later;
                          },
                          GConnectFlags{});
}

}  // namespace orlen
