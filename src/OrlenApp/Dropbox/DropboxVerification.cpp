// The verification hooks of the Dropbox source: the report a verification
// instance writes after each listing pass, the one-time speaker path check,
// and the sample states of the settings renders.
#include <thread>

#include "Dropbox/DropboxLinkProxy.hpp"
#include "Dropbox/DropboxReport.hpp"
#include "Dropbox/DropboxSource.hpp"
#include "Music/DropboxMusic.hpp"
#include "Music/HTTPByteSource.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {

// Reports are read by the test scripts only, and the speaker report holds the proxy's key.
void writeWhole(const std::filesystem::path& path, const std::string& text) {
    AtomicFile::Options options;
    options.mode = 0600;
    options.durable = false;
    (void)AtomicFile::replace(path, text, options);
}

// The shared pointer lets the detached threads below hold the client themselves, so it outlives
// this source if the source goes away while a request is running.
std::shared_ptr<HttpClient> clientOf(const DropboxSourceServices& services) {
    return services.http ? services.http : std::make_shared<HttpClient>();
}

}  // namespace

void DropboxSource::writeReport(const std::string& text) const { writeWhole(services_.reportFile, text); }

// Everything that belongs to the source is read here, on the caller's side, before a thread
// starts. A listing whose first entry has a usable stream link goes on to a probe on a worker
// thread; an empty listing, or no such link, ends in a complete report written at once.
void DropboxSource::writeVerify() {
    auto listed = entries();
    auto served = base();
    int port = DropboxReport::portOf(served);
    // The first folder stands for the instance, or an empty text when there is none. A served
    // address that yields port 0 makes the asked port stand in for the real one, so both port
    // fields are then equal.
    DropboxReport::Head head{folders().empty() ? std::string() : folders().front(),
                             listed.size(),
                             std::string(DropboxReport::rail(services_.signIn.isSignedIn(), services_.rclone().has_value())),
                             library().has_value(),
                             port ? port : askedPort(),
                             askedPort(),
                             lastScanSeconds.get()};
    // Shared because the unfinished text travels from the worker to the main loop and through each
    // timer round. Only one of them appends at a time: the worker stops touching it before it
    // posts.
    auto text = std::make_shared<std::string>(DropboxReport::headLines(head));
    if (!listed.empty()) {
        const auto& first = listed.front();
        auto url = DropboxReport::streamURL(served, first.id);
        if (DropboxReport::withoutQuery(url)) {
            bool music = services_.run.reportsMusic;
            // The weak pointer tells later callbacks whether the source still exists. The worker
            // itself works only on copied values and merely passes `this` along; it is
            // dereferenced on the main loop, after the lock succeeds.
            std::weak_ptr<bool> alive = alive_;
            std::thread([this, alive, text, url, first, music, http = clientOf(services_),
                         path = services_.reportFile, timeline = services_.timeline] {
                std::int64_t got = 0;
                std::string error;
                try {
                    HTTPByteSource source(*http, url, first.size);
                    got = static_cast<std::int64_t>(source.read(0, DropboxReport::probeBytes).size());
                } catch (const std::exception& failure) {
                    // A failed read becomes part of the report, with a byte count of 0. An
                    // exception leaving the thread's function would end the whole process.
                    error = failure.what();
                }
                *text += DropboxReport::probeLines(first.title, first.id, got, error);
                if (!music) {
                    *text += DropboxReport::done;
                    writeWhole(path, *text);
                    return;
                }
                // Taken before the hop to the main loop, so time spent waiting in the queue counts
                // towards the tagging limit and the reported seconds.
                double tagStart = timeline->wall();
                MainQueue::post([this, alive, text, tagStart] {
                    if (!alive.lock()) return;
                    std::weak_ptr<bool> still = alive_;
                    musicPoll_ = services_.timeline->after(DropboxReport::pollSeconds, [this, still, text, tagStart] {
                        if (still.lock()) pollMusic(text, tagStart);
                    });
                });
            }).detach();
            return;
        }
    }
    *text += DropboxReport::noProbe;
    *text += DropboxReport::done;
    writeReport(*text);
}

// Each round counts afresh from the music library's current state, then either sets the next timer
// or finishes the report, never both. Without a music service the counts keep their defaults.
void DropboxSource::pollMusic(std::shared_ptr<std::string> text, double tagStart) {
    DropboxReport::Music counts;
    if (services_.music) {
        auto& music = *services_.music;
        const auto& albums = music.state().albums.get();
        counts.tracks = music.total.get();
        counts.tagged = music.tagged.get();
        counts.albums = albums.size();
        for (const auto& album : albums) {
            if (!album.provisional()) ++counts.albumsNamedFromTags;
            if (album.artworkURL()) ++counts.albumsWithCover;
        }
        counts.artists = music.state().artists.get().size();
        counts.lastError = music.lastError.get();
    }
    double now = services_.timeline->wall();
    bool ready = DropboxReport::musicReady(counts.tagged, counts.tracks, counts.albums);
    // Checked after counting, so a round that finds the limit passed still reports the newest
    // numbers instead of dropping them. Exactly at the limit one more round is set, which means
    // the report can come about one poll interval late.
    if (!ready && now - tagStart <= DropboxReport::musicLimitSeconds) {
        std::weak_ptr<bool> alive = alive_;
        musicPoll_ = services_.timeline->after(DropboxReport::pollSeconds, [this, alive, text, tagStart] {
            if (alive.lock()) pollMusic(text, tagStart);
        });
        return;
    }
    counts.tagSeconds = now - tagStart;
    counts.window = services_.firstWindow ? services_.firstWindow() : 0;
    *text += DropboxReport::musicLines(counts);
    *text += DropboxReport::done;
    writeReport(*text);
}

void DropboxSource::verifySpeakerPathIfAsked() {
    const auto& reportPath = services_.run.speakerReport;
    if (!reportPath || speakerVerifyDone_) return;
    // Set before any of the checks, so a run that stops early, for example because the proxy is
    // not up, also uses up the single attempt.
    speakerVerifyDone_ = true;
    // Holds copies of the path and the log function rather than `this`, because it is also carried
    // through the worker thread and called from there by way of the main loop.
    auto report = [path = std::filesystem::path(*reportPath), log = services_.log](const std::vector<std::string>& lines) {
        writeWhole(path, DropboxReport::joined(lines));
        // The journal never gets the proxy's key; the report file (0600) keeps it.
        for (const auto& line : lines) log("ORLEN_VERIFY_SPEAKER " + DropboxReport::masked(line));
    };
    bool signedIn = services_.signIn.isSignedIn();
    if (!signedIn || !proxy_ || proxy_->port() == 0)
        return report({DropboxReport::notUp(DropboxReport::rail(signedIn, services_.rclone().has_value()))});
    auto listed = entries();
    if (listed.empty()) return report({DropboxReport::emptyIndex});
    // The first audio entry is preferred, with the very first entry as fallback: video, audio,
    // audio picks the second, while video, video picks the first.
    auto item = listed.front();
    for (const auto& entry : listed)
        if (entry.kind == "audio") {
            item = entry;
            break;
        }
    auto loopback = DropboxReport::streamURL(base(), item.id);
    if (!DropboxReport::withoutQuery(loopback)) return report({DropboxReport::noStreamURL + item.id});
    auto keyed = speakerURL(loopback);
    // An unchanged link means no key was added, and comparing keyed with keyless answers would
    // then show nothing.
    if (keyed == loopback) return report({DropboxReport::noKey});
    if (!services_.reachable) Log::line("ORLEN_VERIFY_SPEAKER: no reading of this computer's network address was given");
    auto reachable = services_.reachable ? services_.reachable(keyed) : std::nullopt;
    if (!reachable) return report({DropboxReport::noLAN});
    // The same network address with its query cut off, so the two requests differ only in the part
    // that carries the key.
    auto keyless = DropboxReport::withoutQuery(*reachable);
    if (!keyless) return report({DropboxReport::noKeyless});
    std::weak_ptr<bool> alive = alive_;
    std::thread([alive, report, http = clientOf(services_), speaker = *reachable, keyless = *keyless, loopback,
                 id = item.id] {
        // Gives the HTTP status, or -1 for an answer without a positive one: 200 stays 200 and 403
        // stays 403, but 0 becomes -1.
        auto head = [&http](const std::string& url) {
            HttpClient::Request request{url, {}, DropboxReport::headTimeout};
            request.direct = true;
            auto answer = http->head(request);
            return answer.status > 0 ? answer.status : -1;
        };
        DropboxReport::Speaker lines{speaker, id};
        // The three requests run one after another on this thread, each with its own time limit,
        // so the main loop never waits for them.
        lines.keyed = head(speaker);
        lines.keyless = head(keyless);
        lines.loopback = head(loopback);
        // Written and logged on the main loop, where the log is kept.
        MainQueue::post([alive, report, lines = DropboxReport::speakerLines(lines)] {
            if (alive.lock()) report(lines);
        });
    }).detach();
}

void DropboxSource::renderSamplePhase(bool loading) {
    if (!renderSampling_) return;
    scanning = loading;
    if (!loading) {
        scanningFolder = std::nullopt;
        std::map<std::string, std::size_t> sample;
        // Invented counts that differ per folder: three folders get 120, 240 and 360.
        for (std::size_t i = 0; i < folders().size(); ++i) sample[folders()[i]] = 120 * (i + 1);
        counts = std::move(sample);
        lastScan = sampleLastScan;
    } else {
        scanningFolder = folders().empty() ? std::nullopt : std::optional<std::string>(folders().front());
        // The loading sample has no counts and no last scan, and names the first folder as the one
        // in progress, if there is one.
        counts = std::map<std::string, std::size_t>{};
        lastScan = std::nullopt;
    }
}

}  // namespace orlen
