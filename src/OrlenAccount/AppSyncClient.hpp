#pragma once
// The client of one app-sync document of the account service: a whole-document
// read, and a whole-document write guarded by the version last read. It keeps
// nothing between calls, never retries and never reads the keyring: the caller
// gives the bearer every time. Both calls block on the HTTP exchange, so they
// belong on a worker queue; several may run at once.
//
// Wire: GET and PUT on hub + "/api/appsync/" + app with "Authorization:
// Bearer <sync token>"; the payload travels as standard base64 in
// "payload_json"; a write names "if_version" and meets 409 when the stored
// version differs.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orlen {

class HttpClient;

class AppSyncClient {
public:
    struct ReadResult {
        bool exists = false;
        std::string payload;        // held: the decoded payload bytes
        std::int64_t version = 0;   // absent: the version a first write names (0)
        static ReadResult absent() { return {false, {}, 0}; }
        static ReadResult held(std::string payload, std::int64_t version) { return {true, std::move(payload), version}; }
        bool operator==(const ReadResult&) const = default;
    };

    struct WriteResult {
        bool conflict = false;
        std::optional<std::int64_t> version;  // written: the new version when the reply names one
        static WriteResult written(std::optional<std::int64_t> version) { return {false, version}; }
        static WriteResult conflicted() { return {true, std::nullopt}; }
        bool operator==(const WriteResult&) const = default;
    };

    struct Failure {
        enum class Kind { http, transport, unreadable };
        Kind kind = Kind::unreadable;
        int status = 0;     // http; 0 for a reply that is not an HTTP answer
        std::string text;   // transport
        static Failure http(int status) { return {Kind::http, status, {}}; }
        static Failure transport(std::string text) { return {Kind::transport, 0, std::move(text)}; }
        static Failure unreadable() { return {Kind::unreadable, 0, {}}; }
        std::string description() const;
        bool operator==(const Failure&) const = default;
    };

    // `hub`: scheme and host of the service, no trailing slash; `app`: the
    // document's name ("orlen-player").
    AppSyncClient(std::string hub, std::string app, HttpClient& session);

    std::string address() const { return hub_ + "/api/appsync/" + app_; }

    std::expected<ReadResult, Failure> read(const std::string& bearer) const;
    // `meta` is stored by the service as the document's "tombstones_json" text.
    std::expected<WriteResult, Failure> write(const std::string& bearer, std::string_view payload,
                                              const nlohmann::json& meta, std::int64_t ifVersion) const;

    // A 200 reply's body read as `read` reads it.
    static std::expected<ReadResult, Failure> readReply(std::string_view body);
    // The PUT body `write` sends (metadata that does not encode goes as {});
    // none when the body does not encode.
    static std::optional<std::string> writeBody(std::string_view payload, const nlohmann::json& meta,
                                                std::int64_t ifVersion);

private:
    std::string hub_;
    std::string app_;
    HttpClient& session_;
};

}  // namespace orlen
