/*
 * Drives a web view in a real window on behalf of tests and turns the engine's asynchronous
 * answers into blocking calls. The constructor fits the view with its scripts and waits until it
 * is mapped; after that, page posts collect in messages_ and evaluation results come back through
 * a shared Pending record. Both arrive by callbacks on the main loop, so they move on while some
 * wait is running that loop. Input takes another path: focusWindow aims the X server at the
 * window, XTEST sends the events, and settle waits until the page has had them. The destructor has
 * to bring the page out of full screen before the window goes.
 */
#include "webharness/WebHarness.hpp"

#include <gtest/gtest.h>

// Ours before X11's headers: Xlib's macros clash with C++ names.
#include "OrlenApp/QuickPlayer/QuickGLSession.hpp"
#include "Platform/GraphicsDevice.hpp"
#include "Platform/PointerSink.hpp"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "PageScript/ChannelKeyLayerSource.hpp"
#include "Platform/MainQueue.hpp"
#include "support/Waits.hpp"

namespace orlen::webharness {

namespace {

// The static's initialiser runs once for the process. If it throws, the static counts as not
// initialised, and the next harness tries again. The environment has to be set before
// gtk_init_check, because GTK reads these variables as it starts. A GDK_BACKEND that is already
// set is kept, since the overwrite argument is FALSE.
void ensureGtk() {
    static bool ready = [] {
        // Key presses go through XTEST, so the harness always runs on X11.
        g_setenv("GDK_BACKEND", "x11", FALSE);
        // The toolkit's OpenGL as the program chooses it when it starts (off
        // on a computer without a GPU device), when the toolkit starts here.
        if (!gtk_is_initialized()) {
            const char* set = g_getenv("GDK_DEBUG");
            const char* renderer = g_getenv("GSK_RENDERER");
            if (auto flags = QuickGLSession::toolkitDebugFor(set ? std::optional<std::string>(set) : std::nullopt,
                                                             renderer && *renderer, false, GraphicsDevice::present(),
                                                             false))
                g_setenv("GDK_DEBUG", flags->c_str(), TRUE);
        }
        if (!gtk_init_check()) throw std::runtime_error("web harness: no display (run under xvfb-run)");
        return true;
    }();
    (void)ready;
}

// Whether the toolkit started without OpenGL.
bool toolkitWithoutOpenGL() {
    // Reads the variable, not the toolkit's state, so it sees "gl-disable" whether ensureGtk put
    // it there or the environment already had it.
    const char* flags = g_getenv("GDK_DEBUG");
    return flags && std::string_view(flags).find("gl-disable") != std::string_view::npos;
}

// The result of one evaluation, shared by the waiting caller and the engine's callback. `done` is
// set last, once `error` or `value` is filled in.
struct Pending {
    bool done = false;
    std::string error;
    nlohmann::json value;
};

// A missing value, undefined, and a value without a JSON form all become null. Text that does not
// parse gives a discarded json value instead of an exception, which matters because this runs
// inside callbacks called from C.
nlohmann::json toJson(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value)) return nullptr;
    char* text = jsc_value_to_json(value, 0);
    if (!text) return nullptr;
    std::unique_ptr<char, decltype(&g_free)> hold(text, g_free);
    return nlohmann::json::parse(text, nullptr, false);
}

// `self` is the address of the harness's messages_ vector, not of the harness. The vector must
// therefore stay where it is until the destructor disconnects this handler.
void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer self) {
    auto* messages = static_cast<std::vector<PageMessage>*>(self);
    messages->push_back({toJson(value), std::chrono::steady_clock::now()});
}

// The flag is taken by reference and read again on each check, so a callback run by the loop can
// end the wait.
bool runUntil(const bool& flag, double timeoutSeconds) {
    return MainQueue::runUntil([&] { return flag; }, timeoutSeconds);
}

}  // namespace

std::filesystem::path fixturesDir() { return ORLEN_WEBHARNESS_FIXTURES; }
std::filesystem::path mediaDir() { return ORLEN_WEBHARNESS_MEDIA; }

namespace {

// `script` with its timers and clock taken from a manual clock instead of the
// engine's: the script's own names shadow the page's, so the page's timers and
// the engine's stay real. The clock is the frame's "__orlenTestClock"; its
// advance(ms) runs the timers due by then, earliest first (in the order they
// were set at one moment), and moves its time to the end.
std::string onPageClock(const std::string& script) {
    // Only bare names are shadowed: a script that calls window.setTimeout still gets the engine's
    // timer. As an example, an interval of 100 ms followed by advance(250) runs at 100 and 200,
    // stays due at 300, and leaves the clock at 250. An interval repeats after at least 1 ms, as a
    // step of 0 would keep advance looping for ever. A timer is removed or rescheduled before its
    // function runs, so the function may clear it or set new ones, and those due by the end run in
    // the same call.
    return R"JS((function () {
const clock = (function () {
  // One clock a frame, however often the script is installed in it.
  if (window.__orlenTestClock) return window.__orlenTestClock;
  const start = window.performance.now();
  let now = 0, nextId = 1;
  const timers = new Map();
  function add(fn, ms, args, every) {
    const wait = Math.max(0, Number(ms) || 0);
    const id = nextId++;
    timers.set(id, { at: now + wait, every: every ? Math.max(1, wait) : 0, fn: fn, args: args });
    return id;
  }
  const made = {
    setTimeout: function (fn, ms, ...args) { return add(fn, ms, args, false); },
    setInterval: function (fn, ms, ...args) { return add(fn, ms, args, true); },
    clearTimeout: function (id) { timers.delete(id); },
    clearInterval: function (id) { timers.delete(id); },
    performance: { now: function () { return start + now; } },
    advance: function (ms) {
      const end = now + Math.max(0, Number(ms) || 0);
      for (;;) {
        let dueId = 0, due = null;
        for (const [id, t] of timers)
          if (t.at <= end && (due === null || t.at < due.at)) { dueId = id; due = t; }
        if (due === null) break;
        now = due.at;
        if (due.every) due.at += due.every; else timers.delete(dueId);
        if (typeof due.fn === "function") due.fn(...due.args);
      }
      now = end;
      return timers.size;
    },
  };
  window.__orlenTestClock = made;
  return made;
})();
const setTimeout = clock.setTimeout, setInterval = clock.setInterval;
const clearTimeout = clock.clearTimeout, clearInterval = clock.clearInterval;
const performance = clock.performance;
)JS" + script + "\n})();\n";
}

}  // namespace

WebHarness::WebHarness(HarnessOptions options) : options_(std::move(options)) {
    ensureGtk();
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    manager_ = manager;
    if (options_.installScript) {
        nlohmann::json bindings =
            options_.bindings.is_null() ? ChannelKeyLayerSource::defaultBindings({}) : options_.bindings;
        script_ = options_.customScript.empty() ? ChannelKeyLayerSource::source(bindings, options_.fullscreenInPlace)
                                                : options_.customScript;
        if (options_.pageClock) script_ = onPageClock(script_);
        // Connected before the script is installed, so that a message posted at the very start of
        // a document already has its receiver. The id is kept for the destructor to disconnect.
        messageHandlerId_ = g_signal_connect(manager, "script-message-received::orlen",
                                             G_CALLBACK(onScriptMessage), &messages_);
        ChannelKeyLayerSource::install(manager, script_);
        // Counting starts at 1 because install above has already added the first copy: with
        // injections = 3 this loop adds two more.
        for (int i = 1; i < options_.injections; ++i) {
            WebKitUserScript* again = webkit_user_script_new(
                script_.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(manager, again);
            webkit_user_script_unref(again);
        }
    }
    // An ephemeral session keeps its cookies and storage in memory, so one harness leaves nothing
    // behind for the next.
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_fullscreen(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    // Pages are composited by the engine, as channel pages are, where the
    // toolkit draws without OpenGL (the program's way on a computer without
    // a GPU device). Drawn without compositing, a playing video's decoder
    // thread waits for the page's main thread at every frame, and a play()
    // or pause() that meets it while frames run late stalls the page for
    // good (seen as a 30 s time-out of the call on a loaded machine). Where
    // the toolkit has OpenGL (a program whose display started it first) the
    // engine's compositing crashed this process while pages loaded, so
    // there pages are drawn without it.
    if (!toolkitWithoutOpenGL())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The session, content manager and policies are construct-only properties, so they have to be
    // passed here and cannot be set on a finished view.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager",
                                         manager, "settings", settings, "website-policies", policies, nullptr));
    // The view holds its own references to these three. The manager's reference is kept instead,
    // because the destructor still needs it to disconnect the message handler.
    g_object_unref(settings);
    g_object_unref(policies);
    g_object_unref(session);

    // The flag turns true when the engine asks for full screen, which is before the window has
    // changed; the destructor allows for that gap. Returning FALSE lets the engine's own handling
    // go on.
    g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer self) -> gboolean {
                         static_cast<WebHarness*>(self)->engineFullscreen_ = true;
                         return FALSE;
                     }), this);
    g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer self) -> gboolean {
                         static_cast<WebHarness*>(self)->engineFullscreen_ = false;
                         return FALSE;
                     }), this);

    window_ = gtk_window_new();
    // GTK owns a new toplevel window itself. This extra reference keeps window_ valid until the
    // destructor releases it.
    g_object_ref_sink(window_);
    gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
    if (options_.sidebar) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        sidebar_ = gtk_button_new_with_label("Sidebar");
        gtk_widget_set_size_request(sidebar_, 160, -1);
        // The button asks for at least 160 pixels and the view takes what is left, so at the
        // default width of 1280 the page gets at most 1120.
        gtk_widget_set_hexpand(GTK_WIDGET(view_), TRUE);
        gtk_box_append(GTK_BOX(box), sidebar_);
        gtk_box_append(GTK_BOX(box), GTK_WIDGET(view_));
        gtk_window_set_child(GTK_WINDOW(window_), box);
    } else {
        gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));
    }
    gtk_window_present(GTK_WINDOW(window_));
    // Later calls rely on a mapped window: X refuses the input focus to a window that is not
    // viewable, and onScreen needs the window's surface.
    EXPECT_TRUE(MainQueue::runUntil([this] { return gtk_widget_get_mapped(GTK_WIDGET(view_)); }, kWaitCeiling));
}

WebHarness::~WebHarness() {
    // A view torn down in the engine's own full screen crashes a later view:
    // the web process's messages about the change still arrive for the view
    // after it is gone. Leave full screen first, and wait for the page itself
    // to have left (its answer comes after every message it sent before).
    if (engineFullscreen_) {
        // An entry still on its way (the engine told, the window not yet full
        // screen on a loaded machine) is let finish first: a leave asked in
        // the middle of it is the same teardown in the middle of a change.
        (void)MainQueue::runUntil([this] { return window_ && gtk_window_is_fullscreen(GTK_WINDOW(window_)); }, 10);
        // An exception that left a destructor would end the whole test program, so a page that no
        // longer answers is tolerated here and the tear-down goes on.
        try {
            eval("void (document.fullscreenElement && document.exitFullscreen().catch(() => {}))", 5);
        } catch (const std::exception&) {
        }
        // Both sides must agree: the engine has announced the leave, and the window itself is no
        // longer full screen.
        EXPECT_TRUE(MainQueue::runUntil(
            [this] { return !engineFullscreen_ && !(window_ && gtk_window_is_fullscreen(GTK_WINDOW(window_))); }, kWaitCeiling));
        try {
            EXPECT_TRUE(waitFor("document.fullscreenElement === null && !document.webkitIsFullScreen"));
        } catch (const std::exception&) {
        }
    }
    // Two references end here: destroying the window drops the toolkit's, and the unref drops the
    // one taken with g_object_ref_sink.
    if (window_) {
        gtk_window_destroy(GTK_WINDOW(window_));
        g_object_unref(window_);
    }
    auto* manager = static_cast<WebKitUserContentManager*>(manager_);
    if (manager) {
        // The handler points into messages_, which dies with this object, while something else may
        // still hold the manager. Without the disconnect, a late message would write into freed
        // memory.
        if (messageHandlerId_) g_signal_handler_disconnect(manager, messageHandlerId_);
        g_object_unref(manager);
    }
    // What the tear-down queued runs before the next test's page is made.
    test::drainMainLoop();
}

// The evaluation's value is of no interest. Its round trip is the point, since the answer comes
// back after the page has dealt with what reached it earlier.
void WebHarness::settle() {
    EXPECT_TRUE(test::waitInputDelivered(window_));
    eval("true");
}

// Both handlers write to `state` on this stack frame, so they must be disconnected before
// returning, after a time-out too. WebKit also reports a failed load as finished, which is why
// waiting for `finished` is enough and `failed` is looked at only in the result.
bool WebHarness::load(const std::string& url, double timeoutSeconds) {
    struct State {
        bool finished = false;
        bool failed = false;
    } state;
    auto onChanged = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) static_cast<State*>(data)->finished = true;
    };
    auto onFailed = +[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer data) -> gboolean {
        static_cast<State*>(data)->failed = true;
        // FALSE leaves the failure to the engine's default handling, which shows its own error
        // page.
        return FALSE;
    };
    gulong a = g_signal_connect(view_, "load-changed", G_CALLBACK(onChanged), &state);
    gulong b = g_signal_connect(view_, "load-failed", G_CALLBACK(onFailed), &state);
    webkit_web_view_load_uri(view_, url.c_str());
    EXPECT_TRUE(runUntil(state.finished, timeoutSeconds));
    g_signal_handler_disconnect(view_, a);
    g_signal_handler_disconnect(view_, b);
    return state.finished && !state.failed;
}

namespace {

using Finish = JSCValue* (*)(WebKitWebView*, GAsyncResult*, GError**);

// The completion of an evaluation: `finish` reads the result into the pending
// record, which outlives a caller that stopped waiting.
template <Finish finish>
void onScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
    // `data` is a heap-allocated shared_ptr made for this one call. Taking it over here frees it
    // on every path, and the record itself goes when its last owner does.
    std::unique_ptr<std::shared_ptr<Pending>> p(static_cast<std::shared_ptr<Pending>*>(data));
    GError* error = nullptr;
    JSCValue* value = finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error) {
        (*p)->error = error->message;
        g_error_free(error);
    } else {
        (*p)->value = toJson(value);
    }
    if (value) g_object_unref(value);
    (*p)->done = true;
}

// A time-out only stops the waiting; the evaluation is not cancelled. Its callback may still run
// later and fills a record that nobody reads. `what` is the script text, quoted so that a failure
// shows which call it was.
nlohmann::json awaitScript(const std::shared_ptr<Pending>& pending, double timeoutSeconds, const std::string& what) {
    if (!runUntil(pending->done, timeoutSeconds)) throw std::runtime_error("timed out: " + what);
    if (!pending->error.empty()) throw std::runtime_error("page error: " + pending->error + " in: " + what);
    return pending->value;
}

}  // namespace

nlohmann::json WebHarness::eval(const std::string& js, double timeoutSeconds) {
    auto pending = std::make_shared<Pending>();
    // The length is passed explicitly, and the null world name selects the page's own world, so
    // `js` sees the globals that the page's scripts set.
    webkit_web_view_evaluate_javascript(view_, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                        onScriptDone<webkit_web_view_evaluate_javascript_finish>,
                                        new std::shared_ptr<Pending>(pending));
    return awaitScript(pending, timeoutSeconds, js);
}

nlohmann::json WebHarness::call(const std::string& body, const nlohmann::json& args, double timeoutSeconds) {
    GVariant* arguments = nullptr;
    // With no arguments the pointer stays null, which the engine takes as none. Otherwise each
    // entry becomes a named variable in the function body: {"id": "x", "n": 2} gives it `id` and
    // `n`.
    if (!args.empty()) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        for (const auto& [name, value] : args.items()) {
            GVariant* v = nullptr;
            if (value.is_string()) v = g_variant_new_string(value.get<std::string>().c_str());
            else if (value.is_boolean()) v = g_variant_new_boolean(value.get<bool>());
            else if (value.is_number()) v = g_variant_new_double(value.get<double>());
            else {
                // The builder already owns the arguments added before this one, and they have to
                // be released before the exception leaves.
                g_variant_builder_clear(&builder);
                throw std::invalid_argument("call: argument " + name + " must be a string, number or boolean");
            }
            g_variant_builder_add(&builder, "{sv}", name.c_str(), v);
        }
        arguments = g_variant_builder_end(&builder);
    }
    auto pending = std::make_shared<Pending>();
    webkit_web_view_call_async_javascript_function(
        view_, body.c_str(), static_cast<gssize>(body.size()), arguments, nullptr, nullptr, nullptr,
        onScriptDone<webkit_web_view_call_async_javascript_function_finish>, new std::shared_ptr<Pending>(pending));
    return awaitScript(pending, timeoutSeconds, body);
}

// The condition is tried at least once, and the clock is checked only after a try that was not
// true. A condition that throws ends the wait with eval's exception rather than false, so it must
// guard what may not exist yet, as in "document.querySelector('video') && ...". The "!!" turns an
// element or a number into a plain boolean that can be compared with true.
bool WebHarness::waitFor(const std::string& condition, double timeoutSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    const std::string js = "!!(" + condition + ")";
    while (true) {
        if (eval(js, timeoutSeconds) == true) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        pump(0.05);
    }
}

void WebHarness::pump(double seconds) { MainQueue::runFor(seconds); }

void WebHarness::advancePageClock(double seconds) {
    if (!options_.pageClock) throw std::logic_error("advancePageClock needs HarnessOptions::pageClock");
    // The page's clock counts in milliseconds: 0.25 seconds is sent as advance(250.000000).
    eval("window.__orlenTestClock.advance(" + std::to_string(seconds * 1000) + ")");
    // The posts the timers made reach this process before the answer to a later evaluation.
    eval("true");
}


std::vector<nlohmann::json> WebHarness::messagesOf(const std::string& action) const {
    std::vector<nlohmann::json> out;
    for (const auto& m : messages_) {
        // Posts that are not objects are passed over, and an object without an "action" counts as
        // having an empty one.
        if (m.body.is_object() && m.body.value("action", "") == action) out.push_back(m.body);
    }
    return out;
}

// Messages that arrived before the call count as well, back to the last clearMessages. To wait for
// new ones alone, clear first or ask for a higher count.
bool WebHarness::waitForMessages(const std::string& action, std::size_t count, double timeoutSeconds) {
    return MainQueue::runUntil([&] { return messagesOf(action).size() >= count; }, timeoutSeconds);
}

std::optional<nlohmann::json> WebHarness::waitForMessage(const std::function<bool(const nlohmann::json&)>& match,
                                                         double timeoutSeconds, std::size_t since) {
    std::optional<nlohmann::json> found;
    EXPECT_TRUE(MainQueue::runUntil(
        [&] {
            // `since` is an index into messages_. Taking messages().size() before an action, say
            // 4, makes messages_[4], the fifth message, the first one looked at. Calling
            // clearMessages in between would make that number stale.
            for (std::size_t i = since; i < messages_.size(); ++i) {
                if (match(messages_[i].body)) {
                    found = messages_[i].body;
                    return true;
                }
            }
            return false;
        },
        timeoutSeconds));
    return found;
}

// Two levels of focus are set. X's input focus decides which window receives key events, and
// gtk_widget_grab_focus decides which widget inside it handles them. The pointer is also moved to
// the middle of the window, (640, 360) within a 1280 by 720 one.
void WebHarness::focusWindow(GtkWidget* focus) {
    GdkDisplay* display = gtk_widget_get_display(window_);
    if (!GDK_IS_X11_DISPLAY(display)) throw std::runtime_error("web harness: key presses need an X11 display");
    Display* x = gdk_x11_display_get_xdisplay(display);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    Window xid = gdk_x11_surface_get_xid(surface);
    XRaiseWindow(x, xid);
    XSetInputFocus(x, xid, RevertToParent, CurrentTime);
    const auto [rx, ry] = onScreen(window_, gtk_widget_get_width(window_) / 2.0, gtk_widget_get_height(window_) / 2.0);
    XTestFakeMotionEvent(x, -1, rx, ry, CurrentTime);
    // XSync returns once the X server has processed the requests above, so the wait below starts
    // with them already carried out.
    XSync(x, False);
    gtk_widget_grab_focus(focus ? focus : GTK_WIDGET(view_));
    EXPECT_TRUE(test::waitInputDelivered(window_));
}

void WebHarness::pressKey(unsigned long keysym, KeyModifiers mods, GtkWidget* focus) {
    focusWindow(focus);
    Display* x = gdk_x11_display_get_xdisplay(gtk_widget_get_display(window_));
    std::vector<KeyCode> held;
    const std::pair<bool, KeySym> modifierKeys[] = {
        {mods.ctrl, XK_Control_L}, {mods.alt, XK_Alt_L}, {mods.super, XK_Super_L}, {mods.shift, XK_Shift_L}};
    // Modifiers go down in the order ctrl, alt, super, shift and come up in reverse, so the key
    // itself is pressed and released while all the requested ones are held.
    for (const auto& [on, sym] : modifierKeys) {
        if (!on) continue;
        KeyCode code = XKeysymToKeycode(x, sym);
        if (!code) throw std::runtime_error("web harness: no key code for a modifier");
        XTestFakeKeyEvent(x, code, True, CurrentTime);
        held.push_back(code);
    }
    // A key code names a physical key, not a character. On a usual layout XK_A and 'a' give the
    // same code, so a capital letter also needs mods.shift. A result of 0 means that no key on
    // this layout carries the symbol.
    KeyCode code = XKeysymToKeycode(x, keysym);
    if (!code) throw std::runtime_error("web harness: no key code for keysym " + std::to_string(keysym));
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(x, *it, False, CurrentTime);
    XSync(x, False);
    settle();
}

// Works in three steps: from the widget to the window, from the window to its X surface, and from
// the surface to the root window. With made-up numbers, a point at (100, 50) in the window with a
// surface offset of (12, 12) lies at (112, 62) on the surface; if that surface starts at (30, 40)
// on the screen, the result is (142, 102). Fractions are cut off before the last step.
std::pair<int, int> WebHarness::onScreen(GtkWidget* widget, double x, double y) const {
    GtkNative* native = GTK_NATIVE(window_);
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), out;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out))
        throw std::runtime_error("web harness: the widget is not in the window");
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    Display* d = gdk_x11_display_get_xdisplay(gtk_widget_get_display(window_));
    Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(d, xid, DefaultRootWindow(d), static_cast<int>(out.x + dx), static_cast<int>(out.y + dy), &rx,
                          &ry, &child);
    return {rx, ry};
}

void WebHarness::clickAt(double x, double y) {
    focusWindow(nullptr);
    std::string error;
    auto pointer = PointerSink::xtest(DisplayString(gdk_x11_display_get_xdisplay(gtk_widget_get_display(window_))), &error);
    if (!pointer) throw std::runtime_error("web harness: " + error);
    // Measured from the view rather than the window, so x = 0 is the page's left edge even when
    // the sidebar button stands beside it. The position is read after focusWindow has raised the
    // window.
    const auto [rx, ry] = onScreen(GTK_WIDGET(view_), x, y);
    pointer->moveTo({rx, ry});
    pointer->button(PointerSink::Button::left, true);
    pointer->button(PointerSink::Button::left, false);
    settle();
}

bool WebHarness::snapshot(const std::filesystem::path& png, double timeoutSeconds) {
    struct Shot {
        bool done = false;
        GdkTexture* texture = nullptr;
    };
    // Shared with the callback for the same reason as Pending: the picture may come after the wait
    // has been given up, when this stack frame is gone.
    auto shot = std::make_shared<Shot>();
    auto* hold = new std::shared_ptr<Shot>(shot);
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Shot>> s(static_cast<std::shared_ptr<Shot>*>(data));
            (*s)->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            (*s)->done = true;
        },
        hold);
    // The callback asks for no error details, so a snapshot that failed shows up as a null texture
    // with `done` set.
    if (!runUntil(shot->done, timeoutSeconds) || !shot->texture) return false;
    bool saved = gdk_texture_save_to_png(shot->texture, png.c_str());
    g_object_unref(shot->texture);
    return saved;
}

}  // namespace orlen::webharness
