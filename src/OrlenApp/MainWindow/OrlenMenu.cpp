#include "MainWindow/OrlenMenu.hpp"

#include <memory>

#include <webkit/webkit.h>

#include "Channels/ChannelWebView.hpp"
#include "Platform/Log.hpp"

namespace orlen {

const std::vector<std::string>& OrlenMenu::actions() {
    static const std::vector<std::string> list = {"playPause",  "rewind",    "forward",    "backShort", "forwardShort",
                                                  "speedUp",    "speedDown", "speedReset", "fullscreen"};
    return list;
}

std::function<bool(const std::string&)>& OrlenMenu::quickPlayer() {
    static std::function<bool(const std::string&)> hook;
    return hook;
}

std::string OrlenMenu::script(const std::string& action) {
    // Quoted, so no command text can end the call and run script of its own.
    return "window.__orlenDo(" + ChannelWebView::jsString(action) + ")";
}

void OrlenMenu::tile(const std::string& action) {
    if (auto& qp = quickPlayer(); qp && qp(action)) return;
    tile(action, ChannelWebView::current());
}

void OrlenMenu::tile(const std::string& action, WebKitWebView* page, std::function<void(const std::string&)> done) {
    if (!page) {
        Log::line("ORLEN_MENU " + action + ": no channel open");
        if (done) done("");
        return;
    }
    struct Call {
        std::string action;
        std::function<void(const std::string&)> done;
    };
    webkit_web_view_evaluate_javascript(
        page, script(action).c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            std::string answer = "nil";
            if (value && !jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                char* s = jsc_value_to_string(value);
                answer = s ? s : "nil";
                g_free(s);
            }
            if (value) g_object_unref(value);
            Log::line("ORLEN_MENU " + call->action + " -> " + answer);
            if (call->done) call->done(answer);
        },
        new Call{action, std::move(done)});
}

}  // namespace orlen
