#pragma once
// The application's life-cycle notifications on NotificationCenter::shared().
namespace orlen::AppNotifications {

// Posted on the main thread once a quit has been allowed, before the loop ends.
inline constexpr const char* willTerminate = "NSApplicationWillTerminateNotification";
// "Any window of ours is active" turned true / is about to turn false.
inline constexpr const char* willBecomeActive = "NSApplicationWillBecomeActiveNotification";
inline constexpr const char* didBecomeActive = "NSApplicationDidBecomeActiveNotification";
inline constexpr const char* willResignActive = "NSApplicationWillResignActiveNotification";
inline constexpr const char* didResignActive = "NSApplicationDidResignActiveNotification";

}  // namespace orlen::AppNotifications
