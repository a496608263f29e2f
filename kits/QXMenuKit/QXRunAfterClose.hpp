#pragma once
// A chosen row's action, parked until its popup has closed. Shared by
// reference between a menu and its callbacks.
#include <functional>
#include <memory>

namespace qx {

class QXRunAfterClose {
public:
    void park(std::function<void()> action) { action_ = std::move(action); }
    // Empties the box and answers what it held.
    std::function<void()> take() {
        auto a = std::move(action_);
        action_ = nullptr;
        return a;
    }
    void drop() { action_ = nullptr; }
    bool holding() const { return static_cast<bool>(action_); }

private:
    std::function<void()> action_;
};

}  // namespace qx
