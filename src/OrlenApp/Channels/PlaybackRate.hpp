#pragma once
// The playback rate of the channel page on screen, shown by the Play menu as
// "Playing at <display>". Keeps the last rate any page reported. Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Published.hpp"

namespace orlen {

class PlaybackRate : public Observable {
public:

    // Every assignment repaints the menu item afterwards.
    Published<double> value{this, 1.0};

    std::string display() const { return displayText(value.get()); }
    // "Playing at " + display into the Play menu's rate item: through the
    // painter it was made with, else into the application's menu bar.
    void paint();

    // 1x, 2x, 1.5x, 0.75x, 1.25x; a rate that is not finite reads "1x".
    static std::string displayText(double rate);

    using Painter = std::function<void(const std::string& title)>;
    explicit PlaybackRate(Painter painter = {});
    ~PlaybackRate() override { *alive_ = false; }

private:
    Painter painter_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
