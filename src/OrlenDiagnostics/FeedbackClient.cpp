/*
 * Posts feedback reports and screenshots, and keeps a contact address and a rewards reply in the
 * settings stores. Requests are built by `plan`, which enforces the address rule and the limits,
 * and failures come back as values, not exceptions. A report is saved to the outbox before it is
 * posted and removed once accepted. The blocking calls do the work; their callback variants run
 * them on one serial worker and answer on the main queue. Keys and the remembered contact are
 * reached from several threads and so are read and written under `lock_`.
 */
#include "OrlenDiagnostics/FeedbackClient.hpp"

#include <cmath>
#include <ctime>
#include <chrono>
#include <exception>
#include <thread>

#include "Core/Uuid.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "OrlenDiagnostics/DiagEndpoint.hpp"
#include "OrlenDiagnostics/DiagRequest.hpp"
#include "OrlenDiagnostics/IdeaNudge.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/SerialQueue.hpp"
#include "OrlenDiagnostics/OrlenDiagnosticsSettings.hpp"

namespace orlen {

namespace {

// Removes every slash at the end, so a base ending in "//" loses both and joined paths such as
// "/screenshot/" do not double one. A base of slashes alone becomes empty, which `sendOutcome`
// reports as not configured.
std::string withoutFinalSlash(std::string base) {
    while (base.ends_with('/')) base.pop_back();
    return base;
}

// Trimmed of white space and line breaks at both ends; empty for text that
// is not UTF-8.
std::string_view trimmed(std::string_view text) {
    // The result is a view into the argument, so the caller's text must outlive it.
    if (!unicode::isValidUTF8(text)) return {};
    return unicode::trimWhiteSpace(text);
}

std::optional<json::Value> replyObject(std::string_view body) {
    if (body.empty()) return std::nullopt;
    auto doc = json::parse(body);
    // Arrays and bare values are turned away with broken JSON, so callers can look up members
    // without checking the type again.
    if (!doc || !doc->is_object()) return std::nullopt;
    return doc;
}

// The text of a string member, trimmed; empty when it is none.
std::string trimmedMember(const json::Value& object, std::string_view key) {
    const auto text = json::stringMember(object, key);
    return text ? std::string(trimmed(*text)) : std::string();
}

}  // namespace

FeedbackClient::Color FeedbackClient::accentInk(Color fill) {
    // Weighs the channels by how bright they look: pure green gives 0.7152, above 0.55, and gets
    // the dark ink; pure red gives 0.2126 and gets white. The fill's alpha plays no part.
    const double luminance = 0.2126 * fill.red + 0.7152 * fill.green + 0.0722 * fill.blue;
    return luminance > 0.55 ? darkInk : Color{1, 1, 1, 1};
}

// Later initialisers read `config_`, not the moved-from parameter, so `config_` has to stay
// declared ahead of the members that use it.
FeedbackClient::FeedbackClient(Config config, Defaults& standard, Defaults& keyValueStore, std::shared_ptr<Clock> clock)
    : config_(std::move(config)),
      base_(withoutFinalSlash(config_.baseURL)),
      productName_(config_.productName.value_or("this app")),
      standard_(standard),
      keyValueStore_(keyValueStore),
      clock_(std::move(clock)),
      outbox_(config_.supportFolder),
      http_(std::make_unique<HttpClient>(HttpClient::Options{
          .connectTimeout = 20,
          // The requests' own limits rule; silence alone never cuts one short.
          .idleTimeout = std::max({config_.timeouts.report, config_.timeouts.screenshot, config_.timeouts.rewards}),
          .extraCAFile = std::nullopt,
          .userAgent = {},
      })),
      worker_(std::make_unique<SerialQueue>("orlen.feedback")) {}

// Queued jobs hold a bare `this`, so the worker goes first, while the HTTP client, outbox and keys
// those jobs use still exist.
FeedbackClient::~FeedbackClient() { worker_.reset(); }

void FeedbackClient::setKeys(std::string appKey, std::string ingestKey) {
    // Both keys change under one hold of the lock, so a reader cannot catch a half-written string.
    std::lock_guard hold(lock_);
    appKey_ = std::move(appKey);
    ingestKey_ = std::move(ingestKey);
}

std::string FeedbackClient::appKey() const {
    // Returns a copy, because a reference would be read after the lock is released, when `setKeys`
    // may be replacing the string.
    std::lock_guard hold(lock_);
    return appKey_;
}

std::string FeedbackClient::ingestKey() const {
    std::lock_guard hold(lock_);
    return ingestKey_;
}

bool FeedbackClient::baseAllowed() const { return DiagEndpoint::isHttps(base_) || DiagEndpoint::isLoopback(base_); }

std::optional<HttpClient::Request> FeedbackClient::plan(const std::string& url,
                                                        const std::map<std::string, std::string>& headers,
                                                        double timeout) const {
    // The rule is applied to `base_`, not to `url`, so callers must pass an address built on the
    // base. Nothing is returned for a disallowed base or for headers that `DiagRequest::make`
    // refuses.
    if (!baseAllowed()) return std::nullopt;
    auto request = DiagRequest::make(DiagEndpoint{url, false}, headers);
    if (!request) return std::nullopt;
    request->totalLimit = timeout;
    request->maxBody = replyLimit;
    // An https service stays on https if it redirects; a loopback one is
    // never followed off this machine.
    request->httpsOnly = DiagEndpoint::isHttps(base_);
    request->followRedirects = request->httpsOnly;
    return *request;
}

std::string FeedbackClient::internetTime(double seconds) {
    // Rounds down before converting, since a plain cast rounds towards zero: -0.5 becomes -1 and
    // prints 1969-12-31T23:59:59Z, where a cast would give 0 and the following second.
    const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm parts{};
    gmtime_r(&t, &parts);
    // A four-digit year takes 20 characters and the terminator, well within the buffer.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

json::Value FeedbackClient::bundle(const std::optional<std::string>& screenshotError) const {
    json::Value out = json::Value::object();
    out["app_version"] = config_.version + " (" + config_.build + ")";
    out["ts"] = internetTime(clock_->wall());
    // The key is present just when an upload failed, so the report can still go out and say why
    // its picture is absent.
    if (screenshotError) out["screenshot_upload"] = "failed: " + *screenshotError;
    out["os"] = FeedbackEnvironment::os(config_.environment);
    out["thermal"] = FeedbackEnvironment::thermal(config_.environment);
    out["channel"] = distributionChannel();
    return out;
}

json::Value FeedbackClient::document(const Report& report, const std::string& clientReportID) const {
    json::Value doc = json::Value::object();
    doc["app_key"] = appKey();
    doc["version"] = config_.version;
    doc["platform"] = "linux";
    doc["product"] = productName_;
    doc["intent"] = std::string(FeedbackIntents::rawValue(report.intent));
    doc["message"] = report.message;
    doc["contact"] = report.contact;
    doc["screenshot_url"] = report.screenshotURL;
    doc["bundle"] = bundle(report.screenshotError);
    doc["client_report_id"] = clientReportID;
    return doc;
}

FeedbackClient::SendOutcome FeedbackClient::sendOutcome(const Report& report) {
    try {
        using F = SendOutcome::Failure;
        // Checked before anything is written, so an unconfigured client leaves no copy in the
        // outbox.
        if (appKey().empty() || ingestKey().empty() || base_.empty()) return SendOutcome::failed(F::notConfigured);
        if (!baseAllowed()) return SendOutcome::failed(F::notConfigured);
        std::string bytes;
        try {
            // Serialised once: the saved copy and the posted body are the same bytes and therefore
            // carry the same `client_report_id`.
            bytes = json::write(document(report, Uuid::random().text()));
        } catch (const std::invalid_argument&) {
            // Text that is not UTF-8: no document, nothing kept or sent.
            return SendOutcome::failed(F::unsendable);
        }
        // Saved ahead of the post, so a crash or a lost connection during the request leaves the
        // message on disk.
        const auto copy = outbox_.save(bytes, clock_->wall());
        SendOutcome outcome = postOutcome(bytes);
        // A refused report keeps its copy just as a failed one does, and neither is recorded as a
        // submission.
        if (outcome.kind == SendOutcome::Kind::accepted) {
            outbox_.remove(copy);
            IdeaNudge::recordSubmission(standard_, clock_->wall());
        }
        return outcome;
    } catch (const std::exception&) {
        return SendOutcome::failed();
    }
}

void FeedbackClient::sendOutcome(Report report, std::function<void(SendOutcome)> done) {
    // The job owns the report and calls the one-argument overload. The closure posted to the main
    // queue captures the outcome and the callback but not `this`, so it may run after the client
    // is gone.
    worker_->post([this, report = std::move(report), done = std::move(done)] {
        SendOutcome outcome = sendOutcome(report);
        MainQueue::post([done, outcome] { done(outcome); });
    });
}

// Judges a reply from its status and body alone. A 403 carrying a `refusal`, a blank `message` and
// the `error` "Too many" becomes refused with "Too many"; a 500 becomes a service failure with
// status 500; a 200 without a `code` becomes a service failure with status 0.
FeedbackClient::SendOutcome FeedbackClient::reduce(int status, std::string_view body) {
    const auto reply = replyObject(body);
    const auto unanswered = SendOutcome::failed(SendOutcome::Failure::service, status);
    if (status == 403) {
        if (!reply) return unanswered;
        const auto refusal = json::stringMember(*reply, "refusal");
        // A 403 without this member may come from something in between, such as a proxy, so it
        // counts as a service failure and not as the service's own decision.
        if (!refusal || refusal->empty()) return unanswered;
        std::string reason = trimmedMember(*reply, "message");
        if (reason.empty()) reason = trimmedMember(*reply, "error");
        if (reason.empty()) return unanswered;
        // Cut by grapheme, so an emoji or an accented letter at the limit is not split.
        return SendOutcome::refused(std::string(unicode::graphemePrefix(reason, refusalLimit)));
    }
    if (status >= 200 && status <= 299) {
        if (reply)
            if (auto code = json::stringMember(*reply, "code")) return SendOutcome::accepted(std::move(*code));
        // A success with no code is no answer this client can read.
        return SendOutcome::failed(SendOutcome::Failure::service, 0);
    }
    return unanswered;
}

FeedbackClient::SendOutcome FeedbackClient::postOutcome(std::string_view bytes) {
    try {
        const auto request = plan(endpoint(), {{"Content-Type", "application/json"}, {"x-fb-key", ingestKey()}},
                                  config_.timeouts.report);
        if (!request) return SendOutcome::failed(SendOutcome::Failure::notConfigured);
        const auto response = http_->post(*request, bytes);
        // Connection failures and timeouts are tested first and read as unreachable. An answer
        // that is not HTTP, or is too large, shows that something replied, so it is blamed on the
        // service; other errors count as a broken connection.
        if (response.error)
            return SendOutcome::failed(response.couldNotConnect || response.timedOut ? SendOutcome::Failure::unreachable
                                       : response.notHTTP || response.tooLarge   ? SendOutcome::Failure::service
                                                                                 : SendOutcome::Failure::connection);
        return reduce(response.status, response.body);
    } catch (const std::exception&) {
        return SendOutcome::failed();
    }
}

FeedbackClient::UploadResult FeedbackClient::postScreenshot(std::string_view bytes, const std::string& contentType) {
    try {
        // `plan` makes the same check, but its empty result would not tell a disallowed address
        // from invalid headers, and the two get different messages here.
        if (!baseAllowed())
            return std::unexpected(ScreenshotUploadError::network("the feedback service's address is not allowed"));
        const auto request = plan(screenshotEndpoint(),
                                  {{"Content-Type", contentType},
                                   {"X-App", appKey()},
                                   {"X-Purpose", "debug"},
                                   {"X-App-Version", config_.version + " (" + config_.build + ")"}},
                                  config_.timeouts.screenshot);
        if (!request)
            return std::unexpected(ScreenshotUploadError::network("the request's headers are not valid"));
        const auto response = http_->post(*request, bytes);
        // Tested ahead of the general error so that it gets status 0, which
        // `uploadScreenshotResult` treats like a final HTTP answer and does not retry.
        if (response.notHTTP) return std::unexpected(ScreenshotUploadError::http(0));
        if (response.error) return std::unexpected(ScreenshotUploadError::network(*response.error));
        if (response.status < 200 || response.status > 299)
            return std::unexpected(ScreenshotUploadError::http(response.status));
        const auto reply = replyObject(response.body);
        const auto id = reply ? json::stringMember(*reply, "id") : std::nullopt;
        // A success without a usable id gives no address to put in the report, so it is an error,
        // and one that is retried.
        if (!id || id->empty()) return std::unexpected(ScreenshotUploadError::missingID());
        return base_ + "/screenshot/" + *id;
    } catch (const std::exception&) {
        return std::unexpected(ScreenshotUploadError::network("the upload could not be made"));
    }
}

void FeedbackClient::postScreenshot(std::string bytes, std::string contentType, std::function<void(UploadResult)> done) {
    worker_->post([this, bytes = std::move(bytes), contentType = std::move(contentType), done = std::move(done)] {
        UploadResult result = postScreenshot(bytes, contentType);
        MainQueue::post([done, result] { done(result); });
    });
}

// Makes at most two posts, and the second result stands whatever it is. A 404 is returned at once;
// 408, 429, 503, a network error or a missing id lead to a pause and the same payload again; a 413
// leads to a smaller picture, sent without a pause.
FeedbackClient::UploadResult FeedbackClient::uploadScreenshotResult(std::string_view bytes,
                                                                    const std::string& contentType) {
    if (appKey().empty()) return std::unexpected(ScreenshotUploadError::appKeyMissing());
    const auto prepared = FeedbackScreenshot::preparedScreenshot(bytes);
    // When no prepared version can be made, the original bytes are sent as they are.
    std::string payload = prepared ? *prepared : std::string(bytes);
    // Unchanged bytes keep the caller's type; anything prepared is labelled JPEG.
    std::string type = payload == bytes ? contentType : std::string("image/jpeg");
    UploadResult first = postScreenshot(payload, type);
    if (first) return first;
    const ScreenshotUploadError& error = first.error();
    const bool http = error.kind == ScreenshotUploadError::Kind::http;
    if (http && error.status == 413) {
        // Made from the original bytes, not from the payload already prepared, so the picture is
        // not compressed twice over.
        if (auto smaller = FeedbackScreenshot::preparedScreenshot(bytes, retryLongEdge, retryBudget))
            return postScreenshot(*smaller, "image/jpeg");
    } else if (http && error.status != 408 && error.status != 429 && error.status < 500) {
        return first;
    } else if (error.kind == ScreenshotUploadError::Kind::appKeyMissing) {
        return first;
    }
    // The configured hook stands in for sleeping. Without it the calling thread blocks, and on the
    // worker that delays the jobs queued behind this one.
    if (config_.pause)
        config_.pause(retryPause);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(retryPause));
    return postScreenshot(payload, type);
}

void FeedbackClient::uploadScreenshotResult(std::string bytes, std::string contentType,
                                            std::function<void(UploadResult)> done) {
    worker_->post([this, bytes = std::move(bytes), contentType = std::move(contentType), done = std::move(done)] {
        UploadResult result = uploadScreenshotResult(bytes, contentType);
        MainQueue::post([done, result] { done(result); });
    });
}

FeedbackRewards FeedbackClient::rewards() const {
    // Answers from the settings without a network call. The reply is stored per app key, and one
    // that no longer decodes gives way to the built-in rewards.
    if (const auto cached = OrlenDiagnosticsSettings::rewardsReply.at(appKey()).stored(standard_))
        if (auto decoded = FeedbackRewards::decode(*cached)) return *decoded;
    return FeedbackRewards::builtin();
}

void FeedbackClient::fetchRewards() {
    try {
        // Read once, so the reply is stored under the key it was requested with even if `setKeys`
        // runs meanwhile.
        const std::string key = appKey();
        if (key.empty()) return;
        const auto request = plan(rewardsEndpoint() + "?" + HttpClient::query({{"app", key}}), {}, config_.timeouts.rewards);
        if (!request) return;
        const auto response = http_->get(*request);
        if (response.error || response.status != 200 || response.body.empty()) return;
        // Decoded here purely as a test: an unreadable reply must not replace a good stored one.
        // The raw body is what gets stored, and `rewards` decodes it on each read.
        if (!FeedbackRewards::decode(response.body)) return;
        OrlenDiagnosticsSettings::rewardsReply.at(key).write(standard_, response.body);
    } catch (const std::exception&) {
        // A fetch that fails leaves the copy in force.
    }
}

void FeedbackClient::refreshRewards() {
    worker_->post([this] { fetchRewards(); });
}

bool FeedbackClient::validContact(std::string_view candidate) {
    // A loose check on trimmed text: an "@" that is not first, a dot in any position and no inner
    // space. It does not prove that the address exists.
    const std::string_view text = trimmed(candidate);
    return text.find('@') != std::string_view::npos && text.find('.') != std::string_view::npos &&
           !text.starts_with('@') && text.find(' ') == std::string_view::npos;
}

// The shared store wins over everything else. After it, a given list of keys replaces the built-in
// sources entirely, so an empty list yields no more than the shared value. An unusable value is
// passed over and the search goes on; an empty string means none was found.
std::string FeedbackClient::resolveContactEmail(const Defaults& store,
                                                const std::optional<std::vector<std::string>>& keys) const {
    const auto usable = [](const std::optional<std::string>& value) { return value && validContact(*value); };
    if (const auto shared = OrlenDiagnosticsSettings::contactEmail.stored(keyValueStore_); usable(shared))
        return std::string(trimmed(*shared));
    if (keys) {
        for (const std::string& key : *keys)
            if (const auto value = store.string(key); usable(value)) return std::string(trimmed(*value));
        return {};
    }
    for (const Setting<std::string>& source : contactEmailSources)
        if (const auto value = source.stored(store); usable(value)) return std::string(trimmed(*value));
    return {};
}

void FeedbackClient::rememberContact(std::string_view contact) {
    // Text that fails the checks is ignored, leaving the stored and remembered contacts as they
    // were.
    const std::string text(trimmed(contact));
    if (text.find('@') == std::string::npos || text.find('.') == std::string::npos || text.find(' ') != std::string::npos)
        return;
    OrlenDiagnosticsSettings::contactEmail.write(standard_, text);
    OrlenDiagnosticsSettings::contactEmail.write(keyValueStore_, text);
    keyValueStore_.synchronize();
    // Taken after the settings are written, so the lock covers just the assignment and readers do
    // not wait on the stores.
    std::lock_guard hold(lock_);
    assignedContact_ = text;
}

std::optional<std::string> FeedbackClient::assignedContactEmail() const {
    std::lock_guard hold(lock_);
    return assignedContact_;
}

}  // namespace orlen
