#pragma once
// Real channel pages under test: a shown window that hosts a page, script
// evaluation that waits on the main loop, and channels on the loopback
// fixture server.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

#include "Platform/MainQueue.hpp"

namespace orlen::test {

// The page's answer to `js` as JSON (undefined reads as null); nullopt on a
// script error or time-out. The ceilings here and below only bound a wait
// for something that never comes: a web process starting on a loaded machine
// can take tens of seconds before it runs its first script.
inline std::optional<nlohmann::json> evalJs(WebKitWebView* web, const std::string& js, double timeout = 30) {
    struct Result {
        bool done = false;
        std::optional<nlohmann::json> value;
    };
    auto result = std::make_shared<Result>();
    auto* hold = new std::shared_ptr<Result>(result);
    webkit_web_view_evaluate_javascript(
        web, js.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<std::shared_ptr<Result>> r(static_cast<std::shared_ptr<Result>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
            if (error) {
                g_error_free(error);
            } else if (value) {
                if (jsc_value_is_undefined(value)) {
                    (*r)->value = nullptr;
                } else {
                    char* text = jsc_value_to_json(value, 0);
                    (*r)->value = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
                    g_free(text);
                }
            }
            if (value) g_object_unref(value);
            (*r)->done = true;
        },
        hold);
    // A time-out answers nullopt, which the caller checks.
    (void)MainQueue::runUntil([&] { return result->done; }, timeout);
    return result->value;
}

[[nodiscard]] inline bool waitJs(WebKitWebView* web, const std::string& condition, double timeout = 45) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (std::chrono::steady_clock::now() < until) {
        // One evaluation may take long on a loaded machine: it has what is left.
        double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
        auto v = evalJs(web, "!!(" + condition + ")", left);
        if (v && *v == true) return true;
        MainQueue::runFor(0.05);
    }
    return false;
}

// Waits until the page shows `url` loaded.
[[nodiscard]] inline bool waitLoaded(WebKitWebView* web, const std::string& url, double timeout = 45) {
    return waitJs(web, "document.readyState === 'complete' && location.href === " + nlohmann::json(url).dump(),
                  timeout) &&
           MainQueue::runUntil([&] { return !webkit_web_view_is_loading(web); }, timeout);
}

// A shown window whose box hosts one page at a time.
class PageHostWindow {
public:
    PageHostWindow() {
        window_ = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window_, 800, 600);
        box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_window_set_child(window_, box_);
        gtk_window_present(window_);
    }
    ~PageHostWindow() {
        if (page_) take();
        gtk_window_destroy(window_);
    }
    void put(WebKitWebView* web) {
        if (page_) take();
        page_ = web;
        gtk_widget_set_vexpand(GTK_WIDGET(web), TRUE);
        gtk_box_append(GTK_BOX(box_), GTK_WIDGET(web));
    }
    void take() {
        if (page_ && gtk_widget_get_parent(GTK_WIDGET(page_)) == box_) gtk_box_remove(GTK_BOX(box_), GTK_WIDGET(page_));
        page_ = nullptr;
    }
    GtkWindow* window() const { return window_; }

private:
    GtkWindow* window_ = nullptr;
    GtkWidget* box_ = nullptr;
    WebKitWebView* page_ = nullptr;
};

}  // namespace orlen::test
