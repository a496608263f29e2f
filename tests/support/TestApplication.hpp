#pragma once
// A registered application of one test's own, which goes with the test. The
// toolkit's application holds itself from its start-up (its action muxer
// keeps it as the "app" group) until its shutdown, which only the end of
// run() emits; an application a test registers without running would stay,
// exported on the session bus under its id, for the rest of the program, and
// the next test to register that id would be refused. This ends it through
// run() once the test is done with it (asked to quit as it activates, run()
// returns without a turn of the main loop); the object and its place on the
// bus then go with its last reference, a window's once the window is
// destroyed. The test registers it itself (`app->register_application()`).
#include <string>

#include <giomm/application.h>
#include <gtkmm/application.h>

namespace orlen::test {

class TestApplication {
public:
    explicit TestApplication(const std::string& id)
        : app_(Gtk::Application::create(id, Gio::Application::Flags::NON_UNIQUE)) {}
    ~TestApplication() {
        if (!app_->is_registered()) return;
        auto quit = app_->signal_activate().connect([this] { app_->quit(); });
        app_->run(0, nullptr);
        quit.disconnect();
    }
    TestApplication(const TestApplication&) = delete;
    TestApplication& operator=(const TestApplication&) = delete;

    const Glib::RefPtr<Gtk::Application>& operator->() const { return app_; }
    const Glib::RefPtr<Gtk::Application>& get() const { return app_; }

private:
    Glib::RefPtr<Gtk::Application> app_;
};

}  // namespace orlen::test
