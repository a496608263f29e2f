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

// What stands in for the page on screen when it could not load (the
// channel's failure card): the remote's and the phone's D-pad reach it in
// place of the page.
class PageStandIn {
public:
    virtual ~PageStandIn() = default;
    // Carries out a D-pad verb ("up", "down", "left", "right", "select",
    // "back") and answers what happened, in the remote's words.
    virtual std::string press(const std::string& verb) = 0;
};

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
    // What covers the page on screen, or null while the page itself shows.
    PageStandIn* standIn() const { return standIn_; }
    // `standIn` covers the page now; `uncover(card)` takes that card away
    // again (nothing when another one covers the page by then).
    void cover(PageStandIn* standIn) { standIn_ = standIn; }
    void uncover(PageStandIn* standIn) {
        if (standIn_ == standIn) standIn_ = nullptr;
    }

    using ProbeResult = std::function<void(std::optional<std::string> result, std::string error)>;
    bool probe(const std::string& script, ProbeResult done) const;

private:
    mutable GWeakRef page_{};
    PageStandIn* standIn_ = nullptr;
};

}  // namespace orlen
