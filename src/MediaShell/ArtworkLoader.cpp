#include "MediaShell/ArtworkLoader.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <glib.h>

#include "Core/Sha256.hpp"
#include "MediaShell/RoundedPicture.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/ServedFile.hpp"
#include "Platform/ThreadName.hpp"
#include "Platform/ThreadPriority.hpp"

namespace orlen {

struct ArtworkLoader::Ticket::Waiter {
    std::weak_ptr<ArtworkLoader::Core> core;
    std::string key;
    Done done;
};

namespace {

// A picture as it was shown, compressed again at that size: what the loader
// keeps of a picture whose decoded texture left the budget, so that showing it
// again costs a small decode and no fetch.
struct Small {
    std::string bytes;  // JPEG, or PNG for a picture with transparency
    std::string hash;   // of the bytes fetched, naming the picture
    int width = 0;      // the size the picture was decoded to cover
    int height = 0;
};

struct Job {
    std::string key;  // the address, with the size and radius of a rounded picture
    std::string url;
    double radius = 0;  // above 0: rounded at exactly width × height
    std::mutex lock;
    int width = 0;   // the largest size any waiter asked for
    int height = 0;
    // Waiting in the queue, taken by a worker, or dropped before one took
    // it. A running load is never dropped: its request is out, and what it
    // brings back is kept for the next view to ask.
    enum State { queued, running, dropped };
    std::atomic<int> state{queued};
    std::vector<std::weak_ptr<ArtworkLoader::Ticket::Waiter>> waiters;  // main loop only
    // Set before the job is queued: decoded from these bytes, not fetched.
    std::shared_ptr<const Small> small;
};

// What a worker hands to the main loop.
struct Result {
    Glib::RefPtr<Gdk::Texture> texture;
    std::size_t cost = 0;  // the decoded picture's bytes
    std::shared_ptr<const Small> small;
};

struct SizeGuard {
    int width = 0, height = 0, maxSide = 0;
    bool refused = false;
    int seenWidth = 0, seenHeight = 0;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* g = static_cast<SizeGuard*>(data);
    g->seenWidth = width;
    g->seenHeight = height;
    if (width <= 0 || height <= 0 || width > g->maxSide || height > g->maxSide) {
        // A zero size makes every loader stop before it allocates the picture.
        g->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    if (g->width <= 0 || g->height <= 0) return;
    double scale = std::max(double(g->width) / width, double(g->height) / height);
    if (scale >= 1) return;
    int w = std::max(1, int(std::lround(width * scale)));
    int h = std::max(1, int(std::lround(height * scale)));
    gdk_pixbuf_loader_set_size(loader, w, h);
}

// A texture and its bytes, known while something else holds the texture.
struct Live {
    GWeakRef texture;
    std::size_t bytes;
    Live(GdkTexture* t, std::size_t b) : bytes(b) { g_weak_ref_init(&texture, t); }
    ~Live() { g_weak_ref_clear(&texture); }
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;
    // The texture with a reference of the caller's, or null once it is gone.
    Glib::RefPtr<Gdk::Texture> get() {
        auto* held = static_cast<GdkTexture*>(g_weak_ref_get(&texture));
        return held ? Glib::wrap(held) : Glib::RefPtr<Gdk::Texture>();
    }
};

// Names a picture (by the hash of its bytes) in the form a load asks for it.
std::string contentKey(const std::string& hash, int width, int height, double radius) {
    return hash + " " + std::to_string(width) + "x" + std::to_string(height) + "r" + std::to_string(radius);
}

// `pixbuf` compressed again: JPEG (quality 90) when it is opaque, else PNG.
std::optional<std::string> compress(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf) {
    gchar* buffer = nullptr;
    gsize size = 0;
    const bool opaque = !pixbuf->get_has_alpha();
    const gboolean ok = opaque ? gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &buffer, &size, "jpeg", nullptr, "quality",
                                                           "90", nullptr)
                               : gdk_pixbuf_save_to_buffer(pixbuf->gobj(), &buffer, &size, "png", nullptr, nullptr);
    if (!ok || !buffer) return std::nullopt;
    std::string out(buffer, size);
    g_free(buffer);
    return out;
}

GQuark pixelsQuark() {
    static const GQuark quark = g_quark_from_static_string("orlen-artwork-pixels");
    return quark;
}

}  // namespace

Glib::RefPtr<Gdk::Pixbuf> ArtworkLoader::pixelsOf(const Glib::RefPtr<Gdk::Texture>& texture) {
    if (!texture) return {};
    auto* pixbuf = static_cast<GdkPixbuf*>(g_object_get_qdata(G_OBJECT(texture->gobj()), pixelsQuark()));
    return pixbuf ? Glib::wrap(pixbuf, true) : Glib::RefPtr<Gdk::Pixbuf>();
}

Glib::RefPtr<Gdk::Pixbuf> ArtworkLoader::decode(std::string_view bytes, int width, int height, int maxSide,
                                                std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return Glib::RefPtr<Gdk::Pixbuf>();
    };
    if (bytes.empty()) return fail("the picture is empty");
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    SizeGuard guard{width, height, maxSide};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &guard);
    GError* error = nullptr;
    bool ok = true;
    // Fed in pieces so a refused header ends the work at once.
    constexpr std::size_t piece = 64 * 1024;
    for (std::size_t at = 0; ok && at < bytes.size() && !guard.refused; at += piece) {
        std::size_t n = std::min(piece, bytes.size() - at);
        ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at), n, &error);
    }
    bool closed = gdk_pixbuf_loader_close(loader, ok && !error ? &error : nullptr);
    GdkPixbuf* pixbuf = ok && closed && !guard.refused ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    Glib::RefPtr<Gdk::Pixbuf> out;
    if (pixbuf) out = Glib::wrap(pixbuf, true);
    std::string message = error ? error->message : "";
    if (error) g_error_free(error);
    g_object_unref(loader);
    if (guard.refused)
        return fail("the picture is " + std::to_string(guard.seenWidth) + " by " + std::to_string(guard.seenHeight) +
                    " pixels, more than " + std::to_string(maxSide) + " on a side");
    if (!out) return fail(message.empty() ? "the picture could not be read" : message);
    return out;
}

struct ArtworkLoader::Core : std::enable_shared_from_this<ArtworkLoader::Core> {
    HttpClient& http;
    Options options;

    // Worker side.
    std::mutex queueLock;
    std::condition_variable queueReady;
    std::deque<std::shared_ptr<Job>> queue;
    bool stopping = false;
    // Made as loads arrive, up to `maxInFlight`: a loader nothing asks of
    // holds no thread (under `queueLock`).
    std::vector<std::thread> workers;
    std::size_t idleWorkers = 0;
    std::counting_semaphore<> decoding;
    // Decoded pictures by their content and the form asked for (size and
    // radius), while something holds them: addresses that serve the same
    // bytes share one texture, decoded once (under `sharedLock`).
    std::mutex sharedLock;
    struct Decoded {
        std::unique_ptr<Live> texture;
        std::shared_ptr<const Small> small;
    };
    std::map<std::string, Decoded, std::less<>> byContent;
    std::size_t byContentPruned = 0;
    // Pictures being decoded now, by the same names: a worker that finds its
    // picture here waits for that one (under `sharedLock`).
    std::set<std::string, std::less<>> decodingNow;
    std::condition_variable decodedNow;

    // Main loop side.
    std::map<std::string, std::shared_ptr<Job>, std::less<>> jobs;
    struct Kept {
        Glib::RefPtr<Gdk::Texture> texture;
        std::size_t bytes;
    };
    std::list<std::pair<std::string, Kept>> lru;  // most recent first
    std::map<std::string, std::list<std::pair<std::string, Kept>>::iterator, std::less<>> byURL;
    std::size_t bytes = 0;  // of the distinct textures kept
    std::map<GdkTexture*, int> uses;  // kept entries per texture
    // The second tier: pictures compressed at the size shown, by key, least
    // recently used first out, within `smallBudget`.
    std::list<std::pair<std::string, std::shared_ptr<const Small>>> smallLRU;  // most recent first
    std::map<std::string, decltype(smallLRU)::iterator, std::less<>> smallByKey;
    std::size_t smallBytes = 0;
    std::size_t finishedCount = 0;
    // Every texture handed out, by address, while something holds it.
    std::map<std::string, std::unique_ptr<Live>, std::less<>> live;

    Core(HttpClient& h, Options o) : http(h), options(o), decoding(std::max(1, o.maxDecoding)) {}

    // Called with `queueLock` held, after a load joined the queue.
    void addWorkerIfNeeded() {
        if (queue.size() <= idleWorkers || workers.size() >= std::size_t(std::max(1, options.maxInFlight))) return;
        workers.emplace_back([this] {
            ThreadName::set("artwork-loader");
            ThreadPriority::background();
            work();
        });
    }

    void stop() {
        {
            std::lock_guard l(queueLock);
            stopping = true;
            queue.clear();
        }
        queueReady.notify_all();
        // No load is queued any more, so no worker is added meanwhile.
        for (auto& t : workers) t.join();
    }

    void work() {
        {
            std::lock_guard l(queueLock);
            ++idleWorkers;
        }
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock l(queueLock);
                queueReady.wait(l, [&] { return stopping || !queue.empty(); });
                if (stopping) return;
                job = std::move(queue.front());
                queue.pop_front();
                --idleWorkers;
            }
            int expected = Job::queued;
            std::optional<Result> result;
            if (job->state.compare_exchange_strong(expected, Job::running)) result = fetchAndDecode(*job);
            // Free again before the main loop hears of the load, so the load
            // it asks for next finds this worker instead of making another.
            {
                std::lock_guard l(queueLock);
                ++idleWorkers;
            }
            if (!result) continue;  // dropped
            // Handed over, not shared: a worker still holding the texture after
            // the main loop has let it go would keep it alive for the cache's
            // "still shown" look-up.
            MainQueue::post([weak = weak_from_this(), job, result = std::move(*result)] {
                if (auto core = weak.lock()) core->finish(job, result);
            });
        }
    }

    std::optional<std::string> fetch(const std::string& url) {
        if (url.starts_with("file://")) {
            gchar* path = g_filename_from_uri(url.c_str(), nullptr, nullptr);
            if (!path) return std::nullopt;
            auto file = ServedFile::open(path);
            g_free(path);
            if (!file || file->size() < 0 || static_cast<std::size_t>(file->size()) > options.maxBytes)
                return std::nullopt;
            auto bytes = file->readAll();
            if (!bytes || bytes->size() > options.maxBytes) return std::nullopt;
            return bytes;
        }
        if (!(url.starts_with("http://") || url.starts_with("https://")) || !HttpClient::isValidURL(url))
            return std::nullopt;
        HttpClient::Request request{url, {}, options.totalLimit, options.maxBytes};
        auto response = http.get(request);
        if (response.error || response.status < 200 || response.status > 299) return std::nullopt;
        return std::move(response.body);
    }

    Result fetchAndDecode(Job& job) {
        std::optional<std::string> fetched;
        if (!job.small) fetched = fetch(job.url);
        const std::string_view bytes = job.small ? std::string_view(job.small->bytes)
                                       : fetched ? std::string_view(*fetched)
                                                 : std::string_view();
        if (bytes.empty()) return {};
        int w, h;
        {
            std::lock_guard l(job.lock);
            w = job.width;
            h = job.height;
        }
        const std::string hash = job.small ? job.small->hash : Sha256::hex(bytes);
        const std::string content = contentKey(hash, w, h, job.radius);
        // One decode for each picture and form: a load of a picture another
        // worker is decoding waits for its texture.
        {
            std::unique_lock l(sharedLock);
            for (;;) {
                if (auto shared = decodedLocked(content); shared.texture) return shared;
                if (decodingNow.insert(content).second) break;
                decodedNow.wait(l);
            }
        }
        Result result;
        std::string compressed;
        {
            decoding.acquire();
            struct Release {
                std::counting_semaphore<>& slots;
                ~Release() { slots.release(); }
            } release{decoding};
            result = decodeTexture(bytes, w, h, job.radius, job.small || options.smallBudget == 0 ? nullptr : &compressed);
        }
        if (job.small) {
            result.small = job.small;
        } else if (result.texture && !compressed.empty()) {
            auto small = std::make_shared<Small>();
            small->bytes = std::move(compressed);
            small->hash = hash;
            small->width = w;
            small->height = h;
            result.small = std::move(small);
        }
        std::lock_guard l(sharedLock);
        if (result.texture)
            byContent.insert_or_assign(content, Decoded{std::make_unique<Live>(result.texture->gobj(), result.cost),
                                                        result.small});
        decodingNow.erase(content);
        decodedNow.notify_all();
        return result;
    }

    // With `compressed`, the decoded picture is also compressed again into it.
    Result decodeTexture(std::string_view bytes, int w, int h, double radius, std::string* compressed) {
        auto pixbuf = decode(bytes, w, h, options.maxSide);
        if (!pixbuf) return {};
        Result out;
        if (compressed)
            if (auto again = compress(pixbuf)) *compressed = std::move(*again);
        if (radius > 0)
            if (auto rounded = RoundedPicture::cover(pixbuf, w, h, radius)) {
                out.cost = std::size_t(w) * std::size_t(h) * 4;
                out.texture = rounded;
                return out;
            }
        out.cost = std::size_t(pixbuf->get_rowstride()) * std::size_t(pixbuf->get_height());
        GdkTexture* texture = gdk_texture_new_for_pixbuf(pixbuf->gobj());
        // The texture's bytes are the pixbuf's own: naming it costs nothing.
        g_object_set_qdata_full(G_OBJECT(texture), pixelsQuark(), g_object_ref(pixbuf->gobj()), g_object_unref);
        out.texture = Glib::wrap(texture);
        return out;
    }

    // The texture already decoded from the same bytes in the same form, if
    // any still lives (under `sharedLock`).
    Result decodedLocked(const std::string& content) {
        auto it = byContent.find(content);
        if (it == byContent.end()) return {};
        Result out;
        out.texture = it->second.texture->get();
        if (out.texture) {
            out.cost = it->second.texture->bytes;
            out.small = it->second.small;
        } else {
            byContent.erase(it);
        }
        return out;
    }

    // Names of pictures nothing holds any more go now and then. On the main
    // loop: looking takes a reference, and the last one let go frees the
    // texture where it is let go.
    void pruneShared() {
        std::lock_guard l(sharedLock);
        if (byContent.size() <= 2 * byContentPruned + 64) return;
        std::erase_if(byContent, [](auto& entry) { return !entry.second.texture->get(); });
        byContentPruned = byContent.size();
    }

    void finish(const std::shared_ptr<Job>& job, const Result& result) {
        ++finishedCount;
        if (auto it = jobs.find(job->key); it != jobs.end() && it->second == job) jobs.erase(it);
        const auto& texture = result.texture;
        if (texture) {
            keep(job->key, texture, result.cost);
            if (result.small) keepSmall(job->key, result.small);
            pruneShared();
        }
        for (auto& weak : job->waiters)
            if (auto waiter = weak.lock(); waiter && waiter->done) {
                auto done = std::move(waiter->done);
                waiter->done = nullptr;
                done(texture);
            }
    }

    // Keyed by `key`: the address, or that of a rounded picture.
    void keep(const std::string& url, const Glib::RefPtr<Gdk::Texture>& texture, std::size_t cost) {
        live.insert_or_assign(url, std::make_unique<Live>(texture->gobj(), cost));
        if (live.size() > 2 * lru.size() + 64)
            std::erase_if(live, [](const auto& entry) {
                auto* held = static_cast<GObject*>(g_weak_ref_get(&entry.second->texture));
                if (held) g_object_unref(held);
                return !held;
            });
        if (auto it = byURL.find(url); it != byURL.end()) {
            release(it->second->second);
            lru.erase(it->second);
            byURL.erase(it);
        }
        if (cost > options.byteBudget) return;
        lru.emplace_front(url, Kept{texture, cost});
        byURL[url] = lru.begin();
        // A texture kept for several addresses counts once.
        if (uses[texture->gobj()]++ == 0) bytes += cost;
        while (bytes > options.byteBudget && !lru.empty()) {
            release(lru.back().second);
            byURL.erase(lru.back().first);
            lru.pop_back();
        }
    }

    void keepSmall(const std::string& key, const std::shared_ptr<const Small>& small) {
        if (auto it = smallByKey.find(key); it != smallByKey.end()) {
            smallBytes -= it->second->second->bytes.size();
            smallLRU.erase(it->second);
            smallByKey.erase(it);
        }
        if (small->bytes.size() > options.smallBudget) return;
        smallLRU.emplace_front(key, small);
        smallByKey[key] = smallLRU.begin();
        smallBytes += small->bytes.size();
        while (smallBytes > options.smallBudget && !smallLRU.empty()) {
            smallBytes -= smallLRU.back().second->bytes.size();
            smallByKey.erase(smallLRU.back().first);
            smallLRU.pop_back();
        }
    }

    // The picture kept compressed for `key`, if it covers the size asked.
    std::shared_ptr<const Small> smallFor(const std::string& key, int width, int height) {
        auto it = smallByKey.find(key);
        if (it == smallByKey.end()) return nullptr;
        const auto& small = it->second->second;
        if (width > small->width || height > small->height) return nullptr;
        smallLRU.splice(smallLRU.begin(), smallLRU, it->second);
        return small;
    }

    void release(const Kept& kept) {
        auto it = uses.find(kept.texture->gobj());
        if (it == uses.end() || --it->second > 0) return;
        uses.erase(it);
        bytes -= kept.bytes;
    }

    Glib::RefPtr<Gdk::Texture> cached(std::string_view url) {
        if (auto it = byURL.find(url); it != byURL.end()) {
            lru.splice(lru.begin(), lru, it->second);
            return it->second->second.texture;
        }
        // Out of the budget but still shown somewhere: kept again.
        auto it = live.find(url);
        if (it == live.end()) return {};
        auto* held = static_cast<GdkTexture*>(g_weak_ref_get(&it->second->texture));
        if (!held) {
            live.erase(it);
            return {};
        }
        auto texture = Glib::wrap(held);  // takes the reference g_weak_ref_get gave
        keep(std::string(url), texture, it->second->bytes);
        return texture;
    }

    // The waiter of a new or running load; none when a kept texture was handed over at once.
    std::shared_ptr<Ticket::Waiter> request(const std::string& key, const std::string& url, int pixelWidth, int pixelHeight,
                                    double radius, Done done) {
        if (auto texture = cached(key)) {
            done(texture);
            return nullptr;
        }
        auto waiter = std::make_shared<Ticket::Waiter>(Ticket::Waiter{weak_from_this(), key, std::move(done)});
        auto& job = jobs[key];
        bool fresh = !job;
        if (fresh) {
            job = std::make_shared<Job>();
            job->key = key;
            job->url = url;
            job->radius = radius;
        }
        {
            std::lock_guard l(job->lock);
            job->width = std::max(job->width, pixelWidth);
            job->height = std::max(job->height, pixelHeight);
        }
        job->waiters.push_back(waiter);
        if (fresh) {
            // A picture kept compressed comes first: it needs no fetch, and a
            // view scrolled back to shows it.
            job->small = smallFor(key, pixelWidth, pixelHeight);
            {
                std::lock_guard l(queueLock);
                if (job->small) queue.push_front(job);
                else queue.push_back(job);
                addWorkerIfNeeded();
            }
            queueReady.notify_one();
        }
        return waiter;
    }

    void withdraw(const std::string& key) {
        auto it = jobs.find(key);
        if (it == jobs.end()) return;
        auto& waiters = it->second->waiters;
        std::erase_if(waiters, [](const auto& w) {
            auto alive = w.lock();
            return !alive || !alive->done;
        });
        if (!waiters.empty()) return;
        // A load a worker has taken stays where the next view of its picture
        // finds it, and keeps what it brings back; one still waiting goes.
        int expected = Job::queued;
        if (it->second->state.compare_exchange_strong(expected, Job::dropped)) jobs.erase(it);
    }
};

ArtworkLoader::Ticket::~Ticket() {
    if (!waiter_) return;
    waiter_->done = nullptr;
    if (auto core = waiter_->core.lock()) core->withdraw(waiter_->key);
}

ArtworkLoader::ArtworkLoader(HttpClient& http, Options options) : core_(std::make_shared<Core>(http, options)) {}

ArtworkLoader::~ArtworkLoader() { core_->stop(); }

Glib::RefPtr<Gdk::Texture> ArtworkLoader::cached(const std::string& url) { return core_->cached(url); }

std::unique_ptr<ArtworkLoader::Ticket> ArtworkLoader::load(const std::string& url, int pixelWidth, int pixelHeight,
                                                           Done done) {
    auto waiter = core_->request(url, url, pixelWidth, pixelHeight, 0, std::move(done));
    return waiter ? std::unique_ptr<Ticket>(new Ticket(std::move(waiter))) : nullptr;
}

std::unique_ptr<ArtworkLoader::Ticket> ArtworkLoader::loadRounded(const std::string& url, int pixelWidth,
                                                                  int pixelHeight, double radius, Done done) {
    if (radius <= 0) return load(url, pixelWidth, pixelHeight, std::move(done));
    // A line break cannot stand in a valid address: the key names no other picture.
    std::string key = url + "\n" + std::to_string(pixelWidth) + "x" + std::to_string(pixelHeight) + "r" +
                      std::to_string(radius);
    auto waiter = core_->request(key, url, pixelWidth, pixelHeight, radius, std::move(done));
    return waiter ? std::unique_ptr<Ticket>(new Ticket(std::move(waiter))) : nullptr;
}

std::size_t ArtworkLoader::cachedBytes() const { return core_->bytes; }
std::size_t ArtworkLoader::cachedCount() const { return core_->lru.size(); }
std::size_t ArtworkLoader::cachedTextures() const { return core_->uses.size(); }
std::size_t ArtworkLoader::compressedBytes() const { return core_->smallBytes; }
std::size_t ArtworkLoader::compressedCount() const { return core_->smallLRU.size(); }
std::size_t ArtworkLoader::pending() const { return core_->jobs.size(); }
std::size_t ArtworkLoader::finished() const { return core_->finishedCount; }

}  // namespace orlen
