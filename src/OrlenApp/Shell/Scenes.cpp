/*
 * Opens, finds and closes the application's windows, keeping at most one open window for a scene
 * id. open() looks the id up in the scene table, has make() build a window when the map holds
 * none, then activates it or shows it quietly. A close request goes to closed(), which moves the
 * window out of the map into a holding list that a posted turn empties. For the main window these
 * steps also call the host and emit the life cycle's appeared and disappeared signals. Marks kept
 * as GObject data let the static helpers recognise a window without a Scenes object.
 */
#include "Shell/Scenes.hpp"

#include "Platform/AppActivation.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/WindowTracker.hpp"
#include "Shell/LifeCycle.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace orlen {

namespace {
constexpr const char* panelKey = "orlen-panel";
constexpr const char* sceneKey = "orlen-scene";

Gtk::Widget* placeholder(const std::string& title, const std::string& note) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    box->set_valign(Gtk::Align::CENTER);
    box->set_halign(Gtk::Align::CENTER);
    auto* heading = Gtk::make_managed<Gtk::Label>();
    // The title is escaped because it is parsed as markup, where a bare "&" or "<" would be an
    // error. The note goes into a plain label and needs no escaping.
    heading->set_markup("<span size=\"xx-large\" weight=\"bold\">" + Glib::Markup::escape_text(title) + "</span>");
    auto* detail = Gtk::make_managed<Gtk::Label>(note);
    detail->add_css_class("dim-label");
    box->append(*heading);
    box->append(*detail);
    return box;
}
}  // namespace

const std::vector<Scenes::Scene>& Scenes::scenes() {
    // Built on the first call and never changed, so the pointers scene() hands out stay valid for
    // the rest of the run.
    static const std::vector<Scene> list = {
        {mainID, "Orlen", 1180, 760, 900, 560},
        {clamshellWizardID, "Clamshell Mode", 560, 880, 560, 420},
        {siriRemoteWizardID, "Apple TV Remote", 600, 660, 560, 420},
        // The content sets its minimum and its first height.
        {settingsID, "Settings", 1040, 720, 0, 0},
    };
    return list;
}

const Scenes::Scene* Scenes::scene(const std::string& id) {
    for (auto& s : scenes())
        if (id == s.id) return &s;
    return nullptr;
}

Scenes::Scenes(Glib::RefPtr<Gtk::Application> app, SceneContent& content, SceneHost& host, LifeCycle& life,
               WindowTracker& windows)
    : app_(std::move(app)), content_(content), host_(host), life_(life) {
    // From this signal on open() refuses. The lambda holds `this`, so the connection is kept for
    // the destructor to cut.
    terminating_ = life_.willTerminate.connect([this] { ending_ = true; });
    // Who has the focus is told as notices (a tool run's focus guard listens).
    windows.start();
}

Scenes::~Scenes() {
    terminating_.disconnect();
    // The application lets go of each window before clear() deletes it.
    for (auto& [id, window] : open_) app_->remove_window(*window);
    open_.clear();
    // Windows closed a moment ago may still be waiting for their posted turn. They are deleted
    // here, and that turn then has nothing left to do.
    closing_->clear();
}

void Scenes::markPanel(Gtk::Window& window) {
    // The 1 is just a non-null mark: isPanel() tests whether the key is there, not its value.
    g_object_set_data(G_OBJECT(window.gobj()), panelKey, GINT_TO_POINTER(1));
}

bool Scenes::isPanel(Gtk::Window& window) { return g_object_get_data(G_OBJECT(window.gobj()), panelKey) != nullptr; }

void Scenes::markScene(Gtk::Window& window, const std::string& id) {
    // The window owns this copy of the id, and g_free releases it when the mark is replaced or the
    // window goes.
    g_object_set_data_full(G_OBJECT(window.gobj()), sceneKey, g_strdup(id.c_str()), g_free);
}

std::string Scenes::sceneOf(Gtk::Window& window) { return sceneOf(window.gobj()); }

std::string Scenes::sceneOf(GtkWindow* window) {
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(window), sceneKey));
    return id ? id : "";
}

Gtk::Widget* Scenes::buildContent(const Scene& scene) {
    if (Gtk::Widget* built = content_.build(scene.id)) return built;
    return placeholder(scene.title, "Nothing to show here yet.");
}

std::unique_ptr<Gtk::Window> Scenes::make(const Scene& scene) {
    auto window = std::make_unique<Gtk::ApplicationWindow>();
    // The application's menu bar shows in the main window alone (it turns it on).
    window->set_show_menubar(false);
    window->set_title(scene.title);
    window->set_default_size(scene.width, scene.height);
    // The content carries the minimum size, so the window cannot be made smaller.
    auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    // A minimum width of 0 skips the height too, as for Settings. The main window's holder asks
    // for 900 by 560 inside a default size of 1180 by 760.
    if (scene.minWidth > 0) holder->set_size_request(scene.minWidth, scene.minHeight);
    Gtk::Widget* child = buildContent(scene);
    child->set_expand(true);
    holder->append(*child);
    window->set_child(*holder);
    std::string id = scene.id;
    markScene(*window, id);
    // Answering true keeps GTK from destroying the window itself, since the unique_ptr in the map
    // owns it. The handler is connected ahead of the default one, and holds its own copy of the
    // id.
    window->signal_close_request().connect(
        [this, id] {
            closed(id);
            return true;
        },
        false);
    if (id == mainID) {
        // The appear action runs once for each new content.
        auto appeared = std::make_shared<bool>(false);
        Gtk::Window* made = window.get();
        // A window is mapped again each time it is hidden and shown, so the flag lets only the
        // first map through. It is shared because the lambda may be copied. The host hears of the
        // window before the life cycle's listeners do.
        holder->signal_map().connect([this, appeared, made] {
            if (*appeared) return;
            *appeared = true;
            host_.mainShown(*made);
            life_.mainContentAppeared.emit();
        });
        host_.mainMade(*window);
    }
    return window;
}

void Scenes::closed(const std::string& id) {
    // A second close for the same id finds no entry and does nothing.
    auto it = open_.find(id);
    if (it == open_.end()) return;
    std::unique_ptr<Gtk::Window> window = std::move(it->second);
    // The entry goes before the signal below, so a listener that calls find() gets null rather
    // than the closing window.
    open_.erase(it);
    if (id == mainID) life_.mainContentDisappeared.emit();
    window->set_visible(false);
    app_->remove_window(*window);
    // Deleted after the close request's own handling has finished, and never
    // after the scenes themselves.
    closing_->push_back(std::move(window));
    // The turn holds the list weakly, so it does nothing once the scenes are gone. If two windows
    // close before it runs, the first turn deletes both and the second finds the list empty.
    MainQueue::post([weak = std::weak_ptr(closing_)] {
        if (auto list = weak.lock()) list->clear();
    });
}

Gtk::Window* Scenes::open(const std::string& id, bool activate) {
    const Scene* scene = Scenes::scene(id);
    if (!scene || ending_) return nullptr;
    if (!host_.mayPresent()) return nullptr;
    auto it = open_.find(id);
    if (it == open_.end()) {
        auto window = make(*scene);
        app_->add_window(*window);
        it = open_.emplace(id, std::move(window)).first;
    }
    Gtk::Window& window = *it->second;
    if (activate) {
        AppActivation::activate(G_OBJECT(window.gobj()));
    } else {
        // A user time of 0 asks the window manager not to give the new window
        // the focus (X11; elsewhere the window simply shows).
        gtk_widget_realize(GTK_WIDGET(window.gobj()));
#ifdef GDK_WINDOWING_X11
        // The surface exists only once the window is realized, and the user time has to be set
        // before the window is mapped to affect its first focus.
        if (auto surface = window.get_surface(); surface && GDK_IS_X11_SURFACE(surface->gobj()))
            gdk_x11_surface_set_user_time(surface->gobj(), 0);
#endif
        window.set_visible(true);
    }
    return &window;
}

Gtk::Window* Scenes::find(const std::string& id) const {
    auto it = open_.find(id);
    return it == open_.end() ? nullptr : it->second.get();
}

std::vector<Gtk::Window*> Scenes::windows() const {
    std::vector<Gtk::Window*> list;
    for (auto& [id, window] : open_) list.push_back(window.get());
    return list;
}

}  // namespace orlen
