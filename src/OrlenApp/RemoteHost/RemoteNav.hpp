#pragma once
// The remote's D-pad inside a channel page. A visible focus ring walks the
// page's focusable elements; select presses the ringed element with a real
// click (hovering first where a page paints its control only under the
// pointer); Menu opens the element's own menu and Back closes what the remote
// opened before it leaves the page; on a film, left and right seek and select
// plays or pauses. Each press answers a short note for the phone.
//
// The page is only read and changed through the scripts of
// resources/remote-nav, each evaluated in the web view's main frame and bounded
// by a time-out (1 s): a page that does not answer leaves one log line and
// counts as giving the script's failure answer. Decisions without a page are
// the pure rules of ChannelKeys (RemoteNavPolicy, SpatialNav, HoverAim).
//
// One navigator serves the whole application (the remote host owns it); its
// remembered row and column and its select counter are its own. Main loop.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelKeys/HoverAim.hpp"
#include "ChannelKeys/RemoteNavPolicy.hpp"
#include "ChannelKeys/SpatialNav.hpp"
#include "Platform/MainTask.hpp"
#include "RemoteHost/PagePointer.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace orlen {

class RemoteNav {
public:
    // What the collector read from a page; the empty value when its answer
    // cannot be read.
    struct Collected {
        std::vector<SpatialNav::Target> targets;
        std::map<int, std::string> kinds;
        std::vector<RemoteNavPolicy::Item> items;
        int currentID = -1;
        std::optional<RemoteNavPolicy::Video> film;
        double viewportWidth = 0;
    };
    // The page's measurement of one element for a press.
    struct Boxes {
        std::optional<HoverAim::Rect> target, anchor, alt;
        std::string altName;
        HoverAim::Rect viewport;
        HoverAim::Hit hit = HoverAim::Hit::noSize();
        HoverAim::Hit anchorHit = HoverAim::Hit::noSize();
        std::string label;
        std::string navID = "?";
        long long markers = -1;
    };

    struct Hooks {
        // The control log.
        std::function<void(const std::string&)> log;
        // The shortcut store's seek steps in seconds.
        std::function<std::vector<int>()> seekSteps;
        // Where the ring starts on a page with nothing ringed (the playback
        // automation's choice); empty or answering none: the first stop of
        // the spatial rule over the pool.
        std::function<std::optional<SpatialNav::Target>(const std::vector<RemoteNavPolicy::Item>&)> firstStop;
        // How long a page script may take.
        double scriptTimeout = 1.0;
    };

    RemoteNav(PagePointer& pointer, Hooks hooks);

    MainTask<Collected> collect(WebKitWebView* web);
    // True when the ring now sits on element `id`.
    MainTask<bool> focus(WebKitWebView* web, int id);
    // One verb ("up", "down", "left", "right", "select", "back", "menu") in
    // the page; answers the note. `web` may be null ("no page").
    MainTask<std::string> press(std::string verb, WebKitWebView* web);
    // Forgets the remembered row and column (a channel opened, Home shown).
    void forgetAnchors();

    std::optional<double> anchorX() const { return anchorX_; }
    std::optional<double> anchorY() const { return anchorY_; }
    long long selectGeneration() const { return selectGeneration_; }

    // Pure readings of the scripts' answers.
    static Collected readCollected(std::string_view text);
    static std::optional<Boxes> readBoxes(std::string_view text);
    // "1.0", "2.5": the time-out as its log line writes it.
    static std::string seconds(double value);

private:
    MainTask<std::optional<std::string>> eval(WebKitWebView* web, std::string script);
    MainTask<std::optional<Boxes>> boxes(WebKitWebView* web, int id, bool withHitTest);
    MainTask<std::string> move(WebKitWebView* web, SpatialNav::Direction direction, std::string verb);
    MainTask<std::string> select(WebKitWebView* web);
    MainTask<std::string> back(WebKitWebView* web);
    MainTask<std::string> menu(WebKitWebView* web);
    void log(const std::string& line) const;

    PagePointer& pointer_;
    Hooks hooks_;
    std::optional<double> anchorX_, anchorY_;
    long long selectGeneration_ = 0;
};

}  // namespace orlen
