#pragma once
// Presses a channel page's Play control the way a person would: a page script
// (resources/playback/play-press.js) picks the control by its label, test id
// or text and answers the centre of its box; a real left-button press and,
// 0.08 s later, its release go through the desktop pointer (XTEST on X11) at
// that point, page zoom and display scale applied. Pages that answer no
// control are asked again `every` seconds after each answer until the
// attempts run out.
//
// Every call with a view ends with exactly one note:
//   pressed at (<x>,<y>) via <reason> at <n> s
//   could not make the mouse events
//   found a control but could not aim at it: <answer>
//   no play control after <n> s: <answer>
// (<n> is the nominal time first delay + every x attempt, truncated). A call
// without a view is told "no web view to press in" at once.
//
// The pointer is real, so a stale chain would click whatever now lies at the
// point: before each event the view must still be mapped in the window it
// was in, still the channel page on screen if it was when asked, its window
// active, the point inside it and the view what the window shows there, with
// no popover open over it. Otherwise no event is made. Main loop only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Television/ExtDisplayProbe.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace orlen {

class PageOnScreen;
class PagePointer;
class Timeline;

namespace Playback {

// Named after the interface it fills in television mode's measuring run.
class PlayPress final : public orlen::PlayPress {
public:
    static constexpr double releaseAfter = 0.08;
    static constexpr const char* noView = "no web view to press in";
    static constexpr const char* noEvents = "could not make the mouse events";
    static constexpr const char* noAim = "found a control but could not aim at it: ";

    // `onScreen` names the channel page on screen (a view that was it when
    // asked must still be it at each event); `time` runs the delays.
    PlayPress(PagePointer& pointer, const PageOnScreen& onScreen, std::shared_ptr<Timeline> time);
    // A button still held by a press comes up.
    ~PlayPress() override;

    void press(WebKitWebView* page, double firstDelay, int attempts, double every,
               std::function<void(const std::string& outcome)> note) override;

    // The page script as compiled in.
    static const std::string& script();
    // The note for an answer of attempt `attempt` (the nominal time is
    // firstDelay + every x attempt) when it is no control, or none when the
    // chain goes on; pure.
    static std::optional<std::string> unfound(const std::string& answer, int attempt, int attempts, double firstDelay,
                                              double every);
    // The aim of a "rect" answer: x, y and the reason; none when it cannot be read.
    struct Aim {
        double x = 0, y = 0;
        std::string reason;
    };
    static std::optional<Aim> aim(const std::string& answer);

private:
    struct Chain;
    void look(std::shared_ptr<Chain> chain);
    void answered(std::shared_ptr<Chain> chain, const std::string& answer);
    // The view may take a real event at page point (x, y) now.
    bool safeAt(const Chain& chain, double x, double y) const;

    PagePointer& pointer_;
    const PageOnScreen& onScreen_;
    std::shared_ptr<Timeline> time_;
    // A chain's delays and the page's answers end with the presser.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool buttonHeld_ = false;
};

}  // namespace Playback
}  // namespace orlen
