#pragma once
// The main window's verification dispatch: run at the end of every
// appearance of the root view, it reads the environment and schedules every
// hook its variables ask for (MainWindowHooksVerify), each step a one-shot
// main-loop timer of the frame counted from the dispatch and never
// cancelled. The short hooks are done here (the surface switch, the peek,
// the channels home, every channel in turn with the presence report, the
// warm-pool check, Settings, the folder picker, the watch history and the
// attention sheet); the full-screen and window checks, the naming check, the
// sidebar render and the flip probe have their own types; the channel-page
// and library-playback hooks come through PageHooks, and without it
// the frame logs that they are not part of this build. Main thread only.
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/widget.h>

#include "Platform/Environment.hpp"
#include "WindowChecks/MainWindowHooksVerify.hpp"

namespace orlen {

class ChannelState;
class ChannelViewPool;
class Defaults;
class FullScreenCheck;
class NamingCheck;
class RailState;
class RootView;
class SidebarFlipProbe;
class SidebarRender;
class VerificationHooks;
struct Channel;

// The channel-page checks and the library playback check (rows 11 to 14 and 18).
class PageHooks {
public:
    virtual ~PageHooks() = default;
    // `channel`: the channel the row names, none for the library playback.
    virtual void run(const MainWindowHooksVerify::Entry& entry, const std::optional<Channel>& channel) = 0;
};

class MainWindowHooks {
public:
    // What the hooks ask of the application around them.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void openSettings() = 0;     // the application's "settings" command
        virtual void nextChannel() = 0;      // the next-channel shortcut, as its key runs it
        virtual void showFolderPicker() = 0;  // the folder picker that shares a library folder
    };

    static constexpr const char* presenceTopic = "presence-all";
    static constexpr const char* openTimesTopic = "open-times";

    struct Parts {
        VerificationHooks& frame;
        const EnvMap& environment;
        ChannelState& channels;
        RailState& rail;
        ChannelViewPool& pool;
        Defaults& defaults;
        FullScreenCheck& fullScreen;
        NamingCheck& naming;
        SidebarRender& sidebarRender;
        SidebarFlipProbe& flip;
        Host& host;
        PageHooks* pageChecks = nullptr;
    };
    explicit MainWindowHooks(Parts parts);

    // The dispatch, at the end of the root view's appearance.
    void scheduleVerificationHooks(RootView& root);
    // The same for any content `shown`, whose attention sheet `openAttention`
    // presents; a step due after `shown` went does nothing.
    void schedule(Gtk::Widget& shown, std::function<void()> openAttention);

    // The stored presence in text form: ["a": true, "b": false], or [:]
    // when it is missing, empty or not a dictionary of Booleans.
    static std::string rememberedText(const Defaults& defaults);
    // The catalogue as the dispatch sees it.
    MainWindowHooksVerify::Catalogue catalogue() const;

private:
    void perform(const MainWindowHooksVerify::Entry& entry, const std::function<void()>& openAttention);
    std::optional<Channel> channel(const std::string& id) const;
    Parts p_;
    unsigned dispatches_ = 0;
};

}  // namespace orlen
