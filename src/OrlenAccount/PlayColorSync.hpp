#pragma once
// The play colour's trip through the account: one small app-sync document,
// "orlen-player-prefs", holding {"play": raw value, "updatedAt": ms since
// 1970}. A pull adopts the account's colour only when its stamp is strictly
// newer than the local one; a push stamps the local pick first and then
// uploads it with no version guard (the last write wins at the service).
// Neither reports anything: every failure leaves things as they were.
//
// The exchanges run on the object's worker; the pull's two preference writes
// happen together on the main loop. Made by its owner, who keeps it for the
// process; a reply due when it goes is dropped.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/SerialQueue.hpp"

namespace orlen {

class AccountSession;
class Clock;
class Defaults;
class HttpClient;

// The play colours as the mark's kit knows them: the preference key and
// which raw values name a colour.
class PlayColorChoices {
public:
    virtual ~PlayColorChoices() = default;
    virtual std::string key() const = 0;
    virtual bool isKnown(std::string_view raw) const = 0;
};

class PlayColorSync {
public:
    static constexpr const char* app = "orlen-player-prefs";
    static constexpr const char* tombstones = "{\"kind\":\"prefs\"}";
    static constexpr double requestLimit = 8;

    struct Options {
        AccountSession& account;
        HttpClient& http;
        Defaults& defaults;
        const PlayColorChoices& choices;
        std::shared_ptr<Clock> clock;
    };

    explicit PlayColorSync(Options options);
    ~PlayColorSync();
    PlayColorSync(const PlayColorSync&) = delete;
    PlayColorSync& operator=(const PlayColorSync&) = delete;

    // Main thread. Returns at once; a newer account colour is stored later.
    void pull();
    // Main thread, after the pick is stored under the key: stamps it and
    // starts the upload without waiting for it.
    void push(const std::string& raw);

    // The account's colour and stamp in a reply body, when it is one to
    // consider: "exists" true, strict base64, a known "play"; a missing or
    // non-integer "updatedAt" counts as 0.
    struct Copy {
        std::string play;
        std::int64_t updatedAt = 0;
    };
    std::optional<Copy> copyIn(std::string_view body) const;
    // The PUT body: exactly "payload_json" and "tombstones_json"; none when
    // the pick cannot be encoded.
    static std::optional<std::string> body(const std::string& raw, std::int64_t updatedAt);

private:
    std::optional<std::string> url() const;

    Options options_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SerialQueue worker_{"play colour sync"};
};

}  // namespace orlen
