// The peer: a stock GTK 4 application that opens one 1180 x 760 window.
#include <gtkmm.h>

int main(int argc, char** argv) {
    auto app = Gtk::Application::create("org.example.benchwindow", Gio::Application::Flags::NON_UNIQUE);
    Gtk::Window* window = nullptr;
    app->signal_activate().connect([&] {
        window = new Gtk::Window();
        window->set_title("Orlen");
        window->set_default_size(1180, 760);
        window->set_child(*Gtk::make_managed<Gtk::Label>("Orlen"));
        app->add_window(*window);
        window->present();
    });
    return app->run(argc, argv);
}
