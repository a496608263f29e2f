#pragma once
// A remote audio file read a few kilobytes at a time: each read is one HTTP
// range request ("Range: bytes=a-b", no other header) to the file's stream
// address. The link proxy behind that address answers with a redirect to a
// temporary link; the source follows it itself (http and https targets
// only), keeps the target and sends every later range straight there.
//
// The range client is the application's one client for these reads (made
// by the composition root with at most 8 transfers per host). Reads block
// their thread and run on worker threads only; one source is read by one
// thread at a time.
#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "MediaTags/ByteSource.hpp"
#include "Platform/HttpClient.hpp"

namespace orlen {

// Why a range read failed. `domain` "orlen.range" is an answer refused (the
// status as `code`: 0 for a reply that is not HTTP); "orlen.url" the three
// ends of a transfer kept apart (timed out, too many redirects, cancelled);
// "orlen.http" the client's own transport failure, in its words.
class RangeError : public std::exception {
public:
    enum class Kind { refused, timedOut, tooManyRedirects, cancelled, transport };

    static RangeError refused(int status, std::string text) { return {Kind::refused, status, std::move(text)}; }
    static RangeError timedOut() { return {Kind::timedOut, -1001, "the request timed out"}; }
    static RangeError tooManyRedirects() { return {Kind::tooManyRedirects, -1007, "too many redirects"}; }
    static RangeError cancelled() { return {Kind::cancelled, -999, "cancelled"}; }
    static RangeError transport(std::string text) { return {Kind::transport, 0, std::move(text)}; }

    Kind kind() const { return kind_; }
    const char* domain() const {
        return kind_ == Kind::refused ? "orlen.range" : kind_ == Kind::transport ? "orlen.http" : "orlen.url";
    }
    int code() const { return code_; }
    const std::string& description() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    RangeError(Kind kind, int code, std::string text) : kind_(kind), code_(code), text_(std::move(text)) {}
    Kind kind_;
    int code_;
    std::string text_;
};

class HTTPByteSource final : public ByteSource {
public:
    struct Limits {
        // One request, connecting and any wait included.
        double request = 30;
        // How long a read waits for one answer.
        double wait = 40;
    };

    HTTPByteSource(HttpClient& client, std::string url, std::int64_t size) : HTTPByteSource(client, std::move(url), size, Limits{}) {}
    // `abandon`, when given, ends a read under way as cancelled once it
    // turns true.
    HTTPByteSource(HttpClient& client, std::string url, std::int64_t size, Limits limits,
                   const std::atomic<bool>* abandon = nullptr);

    std::int64_t size() override { return size_; }
    // Throws RangeError.
    Bytes read(std::int64_t offset, std::int64_t length) override;

    const std::string& url() const { return url_; }
    // The redirect target an earlier read learned.
    const std::optional<std::string>& resolved() const { return resolved_; }

    // A client as the range reads need it: at most 8 transfers to one host,
    // silence tolerated as long as a request may last.
    static HttpClient::Options clientOptions();

private:
    HttpClient& client_;
    std::string url_;
    std::int64_t size_;
    Limits limits_;
    const std::atomic<bool>* abandon_;
    std::optional<std::string> resolved_;
};

}  // namespace orlen
