/*
 * Holds at most one pending section and one pending search, and hands each out once through a take
 * that empties it.
 */
#include "Settings/SettingsRequest.hpp"

#include <stdexcept>
#include <utility>

namespace orlen {

SettingsRequest::SettingsRequest(std::function<void()> openWindow) : openWindow_(std::move(openWindow)) {
    if (!openWindow_) throw std::invalid_argument("SettingsRequest: no window opener");
}

void SettingsRequest::openSettings(std::optional<std::string> section) {
    requested_ = std::move(section);
    // The request is stored before this call, so a window that comes on screen inside it already
    // finds something to take.
    openWindow_();
    asked.emit();
}

void SettingsRequest::openSettingsSearching(std::string section, std::string search) {
    requested_ = std::move(section);
    prefill_ = std::move(search);
    openWindow_();
    asked.emit();
}

std::optional<std::string> SettingsRequest::takePrefillSearch() { return std::exchange(prefill_, std::nullopt); }

std::optional<std::string> SettingsRequest::takeRequestedTab() { return std::exchange(requested_, std::nullopt); }

}  // namespace orlen
