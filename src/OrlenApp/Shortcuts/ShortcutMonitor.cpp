// The shortcut store's key monitor: who gets a key press.
#include <algorithm>
#include <cmath>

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

double ShortcutStore::nextSpeed(double speed, double delta) {
    double v = std::round((speed + delta) * 100) / 100;  // std::round takes halves away from zero
    return std::clamp(v, 0.5, 2.0);
}

ShortcutStore::LibraryKey ShortcutStore::libraryKey(const KeyCombo& chord, bool video) const {
    using A = ShortcutAction;
    using K = LibraryKey::Kind;
    auto has = [&](A a, const KeyCombo& c) {
        auto list = combos(a);
        return std::find(list.begin(), list.end(), c) != list.end();
    };
    auto bareKey = [&](A a) {
        for (const auto& c : combos(a))
            if (c.key == chord.key && !c.command && !c.option && !c.control && !c.shift) return true;
        return false;
    };
    bool back = bareKey(A::seekBack) || chord.key == "z";
    bool forward = bareKey(A::seekForward) || chord.key == "x";
    if ((back || forward) && !chord.shift) {
        int held = chord.command + chord.option + chord.control;
        if (held > 1) return {};
        size_t index = chord.command ? 1 : chord.option ? 2 : chord.control ? 3 : 0;
        double length = seek().at(index);
        return {K::seek, forward ? length : -length};
    }
    if (has(A::speedUp, chord)) return {K::speed, 0.25};
    if (has(A::speedDown, chord)) return {K::speed, -0.25};
    if (has(A::playPause, chord)) return {K::playPause, 0};
    if (!video || chord.command || chord.option || chord.control || chord.shift) return {};
    if (chord.key == "Up" || chord.key == "Down") return {K::volume, chord.key == "Up" ? 5.0 : -5.0};
    if (has(A::fullscreen, chord)) return {K::fullscreen, 0};
    return {};
}

std::optional<std::string> ShortcutStore::jsKeyName(const std::string& key) {
    if (key == "Space") return " ";
    if (key == "Left" || key == "Right" || key == "Up" || key == "Down") return "Arrow" + key;
    if (key == "Return") return "Enter";
    if (key == "Escape") return "Escape";
    if (g_utf8_validate(key.c_str(), static_cast<gssize>(key.size()), nullptr) &&
        g_utf8_strlen(key.c_str(), static_cast<gssize>(key.size())) == 1)
        return key;
    return std::nullopt;
}

std::optional<std::string> ShortcutStore::tileCall(const KeyCombo& chord) const {
    using A = ShortcutAction;
    const std::string& k = chord.key;
    bool bare = !chord.command && !chord.option && !chord.control && !chord.shift;
    bool nav = bare && (k == "Left" || k == "Right" || k == "Up" || k == "Down" || k == "Space" || k == "Return" ||
                        k == "Escape");
    bool playback = false;
    for (A a : {A::seekBack, A::seekForward, A::playPause, A::fullscreen, A::speedUp, A::speedDown}) {
        auto alt = alternate(a);
        if (primary(a) == chord || (alt && *alt == chord)) {
            playback = true;
            break;
        }
    }
    if (!nav && !playback) return std::nullopt;
    auto name = jsKeyName(k);
    if (!name) return std::nullopt;
    std::string quoted;
    try {
        quoted = nlohmann::json(*name).dump();
    } catch (const std::exception&) {
        quoted = "\"\"";
    }
    // The page script's map: Ctrl arrives as ctrlKey, Alt as altKey, Super as
    // metaKey.
    std::string mods;
    auto add = [&](bool on, const char* property) {
        if (on) mods += (mods.empty() ? "" : ",") + std::string(property);
    };
    add(chord.command, "ctrlKey:true");
    add(chord.option, "altKey:true");
    add(chord.control, "metaKey:true");
    add(chord.shift, "shiftKey:true");
    return "window.__orlenKey(" + quoted + ", {" + mods + "})";
}

const std::vector<ShortcutAction>& ShortcutStore::matchedActions() {
    using A = ShortcutAction;
    static const std::vector<A> list = {A::toggleSidebar, A::channels,        A::library,        A::backToChannels,
                                        A::reloadChannel, A::toggleFullScreen, A::previousChannel, A::nextChannel,
                                        A::focusChannels, A::focusSidebar,    A::addFolder,      A::findFamily,
                                        A::jump,          A::bigScreen,       A::sendTo};
    return list;
}

bool ShortcutStore::handle(const Press& press) {
    auto chord = KeyCombo::fromEvent(press.keyval, press.modifiers);
    // A shown recorder hears every press first, app chords included.
    if (auto catcher = recorder_.lock(); catcher && (*catcher)(chord)) return true;
    if (!chord) return false;
    lastSeen = chord->display();
    if (typing(press.window)) return false;
    const std::string& key = chord->key;
    bool grid = key == "Left" || key == "Right" || key == "Up" || key == "Down" || key == "Return" || key == "Escape";
    if (grid && !chord->command && !chord->option && !chord->control && gridKey && gridKey(key)) return true;
    if (key == "," && onlyCommand(*chord) && activateAccel(press.window, "<Control>comma")) return true;
    if (key == "f" && onlyCommand(*chord) && settingsSearch && settingsSearch(press.window)) return true;
    if (press.window && g_object_get_data(G_OBJECT(press.window), quickPlayerKey)) return false;
    if (libraryKeys && libraryKeys(*chord)) return true;
    if (tileKeys && tileKeys(*chord)) return true;
    for (ShortcutAction action : matchedActions()) {
        auto alt = alternate(action);
        if ((alt && *alt == *chord) || primary(action) == *chord) {
            run(action);
            return true;
        }
    }
    return false;
}

void ShortcutStore::installMonitor() {
    if (monitorInstalled_) return;
    monitorInstalled_ = true;
    struct Monitor {
        std::weak_ptr<bool> life;
        ShortcutStore* store;
    };
    auto* monitor = new Monitor{monitorLife_, this};  // lives as long as the process's toplevel list
    auto attach = [](GtkWindow* window, Monitor* m) {
        // Marked with the monitor itself: a window that carries the
        // controller of a store gone before still gets this store's.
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
                             return m->store->handle(Press{keyval, static_cast<unsigned>(state),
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
