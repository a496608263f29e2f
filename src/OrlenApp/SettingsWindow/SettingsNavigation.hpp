#pragma once
// The Settings window's detail column: a stack of pages under a header bar
// whose title is the top page's. The root page is the selected section's
// pane; a pane's links push sub-pages, and the back button (shown while a
// sub-page is on top) pops them. Each page scrolls on its own. Main thread only.
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

namespace orlen {

class SettingsNavigation : public Gtk::Box {
public:
    static constexpr const char* backLabel = "Back";

    SettingsNavigation();

    // Replaces every page with `content` (a managed widget) titled `title`.
    void setRoot(Gtk::Widget& content, const std::string& title);
    // Shows the root's new title (the root page stays).
    void setRootTitle(const std::string& title);
    // Puts `content` (a managed widget) on top, titled `title`.
    void push(Gtk::Widget& content, const std::string& title);
    // Takes the top page off, down to the root.
    void back();

    std::size_t depth() const { return pages_.size(); }
    // The title of the page on top ("" before any root).
    std::string title() const { return pages_.empty() ? std::string() : pages_.back().title; }
    // The content of the page on top, null before any root.
    Gtk::Widget* top() const { return pages_.empty() ? nullptr : pages_.back().content; }
    Gtk::Button& backButton() { return back_; }
    Gtk::Label& titleLabel() { return title_; }

private:
    struct Page {
        Gtk::Widget* content;
        Gtk::Widget* frame;
        std::string title;
    };
    void showTop();

    Gtk::HeaderBar header_;
    Gtk::Button back_;
    Gtk::Label title_;
    Gtk::Stack stack_;
    std::vector<Page> pages_;
    int made_ = 0;
};

}  // namespace orlen
