/*
 * Builds a web view that runs at full size inside a host widget taking up no room, and takes it
 * out again at the end. The host's own layout reports a size of 0 yet gives each child the size it
 * requested, and the overflow setting clips the result away. The constructor settles settings,
 * content manager and session before the view exists, then appends it to the host. The destructor
 * undoes that and leaves the freed frame memory to a one-time handler on the host's frame clock.
 */
#include "Playback/ProbeWebView.hpp"

#include <algorithm>

#include "Channels/ChannelWebView.hpp"
#include "Platform/HeapMemory.hpp"

namespace orlen {

namespace {

// The host asks for no room at all.
void measureNothing(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minBaseline, int* natBaseline) {
    *minimum = *natural = 0;
    *minBaseline = *natBaseline = -1;
}

// Each view gets its own size request, at the host's corner.
void allocateRequested(GtkWidget* host, int, int, int) {
    // The host's own size is ignored here. A child with no size request reports -1, which becomes
    // 1; a view with the default options gets a box of 1600 by 1000 at 0,0.
    for (GtkWidget* child = gtk_widget_get_first_child(host); child; child = gtk_widget_get_next_sibling(child)) {
        int width = 0, height = 0;
        gtk_widget_get_size_request(child, &width, &height);
        GtkAllocation box{0, 0, std::max(width, 1), std::max(height, 1)};
        gtk_widget_size_allocate(child, &box, -1);
    }
}

// The window keeps a view's last frame until it has drawn once more without
// it; the allocator keeps the frames' blocks after that (past the first,
// frames of this size come from the heap), so once that drawing is done
// they are handed back. A host not drawn at all holds no frame.
void giveBackAfterNextPaint(GtkWidget* host) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(host);
    if (!clock) return HeapMemory::giveBack();
    struct Once {
        gulong handler = 0;
    };
    // The handler's id is known only after the connect call returns, so it travels to the callback
    // in this heap block. The closure's destroy function frees the block, both when the handler
    // disconnects itself and when the clock goes away without another paint.
    auto* once = new Once;
    once->handler = g_signal_connect_data(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer data) {
            g_signal_handler_disconnect(clock, static_cast<Once*>(data)->handler);
            HeapMemory::giveBack();
        }),
        once, +[](gpointer data, GClosure*) { delete static_cast<Once*>(data); }, GConnectFlags(0));
}

}  // namespace

GtkWidget* ProbeWebView::makeHost() {
    GtkWidget* host = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_layout_manager(host, gtk_custom_layout_new(nullptr, measureNothing, allocateRequested));
    gtk_widget_set_overflow(host, GTK_OVERFLOW_HIDDEN);
    gtk_widget_set_can_target(host, FALSE);
    gtk_widget_set_can_focus(host, FALSE);
    gtk_widget_set_focusable(host, FALSE);
    // Aligned to the start on both axes, the host keeps its natural size of 0 by 0 even where its
    // parent has room to spare; filling would stretch it.
    gtk_widget_set_halign(host, GTK_ALIGN_START);
    gtk_widget_set_valign(host, GTK_ALIGN_START);
    return host;
}

ProbeWebView::ProbeWebView(GtkWidget* host, const Options& options) : host_(host) {
    WebKitSettings* settings = webkit_settings_new();
    ChannelWebView::disableHiddenTimerThrottling(settings);
    // Lets scripts start playback without a user's click or key press, which a view that takes no
    // pointer input would not get.
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    if (!options.userAgent.empty()) webkit_settings_set_user_agent(settings, options.userAgent.c_str());
    GObjectRef<WebKitUserContentManager> content = options.content
                                                        ? GObjectRef<WebKitUserContentManager>::retain(options.content)
                                                        : GObjectRef<WebKitUserContentManager>::adopt(
                                                              webkit_user_content_manager_new());
    GObject* view = nullptr;
    // Relation, context, session and content manager can be given only while a view is being
    // constructed, so each case needs its own g_object_new call.
    if (options.related) {
        view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", options.related, "user-content-manager",
                                     content.get(), "settings", settings, nullptr));
    } else {
        // Without a store of its own the page gets one that keeps nothing.
        GObjectRef<WebKitNetworkSession> session = options.session
                                                       ? GObjectRef<WebKitNetworkSession>::retain(options.session)
                                                       : GObjectRef<WebKitNetworkSession>::adopt(
                                                             webkit_network_session_new_ephemeral());
        view = options.context ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", options.context,
                                                       "network-session", session.get(), "user-content-manager",
                                                       content.get(), "settings", settings, nullptr))
                               : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session.get(),
                                                       "user-content-manager", content.get(), "settings", settings,
                                                       nullptr));
    }
    g_object_unref(settings);
    // A new widget's reference is floating. Sinking it makes it a real one that the handle takes
    // over, so the view survives its removal from the host until the handle lets go.
    web_ = GObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
    gtk_widget_set_size_request(GTK_WIDGET(web_.get()), options.width, options.height);
    gtk_widget_set_can_target(GTK_WIDGET(web_.get()), FALSE);
    gtk_widget_set_focusable(GTK_WIDGET(web_.get()), FALSE);
    gtk_box_append(GTK_BOX(host_), GTK_WIDGET(web_.get()));
}

ProbeWebView::~ProbeWebView() {
    webkit_web_view_stop_loading(web_.get());
    // The host may have dropped the view already, for instance when its window was torn down. The
    // stored pointer is only compared here, not followed, and nothing is removed from a host that
    // is no longer the parent.
    if (gtk_widget_get_parent(GTK_WIDGET(web_.get())) != host_) return;
    gtk_box_remove(GTK_BOX(host_), GTK_WIDGET(web_.get()));
    giveBackAfterNextPaint(host_);
}

}  // namespace orlen
