#pragma once
// An invisible view that finds the window it lives in and keeps the root
// view's full-screen and television flags true to that window. Every
// connection it makes ends with the view, so a window whose content is made
// again never reaches a view that is gone.
#include <memory>

#include <gtkmm.h>

#include "MainWindow/WindowFacts.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen {

class Television;

class WindowFullscreenObserver : public Gtk::Widget {
public:
    static constexpr const char* televisionChanged = "orlen.televisionModeChanged";
    static constexpr const char* inPlaceChanged = "orlen.fullscreenInPlaceChanged";

    WindowFullscreenObserver(WindowFacts& facts, const Television& television, NotificationCenter& center);
    ~WindowFullscreenObserver() override;

    // The window it follows, once attached.
    Gtk::Window* window() const { return window_; }
    bool attached() const { return window_ != nullptr; }

private:
    void attach();
    void windowChanged();
    void setFullscreen(bool on);
    void setTelevision(bool on);

    WindowFacts& facts_;
    const Television& television_;
    NotificationCenter& center_;
    Gtk::Window* window_ = nullptr;
    bool attachQueued_ = false;
    sigc::connection fullscreened_;
    sigc::connection windowGone_;
    NotificationCenter::Token televisionToken_;
    NotificationCenter::Token inPlaceToken_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
