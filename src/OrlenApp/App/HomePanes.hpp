#pragma once
// The main window's panes: the ones this build draws itself (the top-shelf
// home), the rest from the stand-in for subsystems not built yet.
#include <functional>

#include "MainWindow/RootView.hpp"

namespace orlen {

class HomePanes final : public RootPanes {
public:
    using Shelf = std::function<Gtk::Widget*(const Palette&)>;
    HomePanes(RootPanes& rest, Shelf shelf) : rest_(rest), shelf_(std::move(shelf)) {}

    Gtk::Widget* sidebar(const SidebarFlags& flags, const Palette& palette) override {
        return rest_.sidebar(flags, palette);
    }
    Gtk::Widget* topTabs(const Palette& palette) override { return rest_.topTabs(palette); }
    Gtk::Widget* topShelfHome(const Palette& palette) override { return shelf_(palette); }
    Gtk::Widget* library(bool detail) override { return rest_.library(detail); }
    Gtk::Widget* statusBar() override { return rest_.statusBar(); }
    Gtk::Widget* playerOverlay() override { return rest_.playerOverlay(); }
    Gtk::Widget* attention() override { return rest_.attention(); }
    void scheduleVerificationHooks(RootView& root) override { rest_.scheduleVerificationHooks(root); }

private:
    RootPanes& rest_;
    Shelf shelf_;
};

}  // namespace orlen
