/*
 * Runs blocking HTTP requests through libcurl, with size caps, time limits, a limit per host and
 * failures told as plain sentences. The request methods all end in perform, which takes a handle
 * from the pool, sets it up afresh, waits for a place at the host, runs the transfer and gives the
 * handle back. Callbacks write the body into a sink: Sink for whole or streamed answers, RangeSink
 * for ranged ones. Calls on several threads share the pool and the host counts, each under its own
 * lock.
 */
#include "Platform/HttpClient.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include <csignal>
#include <ctime>

#include <pthread.h>
#include <strings.h>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "Core/PercentEscape.hpp"

namespace orlen {

namespace {

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Clients built on several threads at once all wait for the same single run, which has to come
// before any handle is made.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Rounds up, so a tiny limit does not become 0, which libcurl does not take as a limit of no time:
// 0.0002 s gives 1 and 1.5 s gives 1500. Zero, negative and NaN fail the test and give 1.
long milliseconds(double seconds) {
    if (!(seconds > 0)) return 1;
    return static_cast<long>(std::ceil(seconds * 1000.0));
}

// A peer that hangs up while a TLS record is being written raises SIGPIPE at
// the writing thread (libcurl guards against it only by changing the whole
// process's handler, which it is told not to do). While a request runs the
// signal is blocked on this thread, and one it raised is taken back before the
// old mask returns, so the write fails instead of ending the process.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeBlock() {
        sigset_t pending;
        sigemptyset(&pending);
        // A pending SIGPIPE is taken back only if the caller had it unblocked; otherwise it may be
        // the caller's own. The zero timeout keeps sigtimedwait from waiting.
        if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) && !sigismember(&old_, SIGPIPE)) {
            timespec none{0, 0};
            sigtimedwait(&pipe_, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t pipe_;
    sigset_t old_;
};

// State of one transfer, shared by perform and writeBody. tooLarge and refused tell apart two
// stops that libcurl reports with the same CURLE_WRITE_ERROR. body fills only while take is null;
// otherwise taken counts the bytes handed over.
struct Sink {
    std::string* body;
    std::size_t cap;
    bool tooLarge = false;
    // A streamed body: handed over instead of kept, only from a 200 answer.
    const std::function<bool(std::string_view)>* take = nullptr;
    CURL* curl = nullptr;
    std::size_t taken = 0;
    bool refused = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<Sink*>(context);
    size_t n = size * count;
    const std::size_t had = sink->take ? sink->taken : sink->body->size();
    // Checked before storing, so the kept body stays within cap: with cap 10 and 8 bytes held, a
    // block of 2 passes and a block of 3 is refused whole.
    if (had + n > sink->cap) {
        sink->tooLarge = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    if (!sink->take) {
        sink->body->append(data, n);
        return n;
    }
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    // The body of any other status is swallowed. Returning n tells libcurl the block was handled,
    // so an error page still ends as a normal answer with its status.
    if (status != 200) return n;
    sink->taken += n;
    if (!(*sink->take)(std::string_view(data, n))) {
        sink->refused = true;
        return 0;
    }
    return n;
}

// A non-zero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK, which perform reports as
// abandoned. The flag is atomic because another thread can set it while this one is inside
// curl_easy_perform.
int abandonCheck(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

// Adds the file's certificates to the connection's store, beside the authorities already there.
// Any code but CURLE_OK makes the connection fail.
CURLcode addExtraCA(CURL*, void* sslContext, void* path) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (!store || X509_STORE_load_file(store, static_cast<const char*>(path)) != 1) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

// cap serves only the size message. A write error can be told as an oversized answer because
// perform handles a refused streamed block before it calls this.
std::string describe(CURLcode code, std::size_t cap) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return "timed out";
        case CURLE_COULDNT_CONNECT: return "could not connect to the server";
        case CURLE_COULDNT_RESOLVE_HOST: return "the server's name could not be resolved";
        case CURLE_PEER_FAILED_VERIFICATION: return "the server's certificate is not trusted";
        case CURLE_SSL_CONNECT_ERROR: return "the secure connection could not be made";
        case CURLE_SSL_CACERT_BADFILE: return "the extra certificate authority file could not be read";
        case CURLE_UNSUPPORTED_PROTOCOL: return "the address, or a redirect, uses a scheme other than http or https";
        case CURLE_TOO_MANY_REDIRECTS: return "too many redirects";
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_WRITE_ERROR: return "the answer is larger than " + std::to_string(cap) + " bytes";
        case CURLE_URL_MALFORMAT: return "the address is not valid";
        case CURLE_GOT_NOTHING: return "the server closed the connection without an answer";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR: return "the connection was lost";
        case CURLE_PARTIAL_FILE: return "the answer was cut short";
        default: return curl_easy_strerror(code);
    }
}

}  // namespace

struct HttpClient::Handle {
    std::unique_ptr<CURL, EasyCleanup> curl;
};

// A ranged call's transfer state: the head as its lines come, then at most
// `limit` body bytes.
struct HttpClient::RangeSink {
    // With 0, the first body block ends the transfer and nothing is kept.
    std::size_t limit = 0;
    const std::function<bool(const Head&)>* accept = nullptr;
    Ranged* out = nullptr;
    CURL* curl = nullptr;
    Head head;
    bool headDone = false;

    static std::string_view trimmed(std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
            text.remove_suffix(1);
        return text;
    }

    // Gets one header line a call. Fields gather in head until the empty line that closes it; then
    // the status is read and accept is asked, before body sees a byte.
    static size_t header(char* data, size_t size, size_t count, void* context) {
        auto* sink = static_cast<RangeSink*>(context);
        const size_t n = size * count;
        std::string_view line = trimmed(std::string_view(data, n));
        if (line.starts_with("HTTP/")) {
            // A new answer (after "100 Continue"): its own head.
            sink->head = Head{};
            return n;
        }
        if (!line.empty()) {
            const auto colon = line.find(':');
            // A line without a colon is skipped; returning less than n would end the transfer.
            if (colon == std::string_view::npos) return n;
            const std::string_view name = line.substr(0, colon);
            const std::string value(trimmed(line.substr(colon + 1)));
            auto is = [&](std::string_view word) {
                return name.size() == word.size() && strncasecmp(name.data(), word.data(), word.size()) == 0;
            };
            if (is("location")) {
                sink->head.location = value;
            } else if (is("content-range")) {
                sink->head.contentRange = value;
            } else if (is("content-length")) {
                // Only a whole, non-negative number counts: 120 is kept, while 120x, -5 and a
                // value too large for 64 bits give -1.
                std::int64_t length = -1;
                auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
                sink->head.contentLength = ec == std::errc() && end == value.data() + value.size() && length >= 0 ? length : -1;
            }
            return n;
        }
        long status = 0;
        curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
        // An interim answer closes with an empty line too; accept must wait for the final one.
        if (status >= 100 && status < 200) return n;
        sink->head.status = static_cast<int>(status);
        sink->headDone = true;
        sink->out->head = sink->head;
        if (!(*sink->accept)(sink->head)) {
            sink->out->bodyDeclined = true;
            return 0;  // ends the transfer (CURLE_WRITE_ERROR), counted as complete
        }
        return n;
    }

    static size_t body(char* data, size_t size, size_t count, void* context) {
        auto* sink = static_cast<RangeSink*>(context);
        const size_t n = size * count;
        std::string& kept = sink->out->body;
        // With limit 10 and 8 bytes kept, room is 2, so a block of 5 adds 2 and the transfer ends.
        // The comparison keeps the unsigned subtraction from wrapping.
        const size_t room = sink->limit > kept.size() ? sink->limit - kept.size() : 0;
        kept.append(data, std::min(n, room));
        // Also true for a body of exactly limit bytes, so stoppedAtLimit does not prove that more
        // was to come.
        if (kept.size() >= sink->limit) {
            sink->out->stoppedAtLimit = true;
            return 0;  // the bound is met: the rest is not fetched
        }
        return n;
    }
};

// A place among the transfers to one host, held for a call's life.
class HttpClient::HostPlace {
public:
    // Blocks while maxPerHost transfers already hold the host. A limit of 0 or less, or a URL that
    // does not parse, takes no place. Only the host is the key, so its ports share one count, and
    // a redirect elsewhere does not move the place.
    HostPlace(HttpClient& client, const std::string& url) : client_(client) {
        if (client_.options_.maxPerHost <= 0) return;
        auto parts = urlParts(url);
        if (!parts) return;
        host_ = parts->host;
        std::unique_lock l(client_.hostLock_);
        // Indexing creates a zero entry for a new host. With a limit of 2, counts 0 and 1 pass and
        // 2 waits.
        client_.hostFreed_.wait(l, [&] { return client_.hostBusy_[host_] < client_.options_.maxPerHost; });
        ++client_.hostBusy_[host_];
        held_ = true;
    }
    ~HostPlace() {
        if (!held_) return;
        {
            std::lock_guard g(client_.hostLock_);
            // Erasing at zero keeps the map to hosts in use.
            if (--client_.hostBusy_[host_] <= 0) client_.hostBusy_.erase(host_);
        }
        // Waiters for different hosts share this condition variable; waking just one could pick
        // the wrong host's and leave the right one asleep.
        client_.hostFreed_.notify_all();
    }
    HostPlace(const HostPlace&) = delete;
    HostPlace& operator=(const HostPlace&) = delete;

private:
    HttpClient& client_;
    std::string host_;
    bool held_ = false;
};

HttpClient::HttpClient(Options options) : options_(std::move(options)) { globalInit(); }

HttpClient::~HttpClient() = default;

// Reuses the handle returned last, whose open connections are the likeliest to be still alive. A
// new handle is made outside the lock, and its curl may be null, which perform checks.
std::unique_ptr<HttpClient::Handle> HttpClient::take() {
    {
        std::lock_guard g(poolLock_);
        if (!pool_.empty()) {
            auto h = std::move(pool_.back());
            pool_.pop_back();
            return h;
        }
    }
    auto h = std::make_unique<Handle>();
    h->curl.reset(curl_easy_init());
    return h;
}

void HttpClient::give(std::unique_ptr<Handle> handle) {
    std::lock_guard g(poolLock_);
    pool_.push_back(std::move(handle));
}

HttpClient::Response HttpClient::get(const Request& request) { return perform(request, "GET", nullptr); }

// take gets the blocks of a 200 answer as they come and the Response body stays empty. When take
// returns false, the call ends with an error.
HttpClient::Response HttpClient::get(const Request& request, const std::function<bool(std::string_view)>& take) {
    return perform(request, "GET", nullptr, &take);
}

// RangeSink fills out while perform runs; only failures are copied from the Response. A failed
// call loses its partial body, but a head already received stays. limit bounds the body here, not
// the request's maxBody.
HttpClient::Ranged HttpClient::getRanged(const Request& request, std::size_t limit,
                                         const std::function<bool(const Head&)>& accept) {
    Ranged out;
    RangeSink sink;
    sink.limit = limit;
    sink.accept = &accept;
    sink.out = &out;
    Response done = perform(request, "GET", nullptr, nullptr, &sink);
    if (done.error) {
        out.body.clear();
        out.error = done.error;
        out.timedOut = done.timedOut;
        out.notHTTP = done.notHTTP;
        out.abandoned = done.abandoned;
    }
    return out;
}

HttpClient::Response HttpClient::head(const Request& request) { return perform(request, "HEAD", nullptr); }

// The bytes behind body must stay in place until the call returns, since libcurl gets the pointer
// and makes no copy.
HttpClient::Response HttpClient::put(const Request& request, std::string_view body) {
    return perform(request, "PUT", &body);
}

HttpClient::Response HttpClient::post(const Request& request, std::string_view body) {
    return perform(request, "POST", &body);
}

// putBody selects a request with a body, sent under the name in method; without it the call is a
// HEAD or a GET. stream and ranged choose where the answer's body goes, and the callers here pass
// at most one of them.
HttpClient::Response HttpClient::perform(const Request& request, const char* method, const std::string_view* putBody,
                                         const std::function<bool(std::string_view)>* stream, RangeSink* ranged) {
    Response out;
    auto handle = take();
    CURL* c = handle->curl.get();
    // A handle without curl is dropped, not given back, so the pool holds only usable ones.
    if (!c) {
        out.error = "the HTTP library could not start a request";
        return out;
    }
    // Clears the options of the last request but keeps open connections and cached names, which is
    // what pooling gains.
    curl_easy_reset(c);
    if (ranged) ranged->curl = c;
    Sink sink{&out.body, request.maxBody};
    sink.take = stream;
    sink.curl = c;
    std::unique_ptr<curl_slist, SlistFree> headers;
    for (auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        // append returns the head of the same list, so it is released first; otherwise reset would
        // free the list it is about to hold.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    // A body goes at once, without waiting for "100 Continue".
    if (putBody) headers.reset(curl_slist_append(headers.release(), "Expect:"));
    // Without an Accept of the caller's, libcurl would add its own.
    if (request.exactHeaders && std::none_of(request.headers.begin(), request.headers.end(), [](const auto& h) {
            return h.first.size() == 6 && strncasecmp(h.first.c_str(), "accept", 6) == 0;
        }))
        headers.reset(curl_slist_append(headers.release(), "Accept:"));
    // addExtraCA reads this text during the transfer, so it has to live until curl_easy_perform
    // returns.
    const std::string caFile = options_.extraCAFile ? options_.extraCAFile->string() : std::string();

    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    if (putBody) {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
        // POSTFIELDS makes this a POST, and CUSTOMREQUEST changes only the verb, so PUT shares the
        // path. The size is given because a string_view need not end in a zero byte.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, putBody->data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(putBody->size()));
    } else if (method && std::string_view(method) == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const char* schemes = request.httpsOnly ? "https" : "http,https";
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, schemes);
    // Redirects obey the same list: with httpsOnly, one to plain http fails with
    // CURLE_UNSUPPORTED_PROTOCOL.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
    // A ranged call does not follow redirects; accept sees the redirect's own head, location
    // included.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.followRedirects && !ranged ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // The star matches every host, so a proxy set in the environment is not used.
    if (request.direct) curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, milliseconds(request.totalLimit));
    // Connecting gets no more time than the whole call: connectTimeout 10 with totalLimit 3 gives
    // 3000 ms. The floor turns a zero or negative totalLimit into 1 ms.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     milliseconds(std::min(options_.connectTimeout, std::max(request.totalLimit, 0.001))));
    // Less than one byte a second for this long counts as a stall and ends as a timeout. The time
    // is in whole seconds, so 2.5 becomes 3, and at least 1, since 0 would switch the check off.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(options_.idleTimeout))));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Left out for exact headers, as it adds an Accept-Encoding line of its own.
    if (!request.exactHeaders) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (ranged) {
        // The announced length is the caller's to judge (in `accept`), and
        // the body is cut at the limit.
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &RangeSink::header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, ranged);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &RangeSink::body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, ranged);
    } else {
        // Refuses an answer by its announced length; writeBody holds the same cap when no length
        // is given, counting bytes after decompression.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBody));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    }
    // A streamed body is a large download: fewer, larger hand-overs.
    if (stream) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (request.abandon) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abandonCheck);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(request.abandon));
        // Progress callbacks are off by default; without this line abandonCheck would not be
        // called.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    if (!options_.userAgent.empty() && !request.exactHeaders) curl_easy_setopt(c, CURLOPT_USERAGENT, options_.userAgent.c_str());
    if (!caFile.empty()) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, addExtraCA);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, caFile.c_str());
    }

    CURLcode code;
    {
        // The place is taken before libcurl starts its clocks, so waiting for it does not use up
        // totalLimit. Both guards end with this block, before the result is read.
        HostPlace place(*this, request.url);
        SigpipeBlock quiet;
        code = curl_easy_perform(c);
    }
    // A ranged transfer ended on purpose (the body declined or the bound
    // met) is a complete answer.
    if (ranged && code == CURLE_WRITE_ERROR && (ranged->out->bodyDeclined || ranged->out->stoppedAtLimit))
        code = CURLE_OK;
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        out.status = static_cast<int>(status);
        char* effective = nullptr;
        // libcurl owns this text and the header values below, so they are copied before the handle
        // goes back. After redirects this is the last address.
        if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) out.url = effective;
        curl_header* header = nullptr;
        if (curl_easy_header(c, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header && header->value)
            out.retryAfter = header->value;
        header = nullptr;
        if (curl_easy_header(c, "Location", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header && header->value)
            out.location = header->value;
    } else {
        // A failed call returns no partial body; streamed blocks already handed over stay with the
        // receiver.
        out.body.clear();
        out.timedOut = code == CURLE_OPERATION_TIMEDOUT;
        out.couldNotConnect = code == CURLE_COULDNT_CONNECT;
        out.unresolved = code == CURLE_COULDNT_RESOLVE_HOST;
        out.abandoned = code == CURLE_ABORTED_BY_CALLBACK;
        out.tooLarge = sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
        // Without HTTP/0.9, an answer with no status line is refused as an
        // unsupported protocol once the address itself was http or https.
        out.notHTTP = code == CURLE_WEIRD_SERVER_REPLY ||
                      (ranged && code == CURLE_UNSUPPORTED_PROTOCOL && isValidURL(request.url));
        // refused is tested first because it also arrives as CURLE_WRITE_ERROR and would be told
        // as an oversized answer.
        out.error = sink.refused ? std::string("the answer could not be stored")
                                 : describe(sink.tooLarge ? CURLE_WRITE_ERROR : code, request.maxBody);
    }
    // The handle goes back without the request's pointers.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, nullptr);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, nullptr);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    // Another thread may take the handle at once, so c must not be used after this.
    give(std::move(handle));
    return out;
}

// The parser gets no flag to guess a scheme, so a bare host name fails. Other schemes it knows are
// turned down by the last comparison.
bool HttpClient::isValidURL(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) return false;
    std::string name(scheme);
    curl_free(scheme);
    return name == "http" || name == "https";
}

// Splits without decoding, so percent escapes stay as written. The port is set only when the URL
// names one; a missing host becomes an empty string.
std::optional<HttpClient::URLParts> HttpClient::urlParts(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    // curl_url_get allocates the text, so it is copied and freed here; a part that is absent gives
    // nullopt.
    auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* text = nullptr;
        const CURLUcode code = curl_url_get(parsed.get(), which, &text, 0);
        if (code != CURLUE_OK || !text) return std::nullopt;
        std::string out(text);
        curl_free(text);
        return out;
    };
    auto scheme = part(CURLUPART_SCHEME);
    if (!scheme) return std::nullopt;
    return URLParts{*scheme, part(CURLUPART_HOST).value_or(""), part(CURLUPART_PORT),
                    part(CURLUPART_PATH).value_or("/"), part(CURLUPART_QUERY)};
}

std::optional<std::string> HttpClient::resolve(const std::string& base, const std::string& reference) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
    // Setting a relative URL on a handle that already holds one resolves it against that one: base
    // path /a/b with reference c gives /a/c. A full URL replaces the base.
    if (curl_url_set(parsed.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

// The test accepts only letters, digits and four marks, so an & or = inside a name or value does
// not pass as it is and cannot be confused with the separators query adds.
std::string HttpClient::percentEncode(std::string_view text) {
    return percentEscaped(text, [](unsigned char c) {
        return isAlphanumericByte(c) || c == '-' || c == '.' || c == '_' || c == '~';
    });
}

// Keeps the order and any repeated names, and adds no leading question mark: (a, 1) and (b, 2)
// give a=1&b=2.
std::string HttpClient::query(const std::vector<std::pair<std::string, std::string>>& items) {
    std::string out;
    for (auto& [name, value] : items) {
        if (!out.empty()) out += '&';
        out += percentEncode(name);
        out += '=';
        out += percentEncode(value);
    }
    return out;
}

}  // namespace orlen
