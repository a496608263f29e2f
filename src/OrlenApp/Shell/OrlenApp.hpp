#pragma once
// The application object: one GTK application per user (a second launch hands
// its links and files to the running copy), its windows and life cycle.
#include <memory>
#include <string>
#include <vector>

#include <gtkmm.h>

#include "Platform/MainQueue.hpp"

namespace orlen {

class OrlenApp {
public:
    explicit OrlenApp(std::vector<std::string> args);
    ~OrlenApp();
    int run();

    // The D-Bus name: the bundle identifier, or for a test instance a name of
    // its own derived from its support folder, so a test never reaches the
    // user's running copy (and two processes of one test do reach each other).
    static std::string applicationID(const std::map<std::string, std::string>& environment);

    Glib::RefPtr<Gtk::Application> application() const { return app_; }

private:
    void onActivate();
    void onOpen(const std::vector<Glib::RefPtr<Gio::File>>& files, const Glib::ustring& hint);
    Gtk::Window& mainWindow();

    std::vector<std::string> args_;
    Glib::RefPtr<Gtk::Application> app_;
    std::unique_ptr<Gtk::ApplicationWindow> main_;
    ScopedTimer lifeLimit_;
};

}  // namespace orlen
