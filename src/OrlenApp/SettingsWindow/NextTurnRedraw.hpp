#pragma once
// A pane's redraw asked from one of its own controls: the control may be one
// the redraw replaces, so the redraw runs on the next turn of the main loop,
// once however often it was asked meanwhile, and never after its owner went.
// Main thread only.
#include <functional>
#include <memory>

namespace orlen {

class NextTurnRedraw {
public:
    explicit NextTurnRedraw(std::function<void()> redraw) : redraw_(std::move(redraw)) {}
    ~NextTurnRedraw() { *alive_ = false; }
    NextTurnRedraw(const NextTurnRedraw&) = delete;
    NextTurnRedraw& operator=(const NextTurnRedraw&) = delete;

    void ask();

private:
    std::function<void()> redraw_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool posted_ = false;
};

}  // namespace orlen
