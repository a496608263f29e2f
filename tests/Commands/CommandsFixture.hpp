#pragma once
// The application's state objects over a fresh preference file: channel
// objects (shortcut store, presence, rate), the navigation state, the sidebar
// state on a manual time line and the shell state.
#include <giomm/init.h>
#include <gtk/gtk.h>

#include "ChannelModel/ChannelState.hpp"
#include "Channels/ChannelTestSupport.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/Timeline.hpp"
#include "Rail/RailFocus.hpp"
#include "Rail/RailState.hpp"
#include "support/AppObjects.hpp"
#include "support/RecordedShellActions.hpp"

namespace orlen::test {

struct CommandsFixture {
    // The toolkit and its C++ wrappers come up before any member is made.
    struct Toolkit {
        Toolkit() {
            gtk_init();
            Gio::init();
        }
    } toolkit;

    // Keeps the first `n` channels of home visible and hides the rest.
    void keepVisible(size_t n) {
        auto visible = objects.presence.visible();
        for (size_t i = n; i < visible.size(); ++i) objects.presence.hide(visible[i].id);
    }
    std::vector<std::string> visibleIDs() {
        std::vector<std::string> ids;
        for (auto& c : objects.presence.visible()) ids.push_back(c.id);
        return ids;
    }

    std::unique_ptr<Defaults> defaults = freshDefaults();
    std::filesystem::path objectsFolder = freshFolder("objects");
    std::vector<std::string> painted;
    AppObjects objects{*defaults, objectsFolder, [this](const std::string& title) { painted.push_back(title); }};
    ChannelState channels{{}, *defaults};
    std::shared_ptr<ManualTimeline> railTime = std::make_shared<ManualTimeline>();
    NotificationCenter notifications;
    RailFocus railFocus;
    RailState rail{*defaults, notifications, {}, railFocus, railTime};
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
};

}  // namespace orlen::test
