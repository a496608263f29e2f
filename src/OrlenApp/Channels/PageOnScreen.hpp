#pragma once
// The channel page a pool last handed to the screen, held weakly: none once
// the pool has let it go. Reload, the menus' page commands, the remote's
// in-page navigation and the probes read it. One per view pool. Main thread
// only.
#include <functional>
#include <optional>
#include <string>

#include <webkit/webkit.h>

namespace orlen {

class PageOnScreen {
public:
    PageOnScreen();
    ~PageOnScreen();
    PageOnScreen(const PageOnScreen&) = delete;
    PageOnScreen& operator=(const PageOnScreen&) = delete;

    // The page on screen, or null.
    WebKitWebView* page() const;
    // `page` is on screen now (null: none is).
    void show(WebKitWebView* page);

    // Answers false when no channel page is in a window, else evaluates
    // `script` (e.g. "window.__orlenProbe()") in it and later calls back with
    // the result text (none when it is no string) and the script error's
    // description (empty when none).
    using ProbeResult = std::function<void(std::optional<std::string> result, std::string error)>;
    bool probe(const std::string& script, ProbeResult done) const;

private:
    mutable GWeakRef page_{};
};

}  // namespace orlen
