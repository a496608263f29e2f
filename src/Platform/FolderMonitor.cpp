/*
 * Runs a GLib main loop on a private context in its own thread and turns GIO's folder events into
 * handler calls. The constructor waits on a promise until the thread knows whether the monitor
 * could be made. The destructor queues a quit into that loop and joins the thread before it
 * releases the loop and context.
 */
#include "Platform/FolderMonitor.hpp"

#include <gio/gio.h>

#include <future>
#include <thread>

#include "Platform/ThreadName.hpp"

namespace orlen {

struct FolderMonitor::Impl {
    std::filesystem::path folder;
    Handler handler;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    bool watching = false;
    std::thread thread;

    static void changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer data) {
        GFile* named = nullptr;
        // A file written in place can be told twice, once when created and again when its changes
        // are done, so handlers must accept repeats. For a rename the new name is in `other`:
        // "a.tmp" renamed to "a" tells "a".
        switch (event) {
            case G_FILE_MONITOR_EVENT_CREATED:
            case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
            case G_FILE_MONITOR_EVENT_MOVED_IN: named = file; break;
            case G_FILE_MONITOR_EVENT_RENAMED: named = other; break;
            default: return;
        }
        if (!named) return;
        char* base = g_file_get_basename(named);
        if (!base) return;
        std::string name(base);
        g_free(base);
        static_cast<Impl*>(data)->handler(name);
    }

    void run(std::promise<bool> started) {
        // GIO delivers a monitor's signals to the context that was the thread's default when it
        // was made, so this push must come first.
        g_main_context_push_thread_default(context);
        GFile* dir = g_file_new_for_path(folder.c_str());
        GFileMonitor* monitor = g_file_monitor_directory(dir, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
        g_object_unref(dir);
        if (!monitor) {
            started.set_value(false);
            g_main_context_pop_thread_default(context);
            return;
        }
        g_signal_connect(monitor, "changed", G_CALLBACK(changed), this);
        // Set only after the signal is connected, so a constructor that has returned with
        // `watching` true already has its handler in place.
        started.set_value(true);
        g_main_loop_run(loop);
        g_signal_handlers_disconnect_by_data(monitor, this);
        g_file_monitor_cancel(monitor);
        g_object_unref(monitor);
        g_main_context_pop_thread_default(context);
    }
};

FolderMonitor::FolderMonitor(std::filesystem::path folder, std::string label, Handler handler)
    : impl_(std::make_unique<Impl>()) {
    impl_->folder = std::move(folder);
    impl_->handler = std::move(handler);
    impl_->context = g_main_context_new();
    impl_->loop = g_main_loop_new(impl_->context, FALSE);
    std::promise<bool> started;
    auto result = started.get_future();
    // The thread uses the Impl through a plain pointer, which stays valid because the destructor
    // joins before `impl_` is freed.
    impl_->thread = std::thread([impl = impl_.get(), label, started = std::move(started)]() mutable {
        ThreadName::set(label);
        impl->run(std::move(started));
    });
    impl_->watching = result.get();
}

FolderMonitor::~FolderMonitor() {
    if (impl_->thread.joinable()) {
        // Quitting through a queued source also works when the loop has not started yet: the
        // source waits in the context, whereas a direct quit before g_main_loop_run would be lost.
        GSource* stop = g_idle_source_new();
        g_source_set_callback(
            stop,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            impl_->loop, nullptr);
        g_source_attach(stop, impl_->context);
        g_source_unref(stop);
        // A thread cannot join itself, so the monitor must not be destroyed from inside its own
        // handler.
        impl_->thread.join();
    }
    g_main_loop_unref(impl_->loop);
    g_main_context_unref(impl_->context);
}

bool FolderMonitor::watching() const { return impl_->watching; }

}  // namespace orlen
