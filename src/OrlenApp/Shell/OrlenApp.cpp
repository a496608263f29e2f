/*
 * Wraps one Gtk application: chooses its D-Bus name, passes on the arguments GTK may see and
 * builds the main window at the first activation. Opened files are logged and then take the same
 * activation path, so either way in presents the window.
 */
#include "Shell/OrlenApp.hpp"

#include <cstdio>
#include <functional>

#include "ChannelKeys/OrlenEnvPolicy.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"

namespace orlen {

std::string OrlenApp::applicationID(const std::map<std::string, std::string>& environment) {
    if (!OrlenEnvPolicy::isEphemeralInstance(environment)) return kBundleIdentifier;
    std::string seed;
    if (auto it = environment.find("ORLEN_SUPPORT_DIR"); it != environment.end() && !it->second.empty())
        seed = it->second;
    else
        seed = "pid" + std::to_string(::getpid());
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016zx", std::hash<std::string>{}(seed));
    // An element of an application ID must not begin with a digit, which a bare hash could; the
    // "h" prevents that.
    return std::string(kBundleIdentifier) + ".test.h" + hex;
}

OrlenApp::OrlenApp(std::vector<std::string> args) : args_(std::move(args)) {
    app_ = Gtk::Application::create(applicationID(Environment::current()), Gio::Application::Flags::HANDLES_OPEN);
    app_->signal_activate().connect([this] { onActivate(); });
    app_->signal_open().connect([this](const auto& files, const auto& hint) { onOpen(files, hint); });
}

OrlenApp::~OrlenApp() = default;

Gtk::Window& OrlenApp::mainWindow() {
    if (!main_) {
        main_ = std::make_unique<Gtk::ApplicationWindow>();
        main_->set_title("Orlen Player");
        main_->set_default_size(1180, 760);
        main_->set_size_request(900, 560);
        app_->add_window(*main_);
    }
    return *main_;
}

void OrlenApp::onActivate() {
    mainWindow().present();
    auto env = Environment::current();
    // Activation can happen many times, for instance at each later launch. The check keeps the
    // first timer, so the life is counted from the first activation.
    if (OrlenEnvPolicy::isEphemeralInstance(env) && !lifeLimit_.active()) {
        double life = OrlenEnvPolicy::maxLifeSeconds(env, 240);
        lifeLimit_ = MainQueue::after(life, [this, life] {
            Log::line("Orlen: test instance reached its life limit of " + std::to_string(static_cast<int>(life)) + " s");
            app_->quit();
        });
    }
}

void OrlenApp::onOpen(const std::vector<Glib::RefPtr<Gio::File>>& files, const Glib::ustring&) {
    for (auto& f : files) Log::line("Orlen: opened " + f->get_uri());
    onActivate();
}

int OrlenApp::run() {
    // "--" arguments belong to the tool dispatch; GApplication would refuse
    // them, so only the links and files go on.
    std::vector<std::string> kept;
    // The program name at index 0 stays whatever it looks like: `orlen --x a.mp4` goes on as
    // `orlen a.mp4`, a count of 2.
    for (size_t i = 0; i < args_.size(); ++i)
        if (i == 0 || args_[i].rfind("--", 0) != 0) kept.push_back(args_[i]);
    std::vector<char*> argv;
    // These pointers lead into the strings of `kept`, which must not change or go away until `run`
    // returns.
    for (auto& a : kept) argv.push_back(a.data());
    argv.push_back(nullptr);
    return app_->run(static_cast<int>(kept.size()), argv.data());
}

}  // namespace orlen
