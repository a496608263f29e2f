#pragma once
// What channel pages need: television mode's in-window full screen, the watch
// reports (the history), signed-in detection, the diagnostics count of failed
// pages, where a playing page posts its watch ticks, the channel objects (key bindings, content blocker, website data,
// protected-video reading, playback rate, presence on home) and the page on
// screen, which the pool sets as it shows pages, whether the computer is
// online, and where a verification run
// keeps the pages' open times. The composition root makes
// one and hands it to the view pool, which gives it to every page it makes.
#include <filesystem>

typedef struct _WebKitWebView WebKitWebView;

namespace orlen {

struct Channel;
class Clock;
class NetworkReach;
class NotificationCenter;
class OrlenLiveWork;
struct ChannelObjects;
class PageOnScreen;
class Television;
class WatchReports;

// Signed-in detection: reads a finished page's website data.
class SignedInReader {
public:
    virtual ~SignedInReader() = default;
    virtual void read(const Channel& channel, WebKitWebView* page) = 0;
};

// Diagnostics counts a failed channel page ("channel-page-failed").
class PageFailures {
public:
    virtual ~PageFailures() = default;
    virtual void pageFailed() = 0;
};

struct ChannelPageServices {
    Television& television;
    WatchReports& watching;
    SignedInReader& signedIn;
    PageFailures& failures;
    // Where a page that plays posts its watch ticks.
    NotificationCenter& notifications;
    ChannelObjects& objects;
    PageOnScreen& onScreen;
    // Where the watch poll stamps whether a video plays.
    OrlenLiveWork& liveWork;
    // Whether this computer reaches a network, and when it reaches one again.
    NetworkReach& network;
    // When a page was shown and when a key event was written down.
    Clock& clock;
    // A file every open time is appended to as well as logged (a warm
    // check's report, ChannelsVerify::openTimes); empty: the log only.
    std::filesystem::path openTimes{};
};

}  // namespace orlen
