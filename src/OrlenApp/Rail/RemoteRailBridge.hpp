#pragma once
// How the remote control host drives the sidebar without knowing its views:
// the sidebar command goes to the rail state; the focus walk goes through five
// hooks that the wide sidebar fills while it is on screen and empties when it
// leaves. The last sidebar to fill them owns them: a sidebar that leaves
// empties them only when it filled them last, so a sidebar sliding away
// cannot take the walk from the one that came on screen after it. The
// composition root makes one over the application's rail state. Main thread only.
#include <functional>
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

// The five hooks of the walk; an empty one means no sidebar to walk.
struct RemoteRailHooks {
    std::function<bool()> isFocused;
    std::function<bool()> enter;
    std::function<void()> exit;
    std::function<bool(const std::string&)> key;
    std::function<std::optional<std::string>()> focusedTitle;

    // How many of the five are filled.
    int filled() const;
};

class RemoteRailBridge {
public:
    explicit RemoteRailBridge(RailState& rail) : rail_(rail) {}

    // The remote's sidebar command; true when it opened the sidebar (never
    // for a rail whose look is forced).
    bool toggle(bool onChannel);

    // Fills the five hooks for `owner`, replacing whatever was there.
    void arm(RemoteRailHooks hooks, const void* owner);
    // Empties them, only when `owner` filled them last; answers whether it did.
    bool disarm(const void* owner);
    bool armedBy(const void* owner) const { return owner_ && owner_ == owner; }
    const RemoteRailHooks& hooks() const { return hooks_; }

    // A sidebar object as the hooks' owner.
    void attach(RemoteRailSidebar& sidebar);
    void detach(RemoteRailSidebar& sidebar) { disarm(&sidebar); }
    bool sidebarAvailable() const { return hooks_.filled() > 0; }

    // With the hooks empty: not focused, nothing to enter, no title. A hook
    // runs from a copy: what it does may empty or refill the hooks.
    bool isFocused() { return call(hooks_.isFocused, false); }
    bool enter() { return call(hooks_.enter, false); }
    void exit() {
        if (auto hook = hooks_.exit) hook();
    }
    bool key(const std::string& key) {
        auto hook = hooks_.key;
        return hook && hook(key);
    }
    std::optional<std::string> focusedTitle() { return call(hooks_.focusedTitle, std::optional<std::string>()); }

private:
    template <class R>
    static R call(const std::function<R()>& hook, R empty) {
        auto copy = hook;
        return copy ? copy() : empty;
    }

    RailState& rail_;
    RemoteRailHooks hooks_;
    const void* owner_ = nullptr;
};

}  // namespace orlen
