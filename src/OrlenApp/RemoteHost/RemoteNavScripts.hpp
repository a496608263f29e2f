#pragma once
// The in-page navigation scripts, compiled into the player from
// resources/remote-nav. Scripts that take values get only numbers and the
// words true and false written into them.
#include <string>

namespace orlen::RemoteNavScripts {

// Resource names.
inline constexpr const char* collect = "collect.js";
inline constexpr const char* focus = "focus.js";
inline constexpr const char* boxes = "boxes.js";
inline constexpr const char* menuTarget = "menu-target.js";
inline constexpr const char* back = "back.js";
inline constexpr const char* clearTrigger = "clear-trigger.js";
inline constexpr const char* hideRing = "hide-ring.js";
inline constexpr const char* untrustedClick = "untrusted-click.js";
inline constexpr const char* untrustedHover = "untrusted-hover.js";

// The script's text as compiled in (empty for an unknown name).
const std::string& text(const std::string& name);

// The focus script for `id`.
std::string focusFor(long long id);
// The boxes script for `id`, with or without the hit test.
std::string boxesFor(long long id, bool withHitTest);
// A script that takes a page point, for (x, y); a number that is not finite is 0.
std::string withPoint(const std::string& name, double x, double y);

// The two expressions that call the key layer's page functions.
inline constexpr const char* playPause =
    "window.__orlenAct ? window.__orlenAct('toggle') : (window.__orlenKey && window.__orlenKey(' ', {}))";
// The seek by `seconds`, with the arrow key `rightward` names as the fallback.
std::string seek(long long seconds, bool rightward);

}  // namespace orlen::RemoteNavScripts
