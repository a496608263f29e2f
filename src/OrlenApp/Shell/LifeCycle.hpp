#pragma once
// The application's life-cycle news, in the order the launch steps fix:
// will finish launching, did finish launching, the main window's content
// appearing and going, will terminate. Observers register with the one object
// the composition root makes. Main thread only.
#include <sigc++/sigc++.h>

namespace orlen {

struct LifeCycle {
    sigc::signal<void()> willFinishLaunching;
    sigc::signal<void()> didFinishLaunching;
    sigc::signal<void()> mainContentAppeared;
    sigc::signal<void()> mainContentDisappeared;
    sigc::signal<void()> willTerminate;
};

}  // namespace orlen
