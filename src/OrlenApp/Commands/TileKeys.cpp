#include "Commands/TileKeys.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "ChannelKeys/TileKeyDelivery.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Channels/ChannelViewPool.hpp"
#include "Channels/ChannelWebView.hpp"
#include "Channels/PageOnScreen.hpp"
#include "Shortcuts/ShortcutStore.hpp"

namespace orlen {

WebKitWebView* TileKeys::shownPage(WebKitWebView* current, ChannelViewPool& pool, const ChannelState& state) {
    if (!current || !state.showingChannels.get() || !state.active.get()) return nullptr;
    auto it = pool.entries.find(state.active.get()->id);
    if (it == pool.entries.end() || it->second.web.get() != current) return nullptr;
    return gtk_widget_get_mapped(GTK_WIDGET(current)) ? current : nullptr;
}

bool TileKeys::hasFocus(WebKitWebView* page) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(page));
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == GTK_WIDGET(page) || gtk_widget_is_ancestor(focus, GTK_WIDGET(page)));
}

bool TileKeys::focusInWebView(GtkWindow* window) {
    if (!window) return false;
    for (GtkWidget* w = gtk_window_get_focus(window); w; w = gtk_widget_get_parent(w))
        if (WEBKIT_IS_WEB_VIEW(w)) return true;
    return false;
}

bool TileKeys::webViewHasFocus() {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        bool focused = gtk_window_is_active(window) && focusInWebView(window);
        g_object_unref(window);
        if (focused) return true;
    }
    return false;
}

bool TileKeys::deliver(const ShortcutStore& store, const KeyCombo& chord, WebKitWebView* shown) {
    auto call = store.tileCall(chord);
    if (!TileKeyDelivery::shouldDeliver(call.has_value(), shown != nullptr, shown && hasFocus(shown))) return false;
    ChannelWebView::evaluate(shown, *call, [](const ChannelWebView::ScriptAnswer&) {});
    return true;
}

bool TileKeys::failedPageEscape(const KeyCombo& chord, ChannelViewPool& pool, const ChannelState& state) {
    if (chord.key != "Escape" || chord.command || chord.option || chord.control || chord.shift) return false;
    WebKitWebView* shown = shownPage(pool.onScreen().page(), pool, state);
    if (!shown) return false;
    auto it = pool.entries.find(state.active.get()->id);
    return it != pool.entries.end() && it->second.coordinator && it->second.coordinator->showsLoadFailure();
}

bool TileKeys::handle(const ShortcutStore& store, const KeyCombo& chord, ChannelViewPool& pool,
                      const ChannelState& state) {
    return deliver(store, chord, shownPage(pool.onScreen().page(), pool, state));
}

}  // namespace orlen
