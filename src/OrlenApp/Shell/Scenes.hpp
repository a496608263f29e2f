#pragma once
// The application's windows: the "main" window that holds the hub, the two
// single wizard windows opened by identifier, and the Settings window. Each
// window's content comes from the subsystem the composition root binds; one
// that has nothing to show gets a placeholder.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm.h>


namespace orlen {

struct LifeCycle;
class WindowTracker;

// The content of each scene's window: the hub (RootView), ClamshellWizardView,
// SiriRemoteWizardView, the Settings window.
class SceneContent {
public:
    virtual ~SceneContent() = default;
    // A managed widget (Gtk::make_managed) for the scene, or null when its
    // subsystem is not part of this build (the window shows a placeholder).
    virtual Gtk::Widget* build(const std::string& sceneID) = 0;
};

// What the scenes ask of the application that owns them.
class SceneHost {
public:
    virtual ~SceneHost() = default;
    // Presenting is refused while this answers false (a prohibited application).
    virtual bool mayPresent() = 0;
    // A new main window before it is first shown, and its content's first appearance.
    virtual void mainMade(Gtk::Window& window) = 0;
    virtual void mainShown(Gtk::Window& window) = 0;
};

class Scenes {
public:

    struct Scene {
        const char* id;
        const char* title;
        int width, height;        // default size
        int minWidth, minHeight;  // the content's minimum (0: the content's own)
    };
    static constexpr const char* mainID = "main";
    static constexpr const char* clamshellWizardID = "clamshell-wizard";
    static constexpr const char* siriRemoteWizardID = "siri-remote-wizard";
    static constexpr const char* settingsID = "settings";
    // In declaration order.
    static const std::vector<Scene>& scenes();
    static const Scene* scene(const std::string& id);

    // `windows` is started: who has the focus is told as its notices.
    Scenes(Glib::RefPtr<Gtk::Application> app, SceneContent& content, SceneHost& host, LifeCycle& life,
           WindowTracker& windows);
    ~Scenes();

    // Opens the scene's window: the one already open, else a new one. With
    // `activate` false the window is shown without being brought forward.
    // Answers nullptr for an unknown id, while windows may not be presented,
    // and once the application will terminate: a timer or idle that comes due
    // during the quit (or in the turns run after the loop has ended) brings
    // no window back to an application that is shutting down.
    Gtk::Window* open(const std::string& id, bool activate = true);
    Gtk::Window* find(const std::string& id) const;
    // True once the application will terminate, when open() refuses: work
    // posted for a window before then finds it so and leaves the window be.
    bool ending() const { return ending_; }
    std::vector<Gtk::Window*> windows() const;

    // Floating panels never keep the application regular or count as its window.
    static void markPanel(Gtk::Window& window);
    // The id of the scene a window was made for; empty for a window the
    // scenes did not make (a Quick Player, a card's own window).
    static std::string sceneOf(Gtk::Window& window);
    static std::string sceneOf(GtkWindow* window);
    // Names the scene a window shows (the scenes name every window they make).
    static void markScene(Gtk::Window& window, const std::string& id);
    static bool isPanel(Gtk::Window& window);

private:
    std::unique_ptr<Gtk::Window> make(const Scene& scene);
    Gtk::Widget* buildContent(const Scene& scene);
    void closed(const std::string& id);

    Glib::RefPtr<Gtk::Application> app_;
    SceneContent& content_;
    SceneHost& host_;
    LifeCycle& life_;
    sigc::connection terminating_;
    bool ending_ = false;
    std::map<std::string, std::unique_ptr<Gtk::Window>> open_;
    std::shared_ptr<std::vector<std::unique_ptr<Gtk::Window>>> closing_ =
        std::make_shared<std::vector<std::unique_ptr<Gtk::Window>>>();
};

}  // namespace orlen
