#pragma once
// The dispatcher of the 22 app-wide shortcut actions over the application's
// state objects, and two other steps of the key path: the home grid's keys and
// library play or pause. The key router, the menu bar, the main window and the
// remote host all reach the actions through `perform`. Main thread only; nothing is kept between calls (the step ring
// and the grid position are read afresh from the state objects every time).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "Shortcuts/ShortcutAction.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace orlen {

class ChannelPresence;
class ChannelState;
class RailState;
class ShellState;

class AppActions {
public:
    // What the actions call in subsystems that own them. An empty slot is an
    // owner this build does not have: its action says so once through
    // `notBuilt` and changes nothing.
    struct Owners {
        std::function<WebKitWebView*()> currentPage;       // the channel page shown last
        std::function<void()> toggleFullScreen;            // window memory's toggle
        std::function<void()> jump;                        // the jump palette: open, or close when open
        std::function<void()> bigScreen;                   // television mode: leave when on, else enter
        std::function<void()> addFolder;                   // the shared-folder picker
        std::function<void()> findFamily;                  // the household search
        std::function<void(const std::string& owner)> notBuilt;
        // Logs a line ("ORLEN_SENDTO <value>"); the system log when empty.
        std::function<void(const std::string& line)> log;
    };

    AppActions(ChannelState& channels, ChannelPresence& presence, RailState& rail, ShellState& shell, Owners owners);

    void perform(ShortcutAction action);
    // The home grid's keys (true when the key was used).
    bool gridKey(const std::string& key);

    // The step ring: home, the visible channels in home order, then the
    // household's libraries and the cloud libraries, by name.
    struct Ring {
        std::vector<Channel> channels;
        std::vector<std::string> sources;
        int size() const { return 1 + static_cast<int>(channels.size() + sources.size()); }
    };
    Ring ring() const;
    // The current position on `ring`.
    int position(const Ring& ring) const;
    // One step back (-1) or ahead (+1).
    void step(int delta);
    void focusChannels();
    void focusSidebar();

    static constexpr double stepPeekSeconds = 2;

private:
    void reloadChannel();
    void sendTo();
    void call(const std::function<void()>& owner, const char* name);

    ChannelState& channels_;
    ChannelPresence& presence_;
    RailState& rail_;
    ShellState& shell_;
    Owners owners_;
};

}  // namespace orlen
