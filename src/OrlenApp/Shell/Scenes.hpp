#pragma once
// The application's windows: the "main" window that holds the hub, the two
// single wizard windows opened by identifier, and the Settings window. Each
// window's content comes from a slot its subsystem fills; an empty slot shows a
// placeholder.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "Shell/AppHooks.hpp"

namespace orlen {

class Scenes {
public:
    // Builds a window's content; answers a managed widget (Gtk::make_managed).
    using Builder = std::function<Gtk::Widget*()>;
    struct Content {
        Builder main;              // the hub (RootView)
        Builder clamshellWizard;   // ClamshellWizardView
        Builder siriRemoteWizard;  // SiriRemoteWizardView
        Builder settings;          // SettingsView
    };
    // The content slots, shared by every Scenes.
    static Content& content();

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

    Scenes(Glib::RefPtr<Gtk::Application> app, AppHooks& hooks);
    ~Scenes();

    // Opens the scene's window: the one already open, else a new one. With
    // `activate` false the window is shown without being brought forward.
    // Answers nullptr for an unknown id or while windows may not be presented.
    Gtk::Window* open(const std::string& id, bool activate = true);
    Gtk::Window* find(const std::string& id) const;
    std::vector<Gtk::Window*> windows() const;

    // Presenting is refused while this answers false (a prohibited application).
    std::function<bool()> mayPresent;
    // A new main window before it is first shown, and its content's first appearance.
    std::function<void(Gtk::Window&)> mainMade;
    std::function<void(Gtk::Window&)> mainShown;

    // The main window's navigation style, "rail", "tabs" or "shelf": the value
    // of ORLEN_VERIFY_NAV while it is set, else the stored "orlen.navStyle";
    // anything else reads as "rail".
    static constexpr const char* navStyleKey = "orlen.navStyle";
    static std::string navStyle(const std::optional<std::string>& stored, const std::map<std::string, std::string>& environment);

    // Floating panels never keep the application regular or count as its window.
    static void markPanel(Gtk::Window& window);
    static bool isPanel(Gtk::Window& window);

private:
    std::unique_ptr<Gtk::Window> make(const Scene& scene);
    Gtk::Widget* buildContent(const Scene& scene);
    void closed(const std::string& id);

    Glib::RefPtr<Gtk::Application> app_;
    AppHooks& hooks_;
    std::map<std::string, std::unique_ptr<Gtk::Window>> open_;
    std::shared_ptr<std::vector<std::unique_ptr<Gtk::Window>>> closing_ =
        std::make_shared<std::vector<std::unique_ptr<Gtk::Window>>>();
};

}  // namespace orlen
