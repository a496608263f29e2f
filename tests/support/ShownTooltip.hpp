#pragma once
// The tooltip a window shows, as the user sees it: the text of the first
// label in the window's mapped popup (the toolkit's tooltip window), and a
// wait for it that nudges the real pointer as a hand does.
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "Platform/MainQueue.hpp"
#include "support/WmDisplay.hpp"

namespace orlen::test {

// The text of the tooltip `window` shows now, empty when it shows none.
inline std::string shownTooltip(Gtk::Window& window) {
    std::function<std::string(GtkWidget*)> label = [&](GtkWidget* w) -> std::string {
        if (GTK_IS_LABEL(w)) return gtk_label_get_text(GTK_LABEL(w));
        for (auto* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            if (auto text = label(c); !text.empty()) return text;
        return {};
    };
    for (auto* c = gtk_widget_get_first_child(GTK_WIDGET(window.gobj())); c; c = gtk_widget_get_next_sibling(c))
        if (GTK_IS_NATIVE(c) && gtk_widget_get_mapped(c)) return label(c);
    return {};
}

// Waits for `window` to show `text` as its tooltip (none when empty). The
// toolkit looks for a new tooltip when the pointer moves after the last one
// went, so the pointer moves by a point now and then, as a hand's does.
inline bool tooltipShows(Gtk::Window& window, const std::string& text) {
    for (int i = 0; i < 30; ++i) {
        if (MainQueue::runUntil([&] { return shownTooltip(window) == text; }, 1)) return true;
        auto r = WmDisplay::shared().xdotool(i % 2 ? "mousemove_relative -- -1 0" : "mousemove_relative 1 0");
        EXPECT_EQ(r.status, 0) << r.err;
    }
    return false;
}

}  // namespace orlen::test
