#pragma once
// The one client of the Dropbox API v2: blocking RPC calls over the session's
// HTTP client. It holds no credentials: before every request it asks its token
// source for the bearer token, and when Dropbox rejects a token as expired it
// tells the expiry handler and tries once more with the next token.
//
// A value: copies share the token source, the expiry handler and the HTTP
// client. Any thread may call it, several at once; every request waits at
// most `timeout` + 5 seconds.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Json.hpp"
#include "DropboxCore/DropboxSession.hpp"
#include "Platform/StopFlag.hpp"

namespace orlen {

class DropboxAPI {
public:
    static constexpr double defaultTimeout = 60;
    // The wait beyond `timeout` before a request gives up.
    static constexpr double waitMargin = 5;
    // The bytes of a failed answer kept as its body text.
    static constexpr std::size_t bodyPrefix = 300;
    static constexpr int pageLimit = 2000;

    using TokenSource = std::function<std::optional<std::string>()>;
    using ExpiredHandler = std::function<void(const std::string& rejectedToken)>;

    struct Entry {
        enum class Tag { file, folder, deleted };
        Tag tag = Tag::file;
        std::string pathDisplay;
        std::string pathLower;
        std::int64_t size = 0;
        std::string id;
        std::optional<std::string> contentHash;
        std::optional<double> clientModified;  // seconds since 1970 UTC
        bool operator==(const Entry&) const = default;
    };

    struct Page {
        std::vector<Entry> entries;
        std::string cursor;
        bool hasMore = false;
    };

    struct Account {
        std::string accountID;
        std::string email;
        std::string displayName;
    };

    // Every failure of an operation; what() is the sentence callers show.
    class Err : public std::exception {
    public:
        enum class Kind { http, transport, noToken, badPayload, reset };
        // Why a request got no answer: its host name did not resolve, nothing
        // accepted the connection, no answer came in time, or anything else.
        enum class Reach { unresolved, refused, timedOut, other };
        static Err http(int status, std::string body) { return Err(Kind::http, status, std::move(body)); }
        static Err transport(std::string message, Reach reach = Reach::other) {
            return Err(Kind::transport, 0, std::move(message), reach);
        }
        // The failure of a request that got no complete answer (`response.error`).
        static Err transport(const HttpClient::Response& response);
        static Err noToken() { return Err(Kind::noToken, 0, {}); }
        static Err badPayload() { return Err(Kind::badPayload, 0, {}); }
        static Err reset() { return Err(Kind::reset, 0, {}); }

        Kind kind() const { return kind_; }
        // The HTTP status of `http`; 0 otherwise.
        int status() const { return status_; }
        // The body text of `http`, the message of `transport`.
        const std::string& text() const { return text_; }
        // Why a `transport` failure got no answer; `other` for the rest.
        Reach reach() const { return reach_; }
        // What failed in words a person can act on, for "Could not list: …":
        // the connection is blamed only when no answer came.
        const std::string& description() const { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }
        bool operator==(const Err& other) const {
            return kind_ == other.kind_ && status_ == other.status_ && text_ == other.text_;
        }

    private:
        Err(Kind kind, int status, std::string text, Reach reach = Reach::other);
        Kind kind_;
        Reach reach_;
        int status_;
        std::string text_;
        std::string description_;
    };

    DropboxAPI(TokenSource token, DropboxSession session, double timeout = defaultTimeout,
               ExpiredHandler onExpired = {});

    // One page of a folder ("" and "/" are the root).
    Page listFolder(std::string_view path, bool recursive) const;
    Page listFolderContinue(const std::string& cursor) const;
    // Every page of a recursive listing; any page failing fails the whole.
    Page listAll(std::string_view path) const;
    // A temporary download address of a file.
    std::string temporaryLink(std::string_view path) const;
    Account currentAccount() const;

    // A listing answer's text read into a page: one JSON object whose
    // "entries" is an array of objects and "cursor" text, else badPayload;
    // entries without a known ".tag", a "path_display" or a "path_lower" are
    // left out.
    static Page page(std::string_view answer);
    // The path a listing sends: "" for the root, else with a leading "/".
    static std::string listingPath(std::string_view path);

    double timeout() const { return timeout_; }
    // Once `stop` is raised a request under way ends at once as a transport
    // failure (the owner of the thread that calls is going away).
    void setStop(std::shared_ptr<const StopFlag> stop) { stop_ = std::move(stop); }
    const DropboxSession& session() const { return session_; }

    // The text of `endpoint`'s answer with a fresh token, one retry after an
    // expired one.
    std::string call(std::string_view endpoint, const std::optional<json::Value>& arguments) const;
    // One request with `token`: the text of a 200 answer.
    std::string send(std::string_view endpoint, const std::optional<json::Value>& arguments,
                     const std::string& token) const;

private:
    struct Functions {
        TokenSource token;
        ExpiredHandler onExpired;
    };
    std::shared_ptr<const Functions> functions_;
    DropboxSession session_;
    double timeout_;
    std::shared_ptr<const StopFlag> stop_;
};

}  // namespace orlen
