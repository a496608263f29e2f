#pragma once
// The key monitor's delivery into the channel page on screen: a playback or
// navigation chord goes to the page through "window.__orlenKey(...)" while the
// page is on screen (its channel open and shown, its view mapped) and the
// focus is elsewhere. A page kept warm behind the home screen hears nothing.
#include "Shortcuts/KeyCombo.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace orlen {

class ChannelState;
class ChannelViewPool;
class ShortcutStore;

struct TileKeys {
    // The page shown now, or none: the page last handed to the screen, when
    // it is the live page of the open channel, the channels surface shows and
    // its view is mapped.
    static WebKitWebView* shownPage(WebKitWebView* current, ChannelViewPool& pool, const ChannelState& state);
    // The focus of the page's window is the page or lies inside it.
    static bool hasFocus(WebKitWebView* page);
    // The focus widget of `window` is, or lies in, a web view.
    static bool focusInWebView(GtkWindow* window);
    // The same for the active window of the process (false with none).
    static bool webViewHasFocus();
    // Delivers `chord`; true when it went into the page.
    static bool deliver(const ShortcutStore& store, const KeyCombo& chord, WebKitWebView* shown);
    // Escape with no modifier while the page on screen shows the engine's
    // failure page, which has no page script to answer it: the way home.
    static bool failedPageEscape(const KeyCombo& chord, ChannelViewPool& pool, const ChannelState& state);
    // The key path's channel-page step over the application's pages: the
    // pool's page on screen.
    static bool handle(const ShortcutStore& store, const KeyCombo& chord, ChannelViewPool& pool,
                       const ChannelState& state);
};

}  // namespace orlen
