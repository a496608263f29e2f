/*
 * Opens the sign-in window on a page, waits on the main loop for the load to finish, asks WebKit
 * for a picture and saves it as a PNG. The callbacks only set fields of one shared Progress, which
 * write tests between its steps. A window that ends early cuts the first wait short and leads to
 * status 1.
 */
#include "DropboxSignInSnapshot/DropboxSignInSnapshot.hpp"

#include <iostream>
#include <memory>
#include <system_error>

#include "Core/Bytes.hpp"
#include "Core/Hex.hpp"
#include "DropboxSignIn/DropboxSignInWindow.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {

namespace {

struct Progress {
    bool loaded = false;
    bool ended = false;
    bool shot = false;
    GdkTexture* texture = nullptr;
    ~Progress() {
        if (texture) g_object_unref(texture);
    }
};

void onLoad(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<Progress*>(data)->loaded = true;
}

// `data` is a held reference to the progress, given back here.
void onSnapshot(GObject* view, GAsyncResult* result, gpointer data) {
    // A failed snapshot leaves texture null but still sets shot, which ends the wait in write.
    std::unique_ptr<std::shared_ptr<Progress>> progress(static_cast<std::shared_ptr<Progress>*>(data));
    (*progress)->texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    (*progress)->shot = true;
}

}  // namespace

int DropboxSignInSnapshot::write(const std::filesystem::path& folder, const std::string& page) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto session = std::filesystem::temp_directory_path(ec) / ("orlen-dropbox-signin-" + Hex::encode(randomBytes(8)));
    auto progress = std::make_shared<Progress>();
    int status = 1;
    {
        DropboxSignInWindow signInPresenter(session);
        signInPresenter.present(page, [progress](DropboxSignInPresenter::Outcome) { progress->ended = true; });
        WebKitWebView* view = signInPresenter.view();
        g_signal_connect(view, "load-changed", G_CALLBACK(onLoad), progress.get());
        MainQueue::runUntil([&] { return progress->loaded || progress->ended; }, pageLimit);
        // The view is asked for again because the window may have closed during the wait.
        if (progress->loaded && !progress->ended && signInPresenter.view()) {
            // The callback gets its own reference on the heap, so Progress outlives write if the
            // snapshot answers after the limit.
            webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                         onSnapshot, new std::shared_ptr<Progress>(progress));
            MainQueue::runUntil([&] { return progress->shot; }, pageLimit);
        }
        // The load handler holds a bare pointer to Progress, so it is disconnected before that can
        // go.
        if (signInPresenter.view()) g_signal_handlers_disconnect_by_data(signInPresenter.view(), progress.get());
        const auto file = folder / fileName;
        if (progress->texture && gdk_texture_save_to_png(progress->texture, file.c_str())) {
            std::cout << file.string() << "\n";
            status = 0;
        } else {
            std::cerr << "snapshot: the sign-in page " << (progress->ended ? "answered before it showed" : "did not load")
                      << "\n";
        }
    }
    // The block above has ended, so the presenter is destroyed before its session folder is
    // removed; ec keeps a failed removal from throwing.
    std::filesystem::remove_all(session, ec);
    return status;
}

}  // namespace orlen
