#pragma once
// What channel pages need of the rest of the application: television mode's
// in-window full screen, the watch reports (the history), signed-in detection and the
// diagnostics count of failed pages. The composition root makes one and hands
// it to the view pool, which gives it to every page it makes.
typedef struct _WebKitWebView WebKitWebView;

namespace orlen {

struct Channel;
class NotificationCenter;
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
};

}  // namespace orlen
