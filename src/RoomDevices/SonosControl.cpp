/*
 * Carries out speaker searches and SOAP calls as blocking jobs, one thread per job, and brings
 * each result back to the main loop. A public method wraps its work in off(), which starts a
 * worker and posts the completion to MainQueue when the work returns. SonosSoap writes the calls
 * and reads the answers; soap() is the single way to a speaker. The jobs share abandon_, which
 * cuts short searches and requests, while alive_ decides whether a posted completion may still
 * run.
 */
#include "RoomDevices/SonosControl.hpp"

#include <list>
#include <mutex>
#include <thread>

#include "I18n/Utf8.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/SsdpSearch.hpp"
#include "RoomDevices/LanAddress.hpp"

namespace orlen {

namespace {
constexpr std::string_view tag = "ORLEN_SONOS ";
}  // namespace

// The threads of the searches and calls still running; the finished ones are
// joined whenever another starts, and every one when the control goes.
struct SonosControl::Workers {
    struct Worker {
        std::thread thread;
        // Shared with the thread's closure, which sets it as its last act; start() can then join
        // that thread with next to no wait.
        std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    };
    std::mutex lock;
    std::list<Worker> running;

    void start(std::function<void()> job) {
        std::lock_guard guard(lock);
        for (auto it = running.begin(); it != running.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = running.erase(it);
            } else {
                ++it;
            }
        }
        // The list entry comes first because the closure copies its done flag. List nodes keep
        // their place, so the reference holds while the thread is assigned.
        Worker& w = running.emplace_back();
        w.thread = std::thread([job = std::move(job), done = w.done] {
            job();
            done->store(true);
        });
    }
    void joinAll() {
        std::list<Worker> all;
        {
            // The lock covers only the swap, so it is not held during the joins, which can last as
            // long as the slowest job.
            std::lock_guard guard(lock);
            all.swap(running);
        }
        for (auto& w : all) w.thread.join();
    }
};

SonosControl::SonosControl(Config config, HttpClient& http)
    : config_(std::move(config)), http_(http), workers_(std::make_unique<Workers>()) {}

SonosControl::~SonosControl() {
    // The order matters: abandon_ tells running jobs to give up, the reset of alive_ silences
    // completions already posted or still to come, and the join comes last. Jobs use this object
    // through a plain pointer, so no member may go before they have ended.
    abandon_ = true;
    alive_.reset();
    workers_->joinAll();
}


// The weak pointer is tested when the posted closure runs, not when it is posted, so a control
// destroyed in between calls nothing. Each call gets its own thread: two commands sent back to
// back may reach the speaker in either order, and a caller that needs an order must wait for the
// first completion.
template <class T>
void SonosControl::off(std::function<T()> work, std::function<void(T)> done) {
    workers_->start([work = std::move(work), done = std::move(done), alive = std::weak_ptr(alive_)]() mutable {
        T result = work();
        MainQueue::post([done = std::move(done), result = std::move(result), alive]() mutable {
            if (!alive.expired() && done) done(std::move(result));
        });
    });
}

std::vector<std::string> SonosControl::sweep(double timeout) {
    return SsdpSearch::run({config_.ssdpAddress, config_.ssdpPort}, timeout, &abandon_);
}

std::vector<std::string> SonosControl::discoverNow(double timeout) {
    auto found = sweep(timeout);
    // An abandoned search also comes back empty and must not start a second one. Each sweep gets
    // the full timeout, so a timeout of 4 can mean two searches of 4 seconds.
    if (!found.empty() || abandon_) return found;
    Log::tagged(tag, "first sweep found nothing; sweeping once more before reporting none");
    return sweep(timeout);
}

void SonosControl::discover(double timeout, std::function<void(std::vector<std::string>)> done) {
    off<std::vector<std::string>>([this, timeout] { return discoverNow(timeout); }, std::move(done));
}

// An empty list stands for a failed call as well as for an answer without rooms; rooms() moves on
// to the next address in both cases.
std::vector<SonosControl::Room> SonosControl::topologyNow(const std::string& ip) {
    auto answer = soap(ip, SonosSoap::zoneGroupState());
    if (!answer) return {};
    return SonosSoap::rooms(*answer, config_.speakerPort);
}

void SonosControl::topology(const std::string& ip, std::function<void(std::vector<Room>)> done) {
    off<std::vector<Room>>([this, ip] { return topologyNow(ip); }, std::move(done));
}

void SonosControl::rooms(double timeout, std::function<void(std::vector<Room>)> done) {
    off<std::vector<Room>>(
        [this, timeout] {
            auto addresses = discoverNow(timeout);
            // A responder that is no speaker (or has no rooms) does not hide
            // the speakers that sort after it.
            for (std::size_t i = 0; i < addresses.size() && i < topologyAsks && !abandon_; ++i) {
                // Asked one after another, so silent responders add up: 8 addresses at the default
                // limit of 8 seconds can take 64 seconds after the search.
                auto found = topologyNow(addresses[i]);
                if (!found.empty()) return found;
            }
            return std::vector<Room>{};
        },
        std::move(done));
}

std::optional<std::string> SonosControl::soap(const std::string& ip, const SonosSoap::Call& call) {
    std::string url = "http://" + ip + ":" + std::to_string(config_.speakerPort) + call.path;
    if (!HttpClient::isValidURL(url)) return std::nullopt;
    HttpClient::Request request;
    request.url = url;
    request.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""}, {"SOAPACTION", SonosSoap::soapAction(call)}};
    request.totalLimit = config_.soapLimit;
    request.maxBody = answerCap;
    // Speakers are on the local network: never through a proxy.
    request.direct = true;
    request.exactHeaders = true;
    request.abandon = &abandon_;
    HttpClient::Response response = http_.post(request, SonosSoap::envelope(call));
    // UPnP reports a refused action as HTTP 500 with a fault body, so the status alone tells
    // refusal from success. The text must be valid UTF-8 before the patterns in SonosSoap read it.
    // An answer turned down for its text or an error is logged with its status too, so the log
    // line can say HTTP 200.
    if (response.status == 200 && !response.error && unicode::isValidUTF8(response.body)) return response.body;
    Log::tagged(tag, ip + " " + call.action + " -> HTTP " + std::to_string(response.status));
    return std::nullopt;
}

// Success means only that the speaker accepted the call; the answer text is dropped. The address
// is copied, so the caller's room need not outlive the job.
void SonosControl::flag(const SonosSoap::Call& call, const Room& room, std::function<void(bool)> done) {
    off<bool>([this, call, ip = room.ip] { return soap(ip, call).has_value(); }, std::move(done));
}

void SonosControl::play(const std::string& url, const Room& room, const std::string& title,
                        std::function<void(bool)> done) {
    off<bool>(
        [this, url, title, ip = room.ip] {
            // Both calls share one job, which guarantees that Play goes out only after the speaker
            // has accepted the new URL.
            if (!soap(ip, SonosSoap::setTransportURI(url, SonosSoap::didl(title, url)))) return false;
            return soap(ip, SonosSoap::play()).has_value();
        },
        std::move(done));
}

void SonosControl::pause(const Room& room, std::function<void(bool)> done) {
    flag(SonosSoap::pause(), room, std::move(done));
}
void SonosControl::resume(const Room& room, std::function<void(bool)> done) {
    // The same Play action as in play(), but with no URL set before it, so the speaker goes on
    // with what it has loaded.
    flag(SonosSoap::play(), room, std::move(done));
}
void SonosControl::skip(const Room& room, bool forward, std::function<void(bool)> done) {
    flag(SonosSoap::skip(forward), room, std::move(done));
}
void SonosControl::stop(const Room& room, std::function<void(bool)> done) {
    flag(SonosSoap::stop(), room, std::move(done));
}
void SonosControl::setVolume(const Room& room, long long level, std::function<void(bool)> done) {
    flag(SonosSoap::setVolume(level), room, std::move(done));
}

void SonosControl::volume(const Room& room, std::function<void(std::optional<long long>)> done) {
    off<std::optional<long long>>(
        [this, ip = room.ip]() -> std::optional<long long> {
            auto answer = soap(ip, SonosSoap::getVolume());
            // None covers both a failed call and an answer without a readable volume.
            return answer ? SonosSoap::volume(*answer) : std::nullopt;
        },
        std::move(done));
}

void SonosControl::transportState(const Room& room, std::function<void(std::optional<std::string>)> done) {
    off<std::optional<std::string>>(
        [this, ip = room.ip]() -> std::optional<std::string> {
            auto answer = soap(ip, SonosSoap::transportInfo());
            return answer ? SonosSoap::transportState(*answer) : std::nullopt;
        },
        std::move(done));
}

void SonosControl::positionInfo(const Room& room, std::function<void(std::optional<std::string>)> done) {
    off<std::optional<std::string>>([this, ip = room.ip] { return soap(ip, SonosSoap::positionInfo()); },
                                    std::move(done));
}

}  // namespace orlen
