#pragma once
// An off-screen web page that the engine still treats as a shown one. A view
// never put in a window has an inner width of 0, is "hidden" and plays
// nothing, and one in a fully transparent window stops animation frames after
// two; so the probe views live inside a host of no size in the shown main
// window: the host lays each view out at its own size request and clips it
// away, so nothing of it is on screen or under the pointer, while the page
// runs at full size and speed. Main thread only.
#include <string>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "Channels/GObjectRef.hpp"

namespace orlen {

class ProbeWebView {
public:
    // The host to put once into the shown main window (an extra child of
    // no size anywhere in it).
    static GtkWidget* makeHost();

    struct Options {
        WebKitWebContext* context = nullptr;      // none: the default context
        WebKitNetworkSession* session = nullptr;  // the store the page sees; none: an ephemeral one
        WebKitUserContentManager* content = nullptr;  // none: an empty one
        // A view whose web process (and with it its context and store) this
        // one shares: no process is started for it. Context and session
        // above are then not used.
        WebKitWebView* related = nullptr;
        std::string userAgent;                    // empty: the engine's own
        int width = 1600;
        int height = 1000;
    };

    // A view in `host` (made by makeHost) with those options.
    ProbeWebView(GtkWidget* host, const Options& options);
    // Stops the page and takes the view out of its host; once the window has
    // drawn without it, the memory its frames took goes back to the system.
    ~ProbeWebView();
    ProbeWebView(const ProbeWebView&) = delete;
    ProbeWebView& operator=(const ProbeWebView&) = delete;

    WebKitWebView* web() const { return web_.get(); }

private:
    GtkWidget* host_;
    GObjectRef<WebKitWebView> web_;
};

}  // namespace orlen
