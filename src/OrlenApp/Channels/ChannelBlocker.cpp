/*
 * Compiles block lists through WebKit's filter store and attaches them to the content managers of
 * pages. The first request for filters starts a run that reads each list, takes a stored filter if
 * there is one for the same content, and compiles it otherwise. Managers that ask during a run
 * wait in a queue, which is served when the last list reports; once filters exist, they are
 * attached at once. WebKit answers asynchronously, so a shared flag tells the answers that use the
 * blocker whether it still exists.
 */
#include "Channels/ChannelBlocker.hpp"

#include <cstring>

#include "Channels/ResourceFolder.hpp"
#include "Core/Sha256.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"

namespace orlen {
namespace fs = std::filesystem;

// One pending WebKit call: the step that runs when it completes.
struct ChannelBlocker::Context {
    std::function<void(GObject*, GAsyncResult*)> step;

    static GAsyncReadyCallback callback() {
        return [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the object made by make() and frees it after the step, so each make()
            // needs exactly one callback: with none the context would leak, and a second would use
            // freed memory.
            std::unique_ptr<Context> self(static_cast<Context*>(data));
            self->step(source, result);
        };
    }
    static gpointer make(std::function<void(GObject*, GAsyncResult*)> step) { return new Context{std::move(step)}; }
};

namespace {
struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

void logBlock(const std::string& name, const std::string& text) { Log::line("ORLEN_BLOCK " + name + ": " + text); }
}  // namespace

ChannelBlocker::ChannelBlocker(fs::path rulesFolder, fs::path storeFolder)
    : rulesFolder_(std::move(rulesFolder)), storeFolder_(std::move(storeFolder)) {}

const GObjectRef<WebKitUserContentFilterStore>& ChannelBlocker::store() {
    // Made with the first page that asks for the filters: a launch that shows
    // no page never starts the web engine for it.
    if (!store_) {
        std::error_code ec;
        fs::create_directories(storeFolder_, ec);
        store_ = GObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(storeFolder_.c_str()));
    }
    return store_;
}

ChannelBlocker::~ChannelBlocker() { *alive_ = false; }

const std::vector<std::string>& ChannelBlocker::names() {
    static const std::vector<std::string> list = {"ads", "trackers"};
    return list;
}

// The identifier follows the content, so an edited list gets a new one, is not found in the store
// and is compiled again.
std::string ChannelBlocker::identifier(const std::string& name, std::string_view bytes) {
    // The first eight bytes of the list's digest.
    return "orlen-" + name + "-" + Sha256::hex(bytes).substr(0, 16);
}

void ChannelBlocker::apply(WebKitUserContentManager* manager, bool on) {
    // Cleared first, so applying twice does not attach the filters twice.
    webkit_user_content_manager_remove_all_filters(manager);
    if (!on) return;
    if (!lists_.empty()) {
        for (auto& f : lists_) webkit_user_content_manager_add_filter(manager, f.get());
        return;
    }
    // Queued before the run starts because compileAll() can finish before it returns, when neither
    // list file can be read. The held reference keeps the manager alive until the waiter has run.
    waiters_.push_back([held = GObjectRef<WebKitUserContentManager>::retain(manager)](const std::vector<Filter>& lists) {
        for (auto& f : lists) webkit_user_content_manager_add_filter(held.get(), f.get());
    });
    if (!loading_) {
        loading_ = true;
        compileAll();
    }
}

void ChannelBlocker::compileAll() {
    ++runs_;
    struct Run {
        std::vector<Filter> collected;
        // Must equal the number of names(): too high and the waiters are never served, too low and
        // they are served before the last list is in.
        int outstanding = 2;
    };
    auto run = std::make_shared<Run>();
    auto finishOne = [this, run](Filter filter) {
        if (filter) run->collected.push_back(std::move(filter));
        if (--run->outstanding > 0) return;
        lists_ = run->collected;
        // One list of two is enough to count as ready, and the run is then not repeated; with
        // none, the next apply() that turns blocking on starts another.
        status_ = lists_.empty() ? "failed" : std::to_string(lists_.size()) + " lists ready";
        loading_ = false;
        // Moved out first, so a waiter that adds to the queue can't change the vector this loop
        // walks.
        auto taken = std::move(waiters_);
        waiters_.clear();
        for (auto& w : taken) w(lists_);
    };
    for (auto& name : names()) compile(name, finishOne);
}

void ChannelBlocker::compile(const std::string& name, std::function<void(Filter)> done) {
    auto bytes = AtomicFile::read(rulesFolder_ / (name + ".json"));
    if (!bytes) {
        logBlock(name, "list file missing from the bundle");
        done(Filter());
        return;
    }
    std::string id = identifier(name, *bytes);
    auto store = this->store();
    auto alive = alive_;
    // Shared because the step below is copied into callbacks; the copies then point at one text.
    auto source = std::make_shared<std::string>(std::move(*bytes));
    auto compileStep = [this, name, id, store, alive, source, done] {
        auto started = std::chrono::steady_clock::now();
        // Makes a new copy with invalid bytes replaced; the GBytes takes that copy over and frees
        // it.
        gchar* valid = g_utf8_make_valid(source->data(), static_cast<gssize>(source->size()));
        GBytes* text = g_bytes_new_take(valid, std::strlen(valid));
        webkit_user_content_filter_store_save(
            store.get(), id.c_str(), text, nullptr, Context::callback(),
            Context::make([this, name, id, alive, started, done](GObject* src, GAsyncResult* result) {
                GError* raw = nullptr;
                auto filter = Filter::adopt(webkit_user_content_filter_store_save_finish(
                    WEBKIT_USER_CONTENT_FILTER_STORE(src), result, &raw));
                ErrorPtr error(raw);
                // Checked after the finish call, which has to collect the result and the error,
                // and before anything touches this object.
                if (!*alive) return;
                long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - started)
                                                .count());
                if (!filter) {
                    logBlock(name, "compile failed after " + std::to_string(ms) +
                                       " ms: " + (error ? error->message : "no list"));
                    done(Filter());
                    return;
                }
                logBlock(name, "compiled in " + std::to_string(ms) + " ms");
                // Older versions go only once the new one is saved, so a failed compile removes
                // nothing.
                removeStale(name, id);
                done(std::move(filter));
            }));
        g_bytes_unref(text);
    };
    webkit_user_content_filter_store_load(
        store.get(), id.c_str(), nullptr, Context::callback(),
        Context::make([name, alive, done, compileStep](GObject* src, GAsyncResult* result) {
            GError* raw = nullptr;
            auto filter = Filter::adopt(
                webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(src), result, &raw));
            ErrorPtr error(raw);
            if (!*alive) return;
            if (filter) {
                logBlock(name, "cached");
                done(std::move(filter));
                return;
            }
            // Any load failure leads here, not just a list that isn't stored yet.
            compileStep();
        }));
}

void ChannelBlocker::removeStale(const std::string& name, const std::string& keep) {
    std::string prefix = "orlen-" + name + "-";
    auto store = this->store();
    // These steps capture the store but not this object, so the cleanup can go on even if the
    // blocker is destroyed meanwhile.
    webkit_user_content_filter_store_fetch_identifiers(
        store.get(), nullptr, Context::callback(),
        Context::make([store, name, prefix, keep](GObject* src, GAsyncResult* result) {
            gchar** ids = webkit_user_content_filter_store_fetch_identifiers_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(src), result);
            if (!ids) return;
            for (gchar** p = ids; *p; ++p) {
                std::string old = *p;
                if (old.rfind(prefix, 0) != 0 || old == keep) continue;
                webkit_user_content_filter_store_remove(
                    store.get(), old.c_str(), nullptr, Context::callback(),
                    Context::make([name, old](GObject* s, GAsyncResult* r) {
                        GError* raw = nullptr;
                        bool ok = webkit_user_content_filter_store_remove_finish(
                            WEBKIT_USER_CONTENT_FILTER_STORE(s), r, &raw);
                        ErrorPtr error(raw);
                        logBlock(name, ok ? "removed the older list " + old
                                          : "could not remove the older list " + old + ": " +
                                                (error ? error->message : ""));
                    }));
            }
            g_strfreev(ids);
        }));
}

}  // namespace orlen
