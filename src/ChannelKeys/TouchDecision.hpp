#pragma once
// What a touch on the screen (or a pen on a tablet) means, decided from its
// events alone: a tap, a long press that opens the context menu, a drag
// that scrolls a scroll view or a web page, or an ordinary drag. Mouse and
// trackpad input is never changed. The decision also keeps the numbers of
// the scroll it stands for and builds the lines of the touch log, with its
// once-a-second limit for scroll and drag lines.
//
// Positions are window coordinates with y growing upwards, times are seconds
// on one monotonic clock; the toolkit side converts. The long-press timer is
// the caller's: it starts one when an outcome says so and calls
// `fireLongPress` when it runs out. Pure; one instance per application,
// used from one thread.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

class TouchDecision {
public:
    static constexpr double longPressSeconds = 0.5;
    static constexpr double slopPoints = 8.0;        // moves this far or less stay a press
    static constexpr double scrollQuietSeconds = 0.15;  // a real scroll this recent: drags stay ordinary
    static constexpr double lineGapSeconds = 1.0;    // scroll and drag lines at most this often
    static constexpr std::size_t labelLimit = 48;

    enum class Source { mouse, touch, pen, other };
    enum class Kind { down, dragged, up, scroll };
    enum class ViewKind { plain, control, text, scroller, web, scrollView };
    enum class WindowState { none, key, inactive, panel, nonactivatingPanel };
    enum class Phase { began = 1, changed = 2, ended = 4 };

    struct Point {
        double x = 0, y = 0;
    };
    // A scroll view's visible area (clip origin and size) over its document.
    struct ScrollGeometry {
        double clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
        double documentWidth = 0, documentHeight = 0;
        bool hasDocument = true;
        bool flipped = true;  // the document's origin is at its top
    };
    struct View {
        ViewKind kind = ViewKind::plain;
        std::string label;  // its class label (see classLabel)
        ScrollGeometry geometry;
    };
    struct Event {
        Kind kind = Kind::down;
        Source source = Source::mouse;
        int subtype = 0;  // the device kind's number for Source::other
        double time = 0;
        Point at;
        int clicks = 1;
        // The hit view first, then its ancestors; empty when nothing is hit.
        std::vector<View> views;
        WindowState window = WindowState::key;  // none: the event has no window
    };

    struct Scroll {
        double x = 0, y = 0;  // the scroll view's new clip origin
    };
    struct Wheel {
        double vertical = 0, horizontal = 0;  // pixels, whole numbers
        Phase phase = Phase::began;
    };
    struct Outcome {
        // Would the event be delivered as it is (false: held back or used up).
        bool deliver = true;
        bool startTimer = false;  // start the long-press timer
        bool stopTimer = false;   // any running long-press timer is void
        // The held touch-down, then this event, go on now (a tap or an ordinary drag).
        bool replayHeld = false;
        // The page of views[*tellPage] of this event learns that touch is present.
        std::optional<std::size_t> tellPage;
        std::optional<Scroll> scroll;
        std::optional<Wheel> wheel;
        // The log line, when one is due and passed the limit.
        std::optional<std::string> line;
    };

    enum class State { idle, held, longPress, scrolling, webScrolling };

    TouchDecision(bool longPressMenus, bool dragScroll) : longPressMenus_(longPressMenus), dragScroll_(dragScroll) {}

    Outcome handle(const Event& event);
    // The long-press timer ran out at `now`: the log line when a held touch
    // became a long press (the caller opens the menu), nothing otherwise.
    std::optional<std::string> fireLongPress(double now);
    void reset();

    State state() const;
    bool longPressMenus() const { return longPressMenus_; }
    bool dragScroll() const { return dragScroll_; }

    // The log's gate: `line` when it may be written at `now`, else nothing.
    // "touch.scroll" and "touch.drag" lines pass at most once a second each.
    std::optional<std::string> admit(std::string line, double now);

    // Only letters, digits (any script), "_" and "-", in order.
    static std::string sanitize(std::string_view text);
    // A toolkit type name as the log shows it: after its last ".", without
    // the C++ binding's "gtkmm__CustomObject_" or "gtkmm__" prefix, sanitized,
    // at most 48 characters; "none" for no name.
    static std::string classLabel(std::string_view typeName);
    static const char* windowState(WindowState state);
    // "touch.install app=OrlenPlayer longPress=true dragScroll=true"
    static std::string installLine(std::string_view app, bool longPressMenus, bool dragScroll);
    // The application name as the log's folder name (sanitized, 48 at most).
    static std::string folderName(std::string_view app);

private:
    struct Held {
        Event down;
    };
    static std::optional<std::size_t> webView(const Event& event);
    static std::optional<std::size_t> scrollTarget(const Event& event);
    static std::string hitLabel(const Event& event);
    std::optional<Scroll> scrollTo(Point p);
    std::optional<Wheel> wheelTo(Point p, Phase phase);

    bool longPressMenus_;
    bool dragScroll_;
    std::optional<Held> held_;
    bool consumed_ = false;
    std::optional<ScrollGeometry> scrolling_;
    bool webScrolling_ = false;
    bool webWindow_ = false;  // the web scroll's window exists
    Point lastDragPoint_;
    double lastScrollEvent_ = -1e300;
    std::map<std::string, double, std::less<>> lastLines_;
};

}  // namespace orlen
