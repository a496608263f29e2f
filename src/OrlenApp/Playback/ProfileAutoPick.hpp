#pragma once
// Passes a channel's "who is watching" page for the household: every 4 s it
// looks at the channel page on screen and, when the profile-picker rules
// (ChannelKeys/ProfilePicker) read it as a picker showing one of the preferred
// names, rings that profile and presses it as the remote's select would (a
// real click through the desktop pointer where the window's place is known).
// Once per channel and run: a channel pressed, or told in the log that none of
// the names is there, is not looked at again. With no preferred names nothing
// is read at all.
//
// It writes two lines to the control log and nothing else:
//   profile: pressed "<label, 40 characters at most>" on <channel> -> <note>
//   profile: <channel> is asking who is watching, and none of <names> is on
//   the page, so nothing was pressed
//
// One tick at a time: a firing that finds the last one still waiting on its
// page does nothing. The firings run only while a channel is open (with none
// there is no page to look at), so a program resting on its home screen does
// not wake for them; they start again, 4 s apart, when a channel opens.
// Main loop.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sigc++/sigc++.h>

#include "Platform/MainQueue.hpp"
#include "Platform/MainTask.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace orlen {

class ChannelState;
class Defaults;
class PageOnScreen;
class RemoteNav;
class Timeline;

class ProfileAutoPick {
public:
    // On unless it holds the Boolean false.
    // On or off as PlaybackSettings::profileAutoPick.
    static constexpr double period = 4.0;
    // Between ringing the profile and pressing it.
    static constexpr double pressDelay = 0.4;
    // How much of the pressed label the log line shows, in characters.
    static constexpr std::size_t loggedLabelLength = 40;

    struct Services {
        Defaults& defaults;            // the two preferences
        RemoteNav& nav;                // the page survey, the ring and the press
        PageOnScreen& onScreen;        // the channel page on screen
        std::shared_ptr<Timeline> time;  // the firings and the wait before the press (required)
    };
    explicit ProfileAutoPick(Services services);
    ~ProfileAutoPick();
    ProfileAutoPick(const ProfileAutoPick&) = delete;
    ProfileAutoPick& operator=(const ProfileAutoPick&) = delete;

    // Keeps `channels` and fires every `period` from now on while a channel
    // is open; a second call does nothing.
    void start(ChannelState& channels);
    // The firings are due (a channel is open).
    bool firing() const { return timer_.active(); }
    bool started() const { return channels_ != nullptr; }

    bool enabled() const;
    // The preferred names, highest priority first: the preference's texts,
    // else ProfilePicker::defaultPreference().
    std::vector<std::string> preference() const;
    // One look at the page on screen; returns at once while another look runs.
    MainTask<Unit> tick();
    bool ticking() const { return ticking_; }
    // The channels done with for this run.
    const std::set<std::string>& pressedFor() const { return pressedFor_; }

    // The web view's window is mapped and not minimised.
    static bool inVisibleWindow(WebKitWebView* web);

private:
    struct Ticking;
    MainTask<Unit> look(std::shared_ptr<bool> alive);
    MainTask<Unit> wait(double seconds);
    void schedule();

    Services services_;
    ChannelState* channels_ = nullptr;
    sigc::connection opened_;
    ScopedTimer timer_;
    bool ticking_ = false;
    std::set<std::string> pressedFor_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
