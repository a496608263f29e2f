#pragma once
// The client of version 2 of AcoustID's lookup interface: it sends an audio
// fingerprint with the audio's duration and reads back the MusicBrainz
// recordings the fingerprint matches, each result with a score; `resolve`
// turns such a reply into one decision against a score gate.
//
// Every lookup blocks. Lookups of the whole program pass one pacer, at least
// 0.34 s apart (the service takes three a second from an application); retries
// and back-off follow the shared provider rules, and a pause the service asks
// for is kept in the program's cooldown table, so every client with the same
// key honours it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "MediaMetadata/ProviderCooldown.hpp"
#include "MediaMetadata/ProviderError.hpp"
#include "MediaMetadata/RequestPacer.hpp"
#include "Platform/Environment.hpp"
#include "Platform/ServiceBase.hpp"
#include "Platform/Clock.hpp"
#include "Platform/StopFlag.hpp"

namespace orlen {

class Defaults;
class HttpClient;

class AcoustID {
public:
    static constexpr const char* keyEnvironment = "ACOUSTID_CLIENT_KEY";
    static constexpr const char* baseVariable = "ORLEN_ACOUSTID_BASE";
    static constexpr const char* defaultBase = "https://api.acoustid.org";
    static constexpr const char* lookupPath = "/v2/lookup";
    static constexpr double defaultGate = 0.85;
    static constexpr double minInterval = 0.34;
    static constexpr const char* meta = "recordings sources";

    // "AcoustID unreachable: ...", "AcoustID returned an unreadable payload: ...",
    // and the missing key's sentence.
    struct Failures {
        enum class Kind { network, unreadable, noKey };
        static std::string describe(Kind kind, const std::string& text, int status);
    };
    using Err = ProviderError<Failures>;

    // One lookup as it goes out.
    struct Request {
        std::string method;
        std::string url;
        std::string body;  // the form, UTF-8
        bool operator==(const Request&) const = default;
    };

    struct Resolution {
        std::optional<std::string> recordingID;  // only when applied
        double score = 0;
        double gate = 0;
        bool applied = false;
        std::optional<std::string> error;
        bool operator==(const Resolution&) const = default;
    };

    // What the program shares among its AcoustID clients.
    struct Setup {
        ServiceBase base;
        // The contact address of the User-Agent.
        std::string contact;
        ProviderCooldown& cooldown;
        // Spaces the lookups of the whole program (minInterval).
        RequestPacer& pacer;
        // The pacing's and the holds' time.
        std::shared_ptr<Clock> clock;
        // Without one the client makes its own.
        std::shared_ptr<HttpClient> session{};
    };

    // How one client waits; the defaults sleep the calling thread and read the
    // setup's clock.
    struct Options {
        double requestWait = 25.0;
        std::function<void(double)> pause{};
        std::function<double()> now{};  // seconds since 1970
        // Run before every attempt; none: the setup's pacer on its clock.
        std::function<void()> throttle{};
    };

    // The setting "orlen.acoustid.base", after ORLEN_ACOUSTID_BASE, else the
    // public service.
    static ServiceBase configuredBase(const Defaults& settings, const EnvMap& environment);

    // Throws the noKey Err for an empty key.
    AcoustID(std::string clientKey, const std::string& appName, const std::string& version, Setup setup,
             Options options);
    AcoustID(std::string clientKey, const std::string& appName, const std::string& version, Setup setup);
    ~AcoustID();
    AcoustID(const AcoustID&) = delete;
    AcoustID& operator=(const AcoustID&) = delete;

    // A client with the environment's key, or none without a usable one.
    static std::unique_ptr<AcoustID> make(const std::string& appName, const std::string& version,
                                          const EnvMap& environment, Setup setup);
    // ACOUSTID_CLIENT_KEY trimmed of white space and line ends; none when
    // absent or blank.
    static std::optional<std::string> clientKeyFromEnvironment(const EnvMap& environment);

    // The POST of one lookup to `base` + "/v2/lookup": the fields client,
    // duration, fingerprint, meta and format, in that order, form-encoded.
    static Request request(const ServiceBase& base, const std::string& client, long long duration,
                           const std::string& fingerprint);
    // Keeps A-Z a-z 0-9 - . _ ~, percent-encodes every other byte but the
    // space, which becomes "+".
    static std::string formEncode(std::string_view text);

    // The reply body, a JSON object, of the final answer whatever its
    // status. Throws Err.
    std::string lookup(long long duration, const std::string& fingerprint);

    // The best recording of a reply when it scores at least `gate`. Never throws.
    static Resolution resolve(std::string_view body, double gate);

    const std::string& userAgent() const { return userAgent_; }
    const std::string& clientKey() const { return client_; }

    // Once `stop` is raised a lookup under way ends, no other attempt is made
    // and `lookup` throws a network Err at once; the client's own waits (the
    // pacer, the pauses between attempts) end with it, a `pause` or
    // `throttle` of the options is kept as it is. Set before the first lookup.
    void setStop(std::shared_ptr<const StopFlag> stop) { stop_ = std::move(stop); }

private:
    // Sleeps `seconds`, or less once the stop flag is raised.
    void rest(double seconds) const;
    bool stopped() const { return stop_ && stop_->raised(); }

    std::string client_;
    std::string userAgent_;
    ServiceBase base_;
    ProviderCooldown& cooldown_;
    std::shared_ptr<HttpClient> session_;
    double requestWait_;
    std::function<void(double)> pause_;
    std::function<double()> now_;
    std::function<void()> throttle_;
    std::shared_ptr<const StopFlag> stop_;
};

}  // namespace orlen
