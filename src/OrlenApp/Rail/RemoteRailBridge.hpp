#pragma once
// How the remote control host drives the sidebar without knowing its views:
// the sidebar command goes to the rail state; the focus walk goes to the wide
// sidebar while one is on screen (it attaches itself and detaches when it
// leaves). The composition root makes one over the application's rail state.
// Main thread only.
#include <optional>
#include <string>

namespace orlen {

class RailState;

// The wide sidebar's share of the remote's focus walk.
class RemoteRailSidebar {
public:
    virtual ~RemoteRailSidebar() = default;
    virtual bool isFocused() = 0;
    virtual bool enter() = 0;  // false when there is nothing to stand on
    virtual void exit() = 0;
    virtual bool key(const std::string& key) = 0;  // "Up", "Down", "Return"
    virtual std::optional<std::string> focusedTitle() = 0;
};

class RemoteRailBridge {
public:
    explicit RemoteRailBridge(RailState& rail) : rail_(rail) {}

    // The remote's sidebar command; true when it opened the sidebar (never
    // for a rail whose look is forced).
    bool toggle(bool onChannel);

    void attach(RemoteRailSidebar& sidebar) { sidebar_ = &sidebar; }
    void detach(RemoteRailSidebar& sidebar) {
        if (sidebar_ == &sidebar) sidebar_ = nullptr;
    }
    bool sidebarAvailable() const { return sidebar_ != nullptr; }

    // With no wide sidebar on screen: not focused, nothing to enter, no title.
    bool isFocused() { return sidebar_ && sidebar_->isFocused(); }
    bool enter() { return sidebar_ && sidebar_->enter(); }
    void exit() {
        if (sidebar_) sidebar_->exit();
    }
    bool key(const std::string& key) { return sidebar_ && sidebar_->key(key); }
    std::optional<std::string> focusedTitle() { return sidebar_ ? sidebar_->focusedTitle() : std::nullopt; }

private:
    RailState& rail_;
    RemoteRailSidebar* sidebar_ = nullptr;
};

}  // namespace orlen
