#pragma once
// The household's computer list, the app-sync document "orlen-player-macs":
// this account's copy, the lists of the households it belongs to, the
// household's sharing generation, and adding or refreshing this computer's
// entry with a read-merge-write guarded by the document's version.
//
// Every request carries "Authorization: Bearer <sync token>", a 10 s limit
// and no cache; without an account token or a sync token none is built and
// the answer is `signedOut` at once. The calls block on the exchange, keep
// nothing between calls and take no lock: run them on a worker. Nothing is
// logged (the entries carry account secrets).
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrlenAccount/AccountMacsDocument.hpp"

namespace orlen {

class AccountSession;
class HttpClient;

class AccountMacsSync {
public:
    static constexpr const char* app = "orlen-player-macs";
    static constexpr const char* tombstones = "{\"kind\":\"macs\"}";
    static constexpr double requestLimit = 10;
    // Entries more than this older than the entry written are dropped.
    static constexpr std::int64_t maxAgeMs = 2'592'000'000;
    // A refresh this close to the stored stamp keeps the stored stamp, so an
    // unchanged entry is written at most once a day.
    static constexpr std::int64_t keepStampMs = 86'399'999;
    static constexpr std::size_t maxEntries = 16;
    static constexpr std::size_t maxBytes = 64'000;
    static constexpr int maxWrites = 4;

    struct Failure {
        enum class Kind { http, signedOut, unreadable, conflict };
        Kind kind = Kind::unreadable;
        // http: the status; 0 when no HTTP answer came; 200 for a read whose
        // body is not a JSON object.
        std::int64_t status = 0;
        static Failure http(std::int64_t status) { return {Kind::http, status}; }
        static Failure signedOut() { return {Kind::signedOut, 0}; }
        static Failure unreadable() { return {Kind::unreadable, 0}; }
        static Failure conflict() { return {Kind::conflict, 0}; }
        // The case name: "http(503)", "signedOut", "unreadable", "conflict".
        std::string name() const;
        bool operator==(const Failure&) const = default;
    };

    struct Fetched {
        AccountMacsDocument document;
        std::int64_t version = 0;
        bool operator==(const Fetched&) const = default;
    };

    struct HouseholdMacs {
        std::string householdID;
        std::string ownerName;
        AccountMacsDocument doc;
        bool operator==(const HouseholdMacs&) const = default;
    };

    // How `upsert` reaches the service: a fetch of the document with its
    // version, and a write of the encoded document based on a version that
    // answers the HTTP status (0 without an HTTP answer) or, when no request
    // could be made, `signedOut` or `unreadable`.
    struct Transport {
        std::function<std::expected<Fetched, Failure>()> fetch;
        std::function<std::expected<int, Failure>(std::string_view document, std::int64_t version)> put;
    };

    AccountMacsSync(AccountSession& account, HttpClient& http);

    std::expected<Fetched, Failure> fetch() const;
    std::expected<std::vector<HouseholdMacs>, Failure> fetchHousehold() const;
    // The integer "sharing_generation" of a 200 answer; none on anything else.
    std::optional<std::int64_t> sharingGeneration() const;
    // Whether the generation has grown past the acknowledged one (none: 0).
    static bool shouldRotate(std::optional<std::int64_t> acknowledged, std::int64_t current);

    std::expected<void, Failure> upsert(const AccountMac& mac) const;
    static std::expected<void, Failure> upsert(const AccountMac& mac, const Transport& transport);
    // The network transport of `upsert`.
    Transport live() const;

    // The stored document with `mac` merged in: entries more than 30 days
    // older than `mac` dropped, the stored stamp kept within a day, at most
    // 16 entries (this one and the 15 newest others).
    static AccountMacsDocument merged(const AccountMacsDocument& stored, const AccountMac& mac);
    // The PUT body: "payload_json" (standard base64 of the document),
    // "tombstones_json" and "if_version"; none when it cannot be written.
    static std::optional<std::string> putBody(std::string_view document, std::int64_t version);
    // A 200 answer's body read as `fetch` reads it.
    static std::expected<Fetched, Failure> readReply(std::string_view body);
    static std::expected<std::vector<HouseholdMacs>, Failure> readHousehold(std::string_view body);

private:
    struct Request;
    std::optional<Request> request(const std::string& suffix) const;
    std::expected<std::string, Failure> get(const std::string& suffix) const;

    AccountSession& account_;
    HttpClient& http_;
};

}  // namespace orlen
