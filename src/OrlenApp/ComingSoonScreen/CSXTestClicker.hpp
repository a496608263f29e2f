#pragma once
// The press plan's pointer on X11: real pointer events through XTEST
// (PointerSink::xtest, a display connection of its own, opened at the first
// click), at the window's place on the root window (XTranslateCoordinates on
// its GDK X11 surface, plus the surface's own inset) and the point in it. On
// any other display (Wayland) no synthetic input can be made.
#include <memory>
#include <optional>
#include <string>

#include "ComingSoonScreen/CSPressPlan.hpp"

namespace orlen {

class PointerSink;

class CSXTestClicker final : public CSPressPlan::Clicker {
public:
    static constexpr const char* noWayland = "no synthetic input on Wayland";

    CSXTestClicker();
    ~CSXTestClicker() override;

    std::optional<std::string> unavailable() override;
    std::optional<Point> origin(Gtk::Window& window) override;
    bool click(Point screen) override;

private:
    std::unique_ptr<PointerSink> sink_;
    std::string error_;
    bool tried_ = false;
};

}  // namespace orlen
