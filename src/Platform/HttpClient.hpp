#pragma once
// The one blocking HTTP client of the outside-service clients (libcurl).
//
// Every attempt has a total limit (the request's), 20 s to connect and 20 s of
// silence at most; redirects are followed to http and https addresses only
// (https only when the request says so), at most 5; a reply body larger than the request's cap ends the attempt as a
// transport error; TLS is always verified, against the system's authorities
// plus an optional extra CA file.
//
// Error texts are fixed words chosen here: they never carry the address, so a
// key that rides in a query cannot leak through them.
//
// One client may serve several threads: each call takes a handle of its own
// from the client's pool, and a handle keeps its connections for the next call.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlen {

class HttpClient {
public:
    static constexpr std::size_t jsonBodyCap = 16u << 20;
    static constexpr std::size_t imageBodyCap = 20u << 20;

    struct Options {
        double connectTimeout = 20;
        // Seconds without a byte before the attempt ends.
        double idleTimeout = 20;
        // Authorities trusted beside the system's (PEM).
        std::optional<std::filesystem::path> extraCAFile{};
        std::string userAgent{};
        // Transfers to one host at the same time, across every thread using
        // the client (0: no limit); a call over it waits for a free place.
        int maxPerHost = 0;
    };

    struct Request {
        std::string url{};
        std::vector<std::pair<std::string, std::string>> headers{};
        // The whole attempt, connecting and redirects included.
        double totalLimit = 25;
        std::size_t maxBody = jsonBodyCap;
        // A redirect answer is the answer (its status), not followed.
        bool followRedirects = true;
        // The address and every redirect must be https (the updater's
        // traffic: a redirect to plain http ends the attempt).
        bool httpsOnly = false;
        // Never through a proxy, whatever http_proxy and all_proxy say (for
        // an address on this machine, whose traffic must not leave it).
        bool direct = false;
        // Only `headers` go out besides Host and the body's Content-Length:
        // no Accept, no Accept-Encoding (and no user agent of the options
        // unless named here).
        bool exactHeaders = false;
        // When it turns true the attempt ends at once as `abandoned` (a
        // worker whose owner is going away); none: never.
        const std::atomic<bool>* abandon = nullptr;
    };

    struct Response {
        // 0 when no complete HTTP answer arrived (see `error`).
        int status = 0;
        std::string body;
        // The transport failure in words; none after a complete answer.
        std::optional<std::string> error;
        bool timedOut = false;
        // No connection could be made to the server (nothing listening, or
        // no route to it), and its name could not be resolved.
        bool couldNotConnect = false;
        bool unresolved = false;
        // The body went past the request's cap (a transport error).
        bool tooLarge = false;
        // The server answered with something that is not HTTP.
        bool notHTTP = false;
        // The request's `abandon` flag ended it.
        bool abandoned = false;
        std::optional<std::string> retryAfter;
        // The "Location" header of the final answer, as sent.
        std::optional<std::string> location;
        // The address that answered, after redirects (empty without an answer).
        std::string url;
    };

    // The head of a ranged answer, as it arrives before the body.
    struct Head {
        int status = 0;
        std::optional<std::string> location;
        std::optional<std::string> contentRange;
        // The announced body length; -1 when none was announced.
        std::int64_t contentLength = -1;
    };
    // What a ranged call gives: the head (when one came) and at most
    // `limit` bytes of the body.
    struct Ranged {
        std::optional<Head> head;
        std::string body;
        // The body reached the limit and the transfer was stopped there.
        bool stoppedAtLimit = false;
        // `accept` declined the body: the transfer ended after the head.
        bool bodyDeclined = false;
        std::optional<std::string> error;
        bool timedOut = false;
        // The server answered with something that is not HTTP.
        bool notHTTP = false;
        bool abandoned = false;
    };

    HttpClient() : HttpClient(Options{}) {}
    explicit HttpClient(Options options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    Response get(const Request& request);
    // A GET whose body goes to `take` as it arrives, never kept in the
    // response: only a 200 answer's bytes are handed over (up to the
    // request's cap; more ends the attempt as `tooLarge`). `take` returns
    // false to end the attempt (a transport error).
    Response get(const Request& request, const std::function<bool(std::string_view)>& take);
    // A GET that never follows a redirect and reads at most `limit` body
    // bytes: `accept` sees the head of the final answer (status, "Location",
    // "Content-Range", announced length) before any body byte and says
    // whether the body is wanted. A declined body, and a body stopped at the
    // limit, end the transfer early and still count as complete answers
    // (no `error`).
    Ranged getRanged(const Request& request, std::size_t limit, const std::function<bool(const Head&)>& accept);
    // A HEAD request: the final answer's status and headers, never a body.
    Response head(const Request& request);
    // A PUT of `body` (the caller names its Content-Type among the headers).
    Response put(const Request& request, std::string_view body);
    // A POST of `body`, likewise.
    Response post(const Request& request, std::string_view body);

    const Options& options() const { return options_; }

    // Whether `url` is an absolute http or https address the client can send to.
    static bool isValidURL(const std::string& url);
    // The parts of an absolute address as the client reads it, or nullopt
    // when it cannot. The scheme comes lower case; an IPv6 host keeps its
    // brackets; the host is empty when the address names none.
    struct URLParts {
        std::string scheme;
        std::string host;
        // As written (none when the address names no port).
        std::optional<std::string> port;
        // Still percent-encoded; "/" when the address has none.
        std::string path;
        // Still percent-encoded, without the "?"; none when there is no "?".
        std::optional<std::string> query;
    };
    static std::optional<URLParts> urlParts(const std::string& url);
    // Percent-encodes all but the unreserved characters (A-Z a-z 0-9 - . _ ~).
    // `reference` read relative to the absolute address `base` (an absolute
    // reference stands alone), in absolute form; nullopt when either cannot
    // be read as an address.
    static std::optional<std::string> resolve(const std::string& base, const std::string& reference);
    static std::string percentEncode(std::string_view text);
    // "name=value&..." with both sides percent-encoded, in the given order.
    static std::string query(const std::vector<std::pair<std::string, std::string>>& items);

private:
    struct Handle;
    struct RangeSink;
    Response perform(const Request& request, const char* method, const std::string_view* body,
                     const std::function<bool(std::string_view)>* stream = nullptr, RangeSink* ranged = nullptr);
    // Holds a place among the transfers to `url`'s host while it lives.
    class HostPlace;
    std::unique_ptr<Handle> take();
    void give(std::unique_ptr<Handle> handle);

    Options options_;
    std::mutex poolLock_;
    std::vector<std::unique_ptr<Handle>> pool_;
    std::mutex hostLock_;
    std::condition_variable hostFreed_;
    std::map<std::string, int> hostBusy_;
};

}  // namespace orlen
