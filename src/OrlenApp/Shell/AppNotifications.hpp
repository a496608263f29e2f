#pragma once
// The application's life-cycle notifications, on the center the composition root hands out.
#include "Platform/WindowTracker.hpp"

namespace orlen::AppNotifications {

// Posted on the main thread once a quit has been allowed, before the loop ends.
inline constexpr const char* willTerminate = "NSApplicationWillTerminateNotification";
// "Any window of ours is active" turned true / is about to turn false; the
// window tracker posts them.
inline constexpr const char* willBecomeActive = WindowTracker::willBecomeActive;
inline constexpr const char* didBecomeActive = WindowTracker::didBecomeActive;
inline constexpr const char* willResignActive = WindowTracker::willResignActive;
inline constexpr const char* didResignActive = WindowTracker::didResignActive;

}  // namespace orlen::AppNotifications
