#pragma once
// A real WebKitGTK web view in a shown GTK window (Xvfb in tests) carrying the
// channel page script exactly as the player installs it: the assembled text as
// a document-start user script in all frames and the "orlen" message handler.
// Everything runs on the GLib main loop of the calling thread; the waiting
// calls iterate it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/LoopWaits.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace orlen::webharness {

// How long a wait for something the page should do is willing to wait: a web
// process on a loaded machine can be busy for many seconds, and the suite's
// shared ceiling allows for that. A wait that is met returns at once, so only a
// failing test pays for it.
inline constexpr double kWaitCeiling = test::loopWaitCeiling;

struct HarnessOptions {
    bool installScript = true;            // false: a plain view (benchmark peers)
    bool fullscreenInPlace = true;        // the page's SAME_SPACE flag
    nlohmann::json bindings{};            // null: the built-in bindings
    int injections = 1;                   // >1 installs the same script again
    int width = 1280;
    int height = 720;
    std::string customScript{};           // non-empty: installed instead of the page script
    bool sidebar = false;                 // a focusable button left of the view, as the app's sidebar
    // The script's timers (setTimeout, setInterval) and its clock
    // (performance.now) run on a manual clock of each frame that only
    // advancePageClock moves; the page itself keeps the engine's.
    bool pageClock = false;
};

struct PageMessage {
    nlohmann::json body;                  // the posted dictionary
    std::chrono::steady_clock::time_point at;
};

// Modifier keys held around an XTEST key press.
struct KeyModifiers {
    bool ctrl = false;
    bool alt = false;
    bool super = false;
    bool shift = false;
};

class WebHarness {
public:
    explicit WebHarness(HarnessOptions options = {});
    ~WebHarness();
    WebHarness(const WebHarness&) = delete;
    WebHarness& operator=(const WebHarness&) = delete;

    // The script text this view was built with (empty without a script).
    const std::string& script() const { return script_; }

    // Loads `url` and waits for the load to finish; false on failure or time-out.
    bool load(const std::string& url, double timeoutSeconds = kWaitCeiling);

    // Evaluates `js` in the main frame's page world and returns its value as
    // JSON (undefined is null). Throws std::runtime_error with the page's
    // message when the script throws or the time runs out.
    nlohmann::json eval(const std::string& js, double timeoutSeconds = kWaitCeiling);
    // Evaluates an async function body (may await) with `args` as named
    // arguments; returns the resolved value.
    nlohmann::json call(const std::string& body, const nlohmann::json& args = nlohmann::json::object(),
                        double timeoutSeconds = kWaitCeiling);
    // Polls `condition` (a JS expression) until it is truthy; false on time-out.
    [[nodiscard]] bool waitFor(const std::string& condition, double timeoutSeconds = kWaitCeiling);
    // Lets the main loop run for `seconds` (for a span that is itself the behaviour).
    void pump(double seconds);
    // Moves the script's manual clock of the main frame on by `seconds`
    // (HarnessOptions::pageClock), running its timers due by then in due
    // order, and waits until what they posted has arrived.
    void advancePageClock(double seconds);
    // Lets the input made on the display so far reach the window and runs
    // what is ready on this side, then waits for the page to answer a call
    // sent now: what reached the page before has been handled, and what the
    // page posted meanwhile has arrived.
    void settle();

    // Messages the page posted to "orlen", oldest first.
    const std::vector<PageMessage>& messages() const { return messages_; }
    void clearMessages() { messages_.clear(); }
    // Messages whose "action" is `action`.
    std::vector<nlohmann::json> messagesOf(const std::string& action) const;
    // Waits until at least `count` messages of `action` have arrived.
    [[nodiscard]] bool waitForMessages(const std::string& action, std::size_t count, double timeoutSeconds = kWaitCeiling);
    // Waits for a message matching `match` that arrives after `since` messages.
    std::optional<nlohmann::json> waitForMessage(const std::function<bool(const nlohmann::json&)>& match,
                                                 double timeoutSeconds = kWaitCeiling, std::size_t since = 0);

    // A trusted key press through XTEST on the window's X display. `keysym` is
    // an X keysym (XK_Escape, XK_space, 'f'...). Throws when the display is not
    // X11.
    // `focus` takes the keyboard focus first (none: the view).
    void pressKey(unsigned long keysym, KeyModifiers mods = {}, GtkWidget* focus = nullptr);

    // A trusted click of the first button through XTEST at (x, y) of the
    // page's viewport (CSS pixels at zoom 1). Throws when the display is not X11.
    void clickAt(double x, double y);

    // The visible part of the page as a PNG file.
    bool snapshot(const std::filesystem::path& png, double timeoutSeconds = kWaitCeiling);

    WebKitWebView* view() const { return view_; }
    GtkWidget* window() const { return window_; }
    // The button beside the view (HarnessOptions::sidebar), else none.
    GtkWidget* sidebar() const { return sidebar_; }

private:
    void focusWindow(GtkWidget* focus);
    // Where (x, y) of `widget` (in this window) is on the X screen.
    std::pair<int, int> onScreen(GtkWidget* widget, double x, double y) const;

    HarnessOptions options_;
    std::string script_;
    GtkWidget* window_ = nullptr;
    GtkWidget* sidebar_ = nullptr;
    WebKitWebView* view_ = nullptr;
    void* manager_ = nullptr;
    unsigned long messageHandlerId_ = 0;
    std::vector<PageMessage> messages_;
    bool engineFullscreen_ = false;  // the engine's own element full screen is on
};

// The fixture folders: the pages of the source tree and the generated media.
std::filesystem::path fixturesDir();
std::filesystem::path mediaDir();

}  // namespace orlen::webharness
