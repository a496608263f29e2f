/*
 * Keeps a vector of pages in step with a GTK stack: the vector's last entry is the page on view,
 * its first the root. Changes to the pages or to the root's title end in showTop, which derives
 * the visible child, the heading and the back button from the vector alone.
 */
#include "SettingsWindow/SettingsNavigation.hpp"

#include <gtkmm/scrolledwindow.h>

namespace orlen {

SettingsNavigation::SettingsNavigation() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    header_.set_show_title_buttons(false);
    header_.set_title_widget(title_);
    title_.add_css_class("title");
    back_.set_icon_name("go-previous-symbolic");
    back_.set_tooltip_text(backLabel);
    gtk_accessible_update_property(GTK_ACCESSIBLE(back_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, backLabel, -1);
    back_.set_visible(false);
    back_.signal_clicked().connect([this] { back(); });
    header_.pack_start(back_);
    stack_.set_transition_type(Gtk::StackTransitionType::SLIDE_LEFT_RIGHT);
    stack_.set_expand(true);
    append(header_);
    append(stack_);
}

void SettingsNavigation::setRoot(Gtk::Widget& content, const std::string& title) {
    // The frames leave the stack while the vector still points at them; clearing first would lose
    // the pointers.
    for (auto& page : pages_) stack_.remove(*page.frame);
    pages_.clear();
    push(content, title);
}

void SettingsNavigation::setRootTitle(const std::string& title) {
    if (pages_.empty()) return;
    // With a sub-page open the heading stays the sub-page's, and the new title appears on the way
    // back.
    pages_.front().title = title;
    showTop();
}

void SettingsNavigation::push(Gtk::Widget& content, const std::string& title) {
    auto* frame = Gtk::make_managed<Gtk::ScrolledWindow>();
    frame->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    frame->set_child(content);
    // The counter only rises, so a name stays unique even after earlier pages were popped.
    auto page = stack_.add(*frame, "page" + std::to_string(++made_));
    // The page is read by its title, as the heading above it shows it.
    gtk_accessible_update_property(GTK_ACCESSIBLE(page->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   title.empty() ? "Settings" : title.c_str(), -1);
    pages_.push_back({&content, frame, title});
    showTop();
}

void SettingsNavigation::back() {
    if (pages_.size() <= 1) return;
    Gtk::Widget* leaving = pages_.back().frame;
    // The pointer was taken above because this drops the entry; the page below is then made
    // visible before the frame goes.
    pages_.pop_back();
    showTop();
    stack_.remove(*leaving);
}

void SettingsNavigation::showTop() {
    if (pages_.empty()) return;
    stack_.set_visible_child(*pages_.back().frame);
    title_.set_text(pages_.back().title);
    back_.set_visible(pages_.size() > 1);
}

}  // namespace orlen
