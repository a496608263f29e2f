#pragma once
// The application's Settings opener: it keeps the section asked for and opens
// the Settings window; the window takes the request when it comes on screen,
// or at once when it is on screen already (`asked`). One per application,
// made by the composition root. Main thread only.
#include <functional>
#include <optional>
#include <string>

#include <sigc++/signal.h>

#include "Settings/SettingsOpener.hpp"

namespace orlen {

class SettingsRequest final : public SettingsOpener {
public:
    // `openWindow` brings the Settings window up (making it when it is not open).
    explicit SettingsRequest(std::function<void()> openWindow);

    // Keeps `section` as the request (none replaces an earlier one), then opens the window.
    void openSettings(std::optional<std::string> section) override;
    // Keeps `section` and `search` as the requests, then opens the window.
    void openSettingsSearching(std::string section, std::string search) override;
    // Takes the request, leaving none behind.
    std::optional<std::string> takeRequestedTab();
    // The request as it stands, without taking it.
    const std::optional<std::string>& requestedTab() const { return requested_; }
    // The search asked for beside the section; the pane takes it.
    std::optional<std::string> takePrefillSearch();
    const std::optional<std::string>& prefillSearch() const { return prefill_; }

    // Told after each request, once the window was asked to come up.
    sigc::signal<void()> asked;

private:
    std::function<void()> openWindow_;
    std::optional<std::string> requested_;
    std::optional<std::string> prefill_;
};

}  // namespace orlen
