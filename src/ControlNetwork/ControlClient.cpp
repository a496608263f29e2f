/*
 * Sends signed control requests to a machine over the local network and falls back to the relay
 * when it cannot be reached there. send() and state() go through routed(), which orders the two
 * routes and gives both the same signed headers; local() ends in transfer(), the one place that
 * drives libcurl, and viaRelay() in the relay client. pair() has to succeed, or a key be given at
 * construction, before a routed request can be signed. lock_ guards the key, tag, route memory and
 * last headers, while PinningDelegate has its own lock because the TLS callbacks write to it.
 */
#include "ControlNetwork/ControlClient.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <charconv>
#include <stdexcept>

#include "ControlNetwork/RelayClient.hpp"
#include "Core/Ascii.hpp"
#include "Core/Json.hpp"
#include "MediaControl/ControlCodec.hpp"
#include "MediaControl/ControlKeyDerivation.hpp"
#include "MediaControl/ControlLog.hpp"
#include "MediaControl/ControlSignature.hpp"
#include "MediaControl/RelayError.hpp"

namespace orlen {
namespace {

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

int delegateIndex() {
    // One slot for the whole process, reserved on first use; C++ makes this initialisation
    // thread-safe. prepareTLS stores the delegate in it and verifyLeaf reads it back, so both must
    // use this index.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

int verifyLeaf(int /*preverified*/, X509_STORE_CTX* store) {
    // OpenSSL calls this for certificates of the chain and goes by the return value. Those above
    // the leaf pass, since the pin covers the leaf alone; for the leaf, the delegate's answer
    // replaces OpenSSL's own verdict, which would reject a self-signed certificate.
    if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* delegate = ssl ? static_cast<PinningDelegate*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), delegateIndex()))
                         : nullptr;
    X509* leaf = X509_STORE_CTX_get_current_cert(store);
    if (!delegate) return 0;
    unsigned char* der = nullptr;
    int length = leaf ? i2d_X509(leaf, &der) : 0;
    if (length <= 0) {
        // Marks the failure as cancelled, so isLANUnreachable() says no and routed() throws it
        // instead of trying the relay.
        delegate->refuse();
        return 0;
    }
    std::string fingerprint = SHA256Digest::of(ByteView(der, static_cast<std::size_t>(length))).hexString();
    OPENSSL_free(der);
    return delegate->check(fingerprint) ? 1 : 0;
}

CURLcode prepareTLS(CURL*, void* sslCtx, void* delegate) {
    auto* ctx = static_cast<SSL_CTX*>(sslCtx);
    SSL_CTX_set_ex_data(ctx, delegateIndex(), delegate);
    // libcurl calls this after applying its own TLS options, so this verify mode replaces the one
    // that CURLOPT_SSL_VERIFYPEER 0 set in transfer().
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, verifyLeaf);
    return CURLE_OK;
}

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    // Any other count would make libcurl end the transfer with a write error.
    return size * count;
}

// `path` against `base`: a path beginning with "/" replaces the base's path.
std::optional<std::string> resolve(const std::string& base, const std::string& path) {
    // A relative path replaces what follows the last slash of the base's path: "c" against "/a/b"
    // gives "/a/c", and against a base with no path "/c". A base without a scheme or without a
    // host gives nullopt.
    auto scheme = base.find("://");
    if (scheme == std::string::npos || scheme == 0) return std::nullopt;
    auto pathStart = base.find('/', scheme + 3);
    std::string origin = base.substr(0, pathStart);
    if (origin.size() == scheme + 3) return std::nullopt;
    if (path.starts_with("/")) return origin + path;
    std::string basePath = pathStart == std::string::npos ? "/" : base.substr(pathStart);
    return origin + basePath.substr(0, basePath.rfind('/') + 1) + path;
}

// The value of header `name` (any letter case) among `headers`.
std::optional<std::string> headerValue(const ControlClient::Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers)
        if (Ascii::equalIgnoringCase(key, name)) return value;
    return std::nullopt;
}

// `headers` with `name` set to `value`, replacing a header of the same name.
void setHeader(ControlClient::Headers& headers, const std::string& name, const std::string& value) {
    // A spelling that differs only in letter case has to go first, or both could be sent.
    std::erase_if(headers, [&](const auto& entry) { return Ascii::equalIgnoringCase(entry.first, name); });
    headers[name] = value;
}

// A decimal integer with an optional sign, nothing else.
std::optional<std::int64_t> decimal(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // from_chars reads a minus sign but not a plus, so the plus is dropped once the digits are
    // checked. "+5" gives 5 and "-5" gives -5; "+-5" has failed already, and a number beyond 64
    // bits fails below.
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::string_view routeText(ControlRoute route) { return route == ControlRoute::lan ? "local network" : "relay"; }

// The inverse of routeText(), so the two must change together; the match is exact, letter case
// included.
std::optional<ControlRoute> routeNamed(std::string_view text) {
    if (text == "local network") return ControlRoute::lan;
    if (text == "relay") return ControlRoute::relay;
    return std::nullopt;
}

ControlHTTPError::ControlHTTPError(int status, std::optional<std::string> code)
    : std::runtime_error("HTTP " + std::to_string(status) + (code ? " " + *code : std::string())),
      status(status),
      code(std::move(code)) {}

ControlClientError ControlClientError::certificateMismatch(std::string expected, std::string presented) {
    // The message is built while both strings are still whole; the moves into the fields come
    // after it.
    ControlClientError e(Kind::certificateMismatch, "certificate mismatch: expected " + expected + ", presented " + presented);
    e.expected = std::move(expected);
    e.presented = std::move(presented);
    return e;
}

ControlClientError ControlClientError::unreachable(std::string lan, std::optional<std::string> relayCode) {
    ControlClientError e(Kind::unreachable, "unreachable: local network: " + lan + "; relay: " +
                                                (relayCode ? "refused (" + *relayCode + ")" : std::string("not reached")));
    e.lan = std::move(lan);
    e.relayCode = std::move(relayCode);
    return e;
}

ControlClientError ControlClientError::transportFailure(int curlCode, bool cancelled, std::string detail) {
    // A cancelled failure drops the curl text but keeps the curl code. The flag outweighs that
    // code in isLANUnreachable(), so a cancelled attempt is not followed by one over the relay.
    ControlClientError e = of(Kind::transport, cancelled ? "cancelled" : std::move(detail));
    e.curlCode = curlCode;
    e.cancelled = cancelled;
    return e;
}

ControlClientError ControlClientError::of(Kind kind, std::string detail) {
    const char* name = "malformed response";
    switch (kind) {
        case Kind::certificateMismatch: name = "certificate mismatch"; break;
        case Kind::unreachable: name = "unreachable"; break;
        case Kind::macDidNotPresentFingerprint: name = "the machine did not present a fingerprint"; break;
        case Kind::notPaired: name = "not paired"; break;
        case Kind::malformedResponse: name = "malformed response"; break;
        case Kind::transport: name = "transport failure"; break;
    }
    return ControlClientError(kind, detail.empty() ? name : std::string(name) + ": " + detail);
}

std::optional<std::string> PinningDelegate::pinned() const {
    std::lock_guard held(lock_);
    return pinned_;
}

void PinningDelegate::pin(std::string fingerprint) {
    std::lock_guard held(lock_);
    pinned_ = std::move(fingerprint);
}

std::optional<std::string> PinningDelegate::lastSeen() const {
    std::lock_guard held(lock_);
    return lastSeen_;
}

bool PinningDelegate::check(const std::string& presented) {
    std::unique_lock held(lock_);
    // Recorded before the verdict, even with no pin, because pair() later compares it with the
    // fingerprint the machine reports. Without a pin every fingerprint passes, which the first
    // pairing depends on.
    lastSeen_ = presented;
    if (!pinned_ || Ascii::equalIgnoringCase(*pinned_, presented)) return true;
    std::string pin = *pinned_;
    // Kept for transfer(), since curl itself reports only a general TLS failure. The pin is copied
    // so that the log line can be written after the lock is released.
    mismatch_ = std::make_pair(pin, presented);
    held.unlock();
    ControlLog::note("refused connection: certificate fingerprint mismatch (pinned " + pin.substr(0, 8) +
                     ", presented " + presented.substr(0, 8) + ")");
    return false;
}

void PinningDelegate::refuse() {
    std::lock_guard held(lock_);
    cancelled_ = true;
}

bool PinningDelegate::takeCancelled() {
    std::lock_guard held(lock_);
    // Reading clears the flag, so one refusal is not reported again by a later transfer.
    return std::exchange(cancelled_, false);
}

std::optional<std::pair<std::string, std::string>> PinningDelegate::takeMismatch() {
    std::lock_guard held(lock_);
    auto out = std::move(mismatch_);
    // A moved-from optional still holds a value, so without the reset the next call would report
    // an emptied mismatch.
    mismatch_.reset();
    return out;
}

ControlClient::ControlClient(std::string base, std::string deviceId, std::string deviceName, std::optional<Bytes> key,
                             std::optional<std::string> pinnedFingerprint, std::shared_ptr<const RelayClient> relay,
                             RequestSigner::Now now, double lanTimeout)
    : base_(std::move(base)),
      deviceId_(std::move(deviceId)),
      deviceName_(std::move(deviceName)),
      now_(std::move(now)),
      relay_(std::move(relay)),
      lanTimeout_(lanTimeout),
      pinning_(std::make_shared<PinningDelegate>(std::move(pinnedFingerprint))),
      key_(std::move(key)) {
    // Both the signer and the relay-first window call the clock, so a client without one is
    // refused at once and not at its first request.
    if (!now_) throw std::invalid_argument("ControlClient: no clock was given");
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

std::optional<Bytes> ControlClient::key() const {
    std::lock_guard held(lock_);
    return key_;
}

std::optional<std::string> ControlClient::keyHash() const {
    // key() takes lock_ itself and returns a copy, so the hash is computed with the lock free.
    auto k = key();
    if (!k) return std::nullopt;
    return SHA256Digest::of(*k).hexString();
}

std::optional<std::string> ControlClient::attemptTag() const {
    std::lock_guard held(lock_);
    return attemptTag_;
}

void ControlClient::setAttemptTag(std::optional<std::string> tag) {
    std::lock_guard held(lock_);
    attemptTag_ = std::move(tag);
}

ControlClient::Headers ControlClient::lastSentHeaders() const {
    std::lock_guard held(lock_);
    return lastSent_;
}

void ControlClient::noteSent(Headers headers) const {
    std::lock_guard held(lock_);
    lastSent_ = std::move(headers);
}

ControlClient::Result ControlClient::raw(const std::string& method, const std::string& path, std::string_view body,
                                         const Headers& headers, std::optional<double> timeoutSeconds) const {
    // With no late headers the request goes out unsigned, as pairing needs before a key exists.
    return transfer(method, path, body, headers, timeoutSeconds, {});
}

namespace {

// The headers made at the last moment, appended after the fixed ones.
struct LateHeaders {
    std::function<ControlClient::Headers()> make;
    curl_slist* tail = nullptr;  // the last fixed header
    ControlClient::Headers made;  // what the last connection got
};

// Runs once the connection is up (TLS included), before the request is
// written; libcurl builds the request from the header list after this.
int appendLateHeaders(void* data, char*, char*, int, int) {
    auto* late = static_cast<LateHeaders*>(data);
    // A second attempt on a new connection makes them afresh.
    if (late->tail->next) {
        curl_slist_free_all(late->tail->next);
        late->tail->next = nullptr;
    }
    try {
        curl_slist* added = nullptr;
        late->made = late->make();
        for (const auto& [name, value] : late->made) {
            // libcurl sends a header with an empty value only when it is written as "Name;";
            // "Name:" would leave the header out.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            curl_slist* grown = curl_slist_append(added, line.c_str());
            if (!grown) {
                curl_slist_free_all(added);
                return CURL_PREREQFUNC_ABORT;
            }
            added = grown;
        }
        // Hung on the tail, the new nodes belong to the caller's list and are freed with it.
        late->tail->next = added;
    } catch (...) {
        // An exception must not travel through libcurl's C frames. Aborting ends the transfer with
        // a curl code that isLANUnreachable() does not list, so a failure to sign is thrown to the
        // caller and not retried over the relay.
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

}  // namespace

ControlClient::Result ControlClient::transfer(const std::string& method, const std::string& path, std::string_view body,
                                          const Headers& headers, std::optional<double> timeoutSeconds,
                                          std::function<Headers()> late) const {
    // Makes one blocking attempt on a new curl handle, so each call has its own connection and
    // handshake. Every HTTP status comes back as a Result, 401 and 500 included; exceptions are
    // for a URL that cannot be built, a failed transfer or a missing status.
    std::optional<std::string> url = resolve(base_, path);
    if (!url) throw ControlClientError::of(ControlClientError::Kind::malformedResponse, "no URL for " + path);

    Headers all{{"Content-Type", "application/json"}};
    if (auto tag = attemptTag()) all["X-Orlen-Attempt"] = *tag;
    auto sameName = [](const std::string& a, const std::string& b) { return Ascii::equalIgnoringCase(a, b); };
    // The caller's headers win over the two defaults above, whatever their letter case.
    for (const auto& [name, value] : headers) {
        std::erase_if(all, [&](const auto& entry) { return sameName(entry.first, name); });
        all[name] = value;
    }

    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) throw ControlClientError::of(ControlClientError::Kind::transport, "no curl handle");
    std::unique_ptr<curl_slist, SlistFree> list;
    for (const auto& [name, value] : all) {
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list.reset(curl_slist_append(list.release(), line.c_str()));
    }
    // An empty "Expect:" stops libcurl from announcing larger bodies with "Expect: 100-continue"
    // and waiting for the answer. It also means the list has a last node for the late headers to
    // hang on.
    list.reset(curl_slist_append(list.release(), "Expect:"));
    LateHeaders lateHeaders{std::move(late), nullptr, {}};
    for (curl_slist* node = list.get(); node; node = node->next) lateHeaders.tail = node;

    std::string received;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url->c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Without a limit from the caller the whole transfer may take 60 s; a value of 2.5 becomes
    // 2500 ms.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds.value_or(60) * 1000));
    // Ten seconds without a byte end the attempt, whatever its own time-out.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, dataWaitSeconds);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    if (lateHeaders.make && lateHeaders.tail) {
        curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, appendLateHeaders);
        curl_easy_setopt(c, CURLOPT_PREREQDATA, &lateHeaders);
    }
    // A body passed along with GET is not sent.
    if (method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        // The size has to be set before the body: COPYPOSTFIELDS otherwise measures up to the
        // first zero byte. The copying form is needed because the temporary string is gone after
        // that statement.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, std::string(body).c_str());
        // Changes only the method word; the body is still sent the way a POST sends it.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
    // The certificate is judged by its pin alone (see PinningDelegate).
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
    // A resumed session carries no certificate, so verifyLeaf would not run and lastSeen would not
    // be updated.
    curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, prepareTLS);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, pinning_.get());

    CURLcode code = curl_easy_perform(c);
    Headers sent = all;
    // The late headers are merged in as they went out, replacing fixed ones of the same name. This
    // happens before the result is checked, so lastSentHeaders() describes failed attempts too; if
    // the connection never came up, no late headers are in it.
    for (const auto& [name, value] : lateHeaders.made) {
        std::erase_if(sent, [&](const auto& entry) { return sameName(entry.first, name); });
        sent[name] = value;
    }
    noteSent(std::move(sent));
    if (code != CURLE_OK) {
        // Asked first, so that a wrong certificate is reported with both fingerprints and not as a
        // plain transport failure.
        if (auto mismatch = pinning_->takeMismatch())
            throw ControlClientError::certificateMismatch(mismatch->first, mismatch->second);
        throw ControlClientError::transportFailure(code, pinning_->takeCancelled(), curl_easy_strerror(code));
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status <= 0) throw ControlClientError::of(ControlClientError::Kind::malformedResponse, "no HTTP reply");
    return {static_cast<int>(status), std::move(received)};
}

ControlHTTPError ControlClient::httpError(int status, std::string_view body) {
    std::optional<std::string> code;
    // A body that is not a JSON object, or whose "error" is not a string, leaves the code empty.
    // Status 409 with {"error":"busy"} reads "HTTP 409 busy"; with an empty body it reads "HTTP
    // 409".
    if (auto value = json::parse(body); value && value->is_object())
        if (auto it = value->find("error"); it != value->end() && it->is_string()) code = it->get<std::string>();
    return ControlHTTPError(status, code);
}

PairConfirmResponse ControlClient::pair(const std::string& code, std::optional<std::string> mode) {
    using K = ControlClientError::Kind;
    // Pairing takes two requests: start trades nonces, confirm proves knowledge of the code. The
    // code itself goes into the key derivation and into neither request.
    Bytes clientNonce = ControlBytes::random(16);
    PairStartRequest start{ControlBytes::base64URLEncoded(clientNonce), deviceId_, deviceName_};
    Result started = raw("POST", "/pair/v1/start", ControlCodec::encode(start.toJson()).value_or(""));
    if (started.status != 200) throw httpError(started.status, started.body);
    auto startValue = json::parse(started.body);
    auto response = startValue ? PairStartResponse::fromJson(*startValue) : std::nullopt;
    if (!response) throw ControlClientError::of(K::malformedResponse, "start reply");
    auto serverNonce = ControlBytes::fromBase64URL(response->serverNonce);
    if (!serverNonce) throw ControlClientError::of(K::malformedResponse, "server nonce");

    if (Ascii::equalIgnoringCase(base_.substr(0, base_.find(':')), "https")) {
        if (!response->certFingerprint) throw ControlClientError::of(K::macDidNotPresentFingerprint);
        // The handshake of the start request filled this in. The fingerprint in the reply has to
        // match it, or the reply describes another certificate than the one that served the
        // connection; an empty value counts as a mismatch.
        std::string seen = pinning_->lastSeen().value_or("");
        if (!Ascii::equalIgnoringCase(*response->certFingerprint, seen))
            throw ControlClientError::certificateMismatch(*response->certFingerprint, seen);
        // Pinned before the confirm request, which opens a connection of its own and so must meet
        // the same certificate.
        pinning_->pin(*response->certFingerprint);
    }

    Bytes key = ControlKeyDerivation::derive(code, clientNonce, *serverNonce);
    PairConfirmRequest confirm{deviceId_, response->serverNonce,
                               ControlBytes::base64URLEncoded(ControlKeyDerivation::confirmProof(key, *serverNonce)),
                               std::move(mode)};
    Result confirmed = replayConfirm(confirm);
    if (confirmed.status != 200) throw httpError(confirmed.status, confirmed.body);
    auto confirmValue = json::parse(confirmed.body);
    auto answer = confirmValue ? PairConfirmResponse::fromJson(*confirmValue) : std::nullopt;
    if (!answer || !answer->paired) throw ControlClientError::of(K::malformedResponse, "confirm reply");
    // The key is stored only once the machine has answered that it is paired; a pairing that fails
    // earlier leaves the previous key in place.
    std::lock_guard held(lock_);
    key_ = std::move(key);
    return *answer;
}

ControlClient::Result ControlClient::replayConfirm(const PairConfirmRequest& request) const {
    return raw("POST", "/pair/v1/confirm", ControlCodec::encode(request.toJson()).value_or(""));
}

ControlClient::Result ControlClient::signedRequest(const std::string& method, const std::string& path,
                                                   std::string_view body, const Headers& extra,
                                                   std::optional<std::int64_t> timestampOverride,
                                                   std::optional<std::string> nonceOverride) const {
    SignedOverrides overrides;
    overrides.timestamp = timestampOverride;
    overrides.nonce = std::move(nonceOverride);
    overrides.extra = extra;
    return signedRequest(method, path, body, overrides);
}

ControlClient::Result ControlClient::signedRequest(const std::string& method, const std::string& path,
                                                   std::string_view body, const SignedOverrides& overrides) const {
    // Makes a single attempt at the base address, with no relay and no change to the last route.
    // Each override that is set replaces the client's own value; without a key from either source
    // nothing is sent.
    auto k = overrides.key ? overrides.key : key();
    if (!k) throw ControlClientError::of(ControlClientError::Kind::notPaired);
    RequestSigner signer(overrides.device.value_or(deviceId_), *k, now_);
    std::string signedBody(body);
    Headers sent;  // what went out, for the refusal line
    // transfer() runs this once the connection is up, and again if libcurl moves to a new
    // connection, so `sent` holds the headers of the last run.
    auto sign = [&, signedBody]() {
        Headers made = signer.headers(method, path, signedBody, overrides.timestamp, overrides.nonce);
        if (overrides.signature) setHeader(made, ControlHeader::signature, *overrides.signature);
        sent = made;
        for (const auto& [name, value] : overrides.extra) {
            setHeader(sent, name, value);
            // transfer() has put the extra headers in the fixed list already, so a signed header
            // of the same name is taken out here to keep it from going out twice. `sent` keeps the
            // extra value, because that is what the machine received.
            std::erase_if(made, [&](const auto& entry) { return Ascii::equalIgnoringCase(entry.first, name); });
        }
        return made;
    };
    Result result = transfer(method, path, body, overrides.extra, std::nullopt, sign);
    if (result.status == 401) noteRefusal(method, path, body, sent);
    return result;
}

void ControlClient::noteRefusal(const std::string& method, const std::string& path, std::string_view body,
                                const Headers& sent) const {
    auto tsText = headerValue(sent, ControlHeader::timestamp);
    auto nonce = headerValue(sent, ControlHeader::nonce);
    auto ts = tsText ? decimal(*tsText) : std::nullopt;
    // Without a readable timestamp and a nonce the signing string cannot be rebuilt, so no line is
    // written; a timestamp such as "12x" ends here.
    if (!ts || !nonce) return;
    // Rebuilds the string that the sent timestamp and nonce stand for and logs only the first 8
    // digits of its hash. The log can then be compared with another computation of the same input
    // without showing the body or the key.
    std::string input = SHA256Digest::of(asBytes(ControlSignature::signingString(method, path, *ts, *nonce, body)))
                            .hexString()
                            .substr(0, 8);
    auto hash = keyHash();
    ControlLog::note("signed " + method + " " + path + " refused 401: input " + input + ", key " +
                     (hash ? hash->substr(0, 8) : std::string("-")) + ", body " + std::to_string(body.size()) + " B");
}

ControlClient::Headers ControlClient::SignedOnce::get() {
    std::lock_guard held(lock);
    // The lock is held while signing, so two callers cannot make two sets. If make() throws,
    // nothing is stored and the next call tries again.
    if (!made) made = make();
    return *made;
}

ControlClient::Result ControlClient::local(const std::string& method, const std::string& path, std::string_view body,
                                           SignedOnce& signedHeaders, std::optional<double> timeout) const {
    // Signed once the connection is up (see transfer), unless an earlier
    // attempt of the same call signed already.
    Result result = transfer(method, path, body, {}, timeout, [&] { return signedHeaders.get(); });
    // A reply means the headers were made during the transfer, so this returns the same set and
    // signs nothing new.
    if (result.status == 401) noteRefusal(method, path, body, signedHeaders.get());
    return result;
}

ControlClient::Result ControlClient::viaRelay(const std::string& method, const std::string& path,
                                              std::string_view body, const Headers& signedHeaders, bool after) {
    // This route bypasses transfer(), so the attempt tag and the record of sent headers are added
    // here. relay_ must be set; routed() checks that before it calls.
    Headers headers = signedHeaders;
    if (auto tag = attemptTag()) headers["X-Orlen-Attempt"] = *tag;
    noteSent(headers);
    RelayClient::Result answer = relay_->exchange(method, path, headers, std::string(body));
    std::optional<std::string> note;
    // `after` says that a local attempt with the same nonce came first. A 409 is then taken to
    // mean that the local copy arrived and only its reply was lost, so the local network works and
    // the relay-first window ends. Without `after`, a 409 is an ordinary answer and leaves no
    // note.
    if (after && answer.status == 409) {
        note = lostReplyNote;
        std::lock_guard held(lock_);
        relayFirstUntil_.reset();
    }
    // setRoute() locks for itself, so the guard above must be gone by now.
    setRoute(ControlRoute::relay, std::move(note));
    return {answer.status, std::move(answer.body)};
}

void ControlClient::setRoute(ControlRoute route, std::optional<std::string> note) {
    std::lock_guard held(lock_);
    lastRoute_ = route;
    lastRouteNote_ = std::move(note);
}

ControlClient::Result ControlClient::routed(const std::string& method, const std::string& path, std::string_view body) {
    auto k = key();
    if (!k) throw ControlClientError::of(ControlClientError::Kind::notPaired);
    // One header set for every attempt, made when the first attempt is
    // under way: the same nonce and signature travel by either route, so the
    // machine carries out the request at most once.
    SignedOnce signedHeaders{[&] { return RequestSigner(deviceId_, *k, now_).headers(method, path, body); }};

    // With no relay to turn to, the local attempt gets transfer()'s default time limit instead of
    // lanTimeout_, and its failure is thrown unchanged.
    if (!relay_) {
        Result answer = local(method, path, body, signedHeaders, std::nullopt);
        setRoute(ControlRoute::lan, std::nullopt);
        return answer;
    }

    // Shortly after a local failure the relay goes first, which spares each call the wait for
    // lanTimeout_. The headers are signed right away here, and a local attempt that follows reuses
    // them.
    if (prefersRelay()) {
        try {
            return viaRelay(method, path, body, signedHeaders.get(), false);
        } catch (const std::exception& relayFailure) {
            // Other failures than an unreachable relay are thrown as they are, with no local
            // attempt.
            if (!isRelayUnreachable(relayFailure)) throw;
            std::optional<std::string> code = relayCode(relayFailure);
            try {
                Result answer = local(method, path, body, signedHeaders, lanTimeout_);
                {
                    std::lock_guard held(lock_);
                    // The local network has answered, so the next call tries it first again.
                    relayFirstUntil_.reset();
                }
                setRoute(ControlRoute::lan, std::nullopt);
                return answer;
            } catch (const std::exception& lanFailure) {
                if (!isLANUnreachable(lanFailure)) throw;
                throw ControlClientError::unreachable(lanFailure.what(), code);
            }
        }
    }

    try {
        Result answer = local(method, path, body, signedHeaders, lanTimeout_);
        setRoute(ControlRoute::lan, std::nullopt);
        return answer;
    } catch (const std::exception& lanFailure) {
        if (!isLANUnreachable(lanFailure)) throw;
        // The clock is read before the lock is taken. The window starts with every local failure
        // that counts as unreachable, even if the relay then fails too.
        const double until = now_() + relayFirstWindow;
        {
            std::lock_guard held(lock_);
            relayFirstUntil_ = until;
        }
        ControlLog::note("local network failed for " + method + " " + path + " (" + lanFailure.what() +
                         "); trying the relay with the same signed request");
        try {
            // Passes true because the local copy may have been received before the attempt failed,
            // for instance when the reply timed out; a 409 must then be read as a replay.
            return viaRelay(method, path, body, signedHeaders.get(), true);
        } catch (const std::exception& relayFailure) {
            ControlLog::note(std::string("relay also failed: ") + relayFailure.what());
            if (!isRelayUnreachable(relayFailure)) throw;
            // Both routes failed to reach the machine, so the error carries the local reason
            // together with the relay's code, if it gave one.
            throw ControlClientError::unreachable(lanFailure.what(), relayCode(relayFailure));
        }
    }
}

std::optional<ControlRoute> ControlClient::lastRoute() const {
    std::lock_guard held(lock_);
    return lastRoute_;
}

std::optional<std::string> ControlClient::lastRouteNote() const {
    std::lock_guard held(lock_);
    return lastRouteNote_;
}

bool ControlClient::prefersRelay() const {
    const double now = now_();
    std::lock_guard held(lock_);
    // The end itself is outside the window: at exactly relayFirstUntil_ the local network goes
    // first.
    return relayFirstUntil_ && *relayFirstUntil_ > now;
}

void ControlClient::lanSeen() {
    std::lock_guard held(lock_);
    relayFirstUntil_.reset();
}

bool ControlClient::isLANUnreachable(const std::exception& failure) {
    auto* e = dynamic_cast<const ControlClientError*>(&failure);
    if (!e) return false;
    // Something other than the paired machine may be answering at the local address, so the relay
    // is still worth trying.
    if (e->kind == ControlClientError::Kind::certificateMismatch) return true;
    if (e->kind != ControlClientError::Kind::transport || e->cancelled) return false;
    // Some of these, such as a time-out or a receive error, can strike after the machine has acted
    // on the request. Trying the relay is sound only because routed() sends the same nonce again.
    // A code added here must suit that rule.
    switch (static_cast<CURLcode>(e->curlCode)) {
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return true;
        default: return false;
    }
}

bool ControlClient::isRelayUnreachable(const std::exception& failure) {
    // Only the kind `relay` counts; the other kinds of RelayError reach the caller unchanged.
    if (auto* e = dynamic_cast<const RelayError*>(&failure)) return e->kind() == RelayError::Kind::relay;
    return dynamic_cast<const RelayTransportError*>(&failure) != nullptr;
}

std::optional<std::string> ControlClient::relayCode(const std::exception& failure) {
    auto* e = dynamic_cast<const RelayError*>(&failure);
    if (!e || e->kind() != RelayError::Kind::relay) return std::nullopt;
    // "no_code" marks a relay that refused without giving a reason, so unreachable() writes
    // "refused (no_code)"; nullopt makes it write "not reached".
    return e->code().value_or("no_code");
}

ControlState ControlClient::decoded(const Result& result) const {
    if (result.status != 200) throw httpError(result.status, result.body);
    auto state = ControlCodec::decodeState(result.body);
    if (!state) throw ControlClientError::of(ControlClientError::Kind::malformedResponse, "state");
    return *state;
}

ControlState ControlClient::send(const ControlRequest::Command& command) {
    std::string body = ControlCodec::encode(ControlRequest::fresh(command)).value_or("");
    Result answer = routed("POST", "/control/v1", body);
    // The note is set only by viaRelay() for a 409 after a local attempt. Any other 409 has no
    // note and goes on to decoded(), which throws it as an HTTP error.
    if (answer.status == 409 && lastRoute() == ControlRoute::relay && lastRouteNote()) {
        // The relay copy was a replay of a local copy that arrived: the press
        // was carried out, only its reply was lost.
        ControlState current;
        try {
            current = state();
        } catch (const std::exception&) {
            // The command counts as delivered even if the new state cannot be fetched, so the
            // caller gets a default state with the note and no exception that would invite a
            // second press.
            current = ControlState{};
        }
        current.note = deliveredNote;
        return current;
    }
    return decoded(answer);
}

ControlState ControlClient::state() {
    Result answer = routed("GET", "/control/v1/state", "");
    if (answer.status == 409 && lastRoute() == ControlRoute::relay && lastRouteNote())
        answer = routed("GET", "/control/v1/state", "");
    return decoded(answer);
}

}  // namespace orlen
