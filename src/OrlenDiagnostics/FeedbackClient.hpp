#pragma once
// The application's side of the feedback service: the identity it speaks
// under, the report with its outbox copy and the reduction of the service's
// answer, the screenshot upload, the rewards copy, and the contact e-mail
// memory. The composition root makes one and hands it to the feedback
// screens; the reporter's activation gives it the keys.
//
// The service's base address must be https, or plain http to this machine
// (reached directly, never through a proxy); with any other base nothing is
// sent. Replies are read up to 64 KiB; a longer one is a failure.
//
// The blocking operations may run on any thread; the asynchronous ones run
// them on the client's worker ("orlen.feedback") and hand their results to
// the main loop. Nothing here throws to its caller: every failure is an
// outcome, or ignored (outbox writes, the rewards fetch).
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Json.hpp"
#include "OrlenDiagnostics/FeedbackEnvironment.hpp"
#include "OrlenDiagnostics/FeedbackIntent.hpp"
#include "OrlenDiagnostics/FeedbackOutbox.hpp"
#include "OrlenDiagnostics/FeedbackRewards.hpp"
#include "OrlenDiagnostics/FeedbackScreenshot.hpp"
#include "OrlenDiagnostics/OrlenDiagnosticsSettings.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/PlatformSettings.hpp"

namespace orlen {

class Clock;
class Defaults;
class SerialQueue;

class FeedbackClient {
public:
    static constexpr std::size_t replyLimit = 64 * 1024;
    static constexpr std::size_t refusalLimit = 300;
    // Where the contact address is looked for, in order: the one the person
    // gave, then the places others publish the signed-in e-mail, the account
    // client's first.
    static constexpr Setting<std::string> contactEmailSources[] = {
        OrlenDiagnosticsSettings::contactEmail, PlatformSettings::accountEmail,
        OrlenDiagnosticsSettings::accountEmailCamel, OrlenDiagnosticsSettings::accountEmailDotted,
        OrlenDiagnosticsSettings::signedInEmail};

    // An sRGB colour.
    struct Color {
        double red = 0, green = 0, blue = 0, opacity = 1;
        bool operator==(const Color&) const = default;
    };
    static constexpr Color accentColor{0.784, 0.659, 0.447, 1};
    static constexpr Color darkInk{0.1, 0.1, 0.12, 1};
    // The ink for text on a fill of `fill`: the dark ink when its luminance
    // (Rec. 709 weights on the sRGB components) is above 0.55, else white.
    static Color accentInk(Color fill);

    struct SendOutcome {
        enum class Kind { accepted, refused, failed };
        // Why a report failed: the connection failed (no name, timed out,
        // cut off), nothing answered at the service's address, the service
        // answered with no code (`status`, 0 for an answer that could not be
        // read), this build names no service or keys, or the words could not
        // be written as a report.
        enum class Failure { connection, unreachable, service, notConfigured, unsendable };
        Kind kind = Kind::failed;
        // accepted: the service's reference code (may be empty); refused:
        // its reason, at most 300 characters.
        std::string text;
        Failure failure = Failure::connection;
        int status = 0;

        static SendOutcome accepted(std::string code) { return {Kind::accepted, std::move(code), {}, 0}; }
        static SendOutcome refused(std::string message) { return {Kind::refused, std::move(message), {}, 0}; }
        static SendOutcome failed(Failure why = Failure::connection, int status = 0) {
            return {Kind::failed, {}, why, status};
        }
        bool operator==(const SendOutcome&) const = default;
    };

    // What the user sends.
    struct Report {
        FeedbackIntent intent = FeedbackIntent::idea;
        std::string message;
        std::string contact;
        std::string screenshotURL;  // empty without a screenshot
        // The upload error's summary when the upload failed.
        std::optional<std::string> screenshotError;
    };

    using UploadResult = std::expected<std::string, ScreenshotUploadError>;

    struct Timeouts {
        double report = 60;
        double screenshot = 45;
        double rewards = 8;
    };

    struct Config {
        // The service's base address (the setting "orlen.feedback.baseURL").
        std::string baseURL;
        // bundle.json's "name", "version" and "build" (none: not stated).
        std::optional<std::string> productName;
        std::string version;
        std::string build;
        // The support folder; the outbox is inside it.
        std::filesystem::path supportFolder;
        Timeouts timeouts;
        FeedbackEnvironment::Sources environment;
        // The upload's pause before its retry (seconds); empty: the worker sleeps.
        std::function<void(double seconds)> pause;
    };

    // `standard` is the application's preferences; `keyValueStore` the store
    // read before them for the contact (the domain "com.marivone.orlen.kvs",
    // which stays on this machine).
    FeedbackClient(Config config, Defaults& standard, Defaults& keyValueStore, std::shared_ptr<Clock> clock);
    ~FeedbackClient();
    FeedbackClient(const FeedbackClient&) = delete;
    FeedbackClient& operator=(const FeedbackClient&) = delete;

    // The reporter's activation: the name the service knows the application
    // by, and the ingest key every report carries.
    void setKeys(std::string appKey, std::string ingestKey);
    std::string appKey() const;
    std::string ingestKey() const;

    // The name when stated (even empty), else "this app".
    const std::string& productName() const { return productName_; }
    const std::string& version() const { return config_.version; }
    const std::string& build() const { return config_.build; }
    // The base address without a final "/", and the three endpoints.
    const std::string& baseURL() const { return base_; }
    std::string endpoint() const { return base_ + "/report"; }
    std::string screenshotEndpoint() const { return base_ + "/screenshot"; }
    std::string rewardsEndpoint() const { return base_ + "/rewards"; }
    // Whether the base may be sent to (https, or http to this machine).
    bool baseAllowed() const;

    const FeedbackOutbox& outbox() const { return outbox_; }

    // The report: the document, its outbox copy first, the post; on
    // acceptance the copy goes and the submission is recorded. Blocking.
    SendOutcome sendOutcome(const Report& report);
    // The same on the worker; `done` runs on the main loop.
    void sendOutcome(Report report, std::function<void(SendOutcome)> done);
    // Posts report bytes and reduces the answer. Blocking.
    SendOutcome postOutcome(std::string_view bytes);
    // The service's answer as an outcome (status 0: no HTTP answer).
    static SendOutcome reduce(int status, std::string_view body);

    // The report document (every member) and its bundle, read now.
    json::Value document(const Report& report, const std::string& clientReportID) const;
    json::Value bundle(const std::optional<std::string>& screenshotError) const;
    // There is no store receipt on this system.
    static std::string distributionChannel() { return "unknown"; }
    // Seconds since 1970 as "2025-03-01T09:30:00Z".
    static std::string internetTime(double seconds);

    // Uploads screenshot bytes; the screenshot's address on success. Blocking.
    UploadResult postScreenshot(std::string_view bytes, const std::string& contentType);
    void postScreenshot(std::string bytes, std::string contentType, std::function<void(UploadResult)> done);

    // The screenshot's whole upload: prepared for the service (the bytes as
    // given when they cannot be), posted, and posted once more after a
    // failure that may pass: after 413 smaller at once (800 px, 500,000
    // bytes), after 408, 429, 5xx, a network failure or a reply without an id
    // after a pause of 0.7 s. The last answer is the result. Blocking.
    static constexpr double retryPause = 0.7;
    static constexpr int retryLongEdge = 800;
    static constexpr std::size_t retryBudget = 500'000;
    UploadResult uploadScreenshotResult(std::string_view bytes, const std::string& contentType);
    // The same on the worker; `done` runs on the main loop.
    void uploadScreenshotResult(std::string bytes, std::string contentType, std::function<void(UploadResult)> done);

    // The cached copy when it decodes whole, else the built-in one.
    FeedbackRewards rewards() const;
    // Fetches the copy and keeps a good reply. Blocking.
    void fetchRewards();
    // fetchRewards on the worker; returns at once.
    void refreshRewards();

    // A contact candidate that resolution accepts: trimmed, it holds "@" and
    // ".", does not begin with "@" and holds no space.
    static bool validContact(std::string_view candidate);
    // The key-value store's address when valid, else the first valid one of
    // `keys` in `store` (by default contactEmailSources); trimmed; empty
    // when none is.
    std::string resolveContactEmail(const Defaults& store,
                                    const std::optional<std::vector<std::string>>& keys = std::nullopt) const;
    // Keeps an address that holds "@" and "." and no space, in the
    // preferences, the key-value store and this run's memory.
    void rememberContact(std::string_view contact);
    // The address remembered during this run.
    std::optional<std::string> assignedContactEmail() const;

private:
    // The request for `url` with `headers`; none when the base may not be
    // sent to or a header would break the request.
    std::optional<HttpClient::Request> plan(const std::string& url,
                                            const std::map<std::string, std::string>& headers, double timeout) const;

    const Config config_;
    const std::string base_;
    const std::string productName_;
    Defaults& standard_;
    Defaults& keyValueStore_;
    const std::shared_ptr<Clock> clock_;
    const FeedbackOutbox outbox_;
    std::unique_ptr<HttpClient> http_;

    mutable std::mutex lock_;
    std::string appKey_;
    std::string ingestKey_;
    std::optional<std::string> assignedContact_;

    // Last, so that it stops first: no job runs on a half-destroyed client.
    std::unique_ptr<SerialQueue> worker_;
};

}  // namespace orlen
