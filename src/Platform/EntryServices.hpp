#pragma once
// What the process entry makes once for the whole run and hands, by
// reference, to each library it loads and on to the application's root: the
// notices' center and the window tracker that posts on it. Nothing here is
// looked up; a test makes its own and passes them.
namespace orlen {

class NotificationCenter;
class WindowTracker;

struct EntryServices {
    NotificationCenter& notifications;
    WindowTracker& windows;
};

}  // namespace orlen
