/*
 * Remembers the page through a GWeakRef, which does not keep it alive, and runs scripts in it only
 * while it is in a window.
 */
#include "Channels/PageOnScreen.hpp"

#include "Channels/ChannelWebView.hpp"

namespace orlen {

PageOnScreen::PageOnScreen() { g_weak_ref_init(&page_, nullptr); }

PageOnScreen::~PageOnScreen() { g_weak_ref_clear(&page_); }

WebKitWebView* PageOnScreen::page() const {
    // g_weak_ref_get returns a strong reference, which is dropped below, so callers get a borrowed
    // pointer to use at once and not to store.
    GObject* o = static_cast<GObject*>(g_weak_ref_get(&page_));
    if (!o) return nullptr;
    g_object_unref(o);  // the pool or the screen holds it
    return WEBKIT_WEB_VIEW(o);
}

void PageOnScreen::show(WebKitWebView* page) { g_weak_ref_set(&page_, page); }

bool PageOnScreen::probe(const std::string& script, ProbeResult done) const {
    WebKitWebView* web = page();
    // On false, `done` is never called.
    if (!web || !ChannelPageCoordinator::inWindow(web)) return false;
    ChannelWebView::evaluate(web, script,
                             [done = std::move(done)](const ChannelWebView::ScriptAnswer& a) { done(a.string(), a.error); });
    return true;
}

}  // namespace orlen
