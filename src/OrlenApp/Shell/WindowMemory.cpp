#include "Shell/WindowMemory.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"

#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Shell/DisplayRoster.hpp"
#include "Shell/Scenes.hpp"
#include "Shell/ShellSettings.hpp"
#include "Shell/Television.hpp"
#include "Support/SupportSettings.hpp"

namespace orlen {

namespace {
// Marks an application whose windows already have their full-screen
// observers: once per application, however often it is restored.
constexpr const char* observingKey = "orlen-window-memory-observing";

constexpr const char* frameSaveKey = "orlen-frame-save";

// A window's frame as the half-second save writes it, and the timer of the
// save waiting, if any.
struct FrameSave {
    Defaults* store;
    Gtk::Window* window;
    KeyedSetting<SettingObject> key;
    MainQueue::Timer timer;

    void write() {
        timer.cancel();
        if (window->is_fullscreen()) return;  // full screen is remembered on its own
        if (WindowMemory::held(*window)) return;
        nlohmann::json frame = key.read(*store);
        frame["maximized"] = window->is_maximized();
        if (!window->is_maximized()) {
            frame["width"] = window->get_width();
            frame["height"] = window->get_height();
        }
        key.write(*store, frame);
    }
};

void observeFullScreen(Gtk::Window& window, Defaults& defaults) {
    Defaults* store = &defaults;
    Gtk::Window* w = &window;
    window.property_fullscreened().signal_changed().connect([store, w] {
        if (!WindowMemory::held(*w)) ShellSettings::windowFullScreen.write(*store, w->is_fullscreen());
    });
}

}  // namespace

void WindowMemory::applyFrame(Gtk::Window& window, Defaults& defaults, const Television& television) {
    // Television mode owns the frame of a window it holds; the frame is named
    // later, by restore(), once it has let go.
    if (television.active()) return;
    nameFrame(window, defaults);
}

bool WindowMemory::frameNamed(Gtk::Window& window) { return window.get_data(frameNamedKey) != nullptr; }

void WindowMemory::nameFrame(Gtk::Window& window, Defaults& defaults) {
    if (frameNamed(window)) return;
    window.set_data(frameNamedKey, &window);
    const KeyedSetting<SettingObject> key = SupportSettings::windowFrame.at(WindowMemory::autosaveName);
    if (auto saved = key.stored(defaults)) {
        auto w = saved->value("width", 0), h = saved->value("height", 0);
        if (w > 0 && h > 0 && w < 100000 && h < 100000) window.set_default_size(w, h);
        if (saved->value("maximized", false)) window.maximize();
    }
    // The save that waits half a second after a resize lives with the window;
    // the quit writes one still waiting (writeWaitingFrame) while the store
    // is alive. One that is still waiting when the window goes is dropped.
    auto* waiting = new FrameSave{&defaults, &window, key, {}};
    window.set_data(frameSaveKey, waiting, [](void* data) {
        auto* save = static_cast<FrameSave*>(data);
        save->timer.cancel();
        delete save;
    });
    auto save = [waiting] {
        if (waiting->timer) return;
        waiting->timer = MainQueue::after(0.5, [waiting] { waiting->write(); });
    };
    window.property_default_width().signal_changed().connect(save);
    window.property_default_height().signal_changed().connect(save);
    window.property_maximized().signal_changed().connect(save);
}

void WindowMemory::writeWaitingFrame(Gtk::Window& window) {
    auto* save = static_cast<FrameSave*>(window.get_data(frameSaveKey));
    if (save && save->timer) save->write();
}

bool WindowMemory::shouldEnterFullScreen(const Reading& r) {
    if (r.tvOnAtQuit && r.tvName)
        for (auto& s : r.screens)
            if (!s.builtIn && s.name == *r.tvName) return false;
    return (r.fullscreenOnLaunch || r.wasFullScreen) && !r.alreadyFullScreen;
}

std::vector<WindowMemory::Screen> WindowMemory::screens() {
    std::vector<Screen> list;
    for (auto& e : DisplayRoster().read()) list.push_back({e.name, e.builtin});
    return list;
}

Gtk::Window* WindowMemory::main(const std::vector<Gtk::Window*>& windows) {
    for (auto* w : windows)
        if (w && w->get_visible() && w->get_child() && !Scenes::isPanel(*w) && !w->get_data(quickPlayerKey)) return w;
    return nullptr;
}

Gtk::Window* WindowMemory::main() {
    auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    return app ? main(app->get_windows()) : nullptr;
}

void WindowMemory::toggleFullScreen(Gtk::Window& window, Television& television) {
    // In-place full screen is a full screen of its own: leave it (the page
    // keeps its own) and ask for the ordinary one.
    if (television.inPlaceActive()) {
        television.exitInPlace(window.gobj(), true);
        window.fullscreen();
        return;
    }
    if (window.is_fullscreen()) window.unfullscreen();
    else window.fullscreen();
}

void WindowMemory::toggleFullScreen(Television& television) {
    Gtk::Window* target = nullptr;
    if (auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default())) {
        for (auto* w : app->get_windows())
            if (w->is_active()) {
                target = w;
                break;
            }
    }
    if (!target) target = main();
    if (target) toggleFullScreen(*target, television);
}

void WindowMemory::restore(const Television& television, Defaults& defaults, bool verificationRun) {
    auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    if (!app) return;
    Gtk::Window* main = WindowMemory::main(app->get_windows());
    if (!main) return;
    restore(*app, *main, defaults, verificationRun, television.active());
}

void WindowMemory::restore(Gtk::Application& app, Gtk::Window& window, Defaults& defaults, bool verificationRun,
                           bool televisionActive) {
    // Television mode owns the window's frame and full screen.
    if (televisionActive) return;
    nameFrame(window, defaults);
    if (verificationRun) return;
    if (!g_object_get_data(G_OBJECT(app.gobj()), observingKey)) {
        g_object_set_data(G_OBJECT(app.gobj()), observingKey, GINT_TO_POINTER(1));
        for (auto* w : app.get_windows()) observeFullScreen(*w, defaults);
        Defaults* store = &defaults;
        app.signal_window_added().connect([store](Gtk::Window* w) { observeFullScreen(*w, *store); });
    }
    Reading r;
    r.fullscreenOnLaunch = ShellSettings::fullscreenOnLaunch.read(defaults);
    r.wasFullScreen = ShellSettings::windowFullScreen.read(defaults);
    r.tvOnAtQuit = ChannelKeysSettings::tvOnAtQuit.read(defaults);
    r.tvName = ChannelKeysSettings::tvDisplayName.stored(defaults);
    r.screens = screens();
    r.alreadyFullScreen = window.is_fullscreen();
    if (shouldEnterFullScreen(r)) window.fullscreen();
}

}  // namespace orlen
