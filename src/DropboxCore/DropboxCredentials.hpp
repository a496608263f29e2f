#pragma once
// The Dropbox sign-in while the program runs: the refresh token, the cached
// access token, the owner (the account behind the refresh token, once read)
// and a generation that grows with every change of the sign-in. It hands out
// access tokens, exchanging the refresh token when the cached one is within
// 120 seconds of its end, and makes the API clients that draw from it.
//
// The exchange and the owner record's storage are the caller's functions. One
// exchange runs at a time and serves every caller that asks meanwhile; it runs
// without the object's lock, so `generation`, `owner` and `ticket` answer at
// once from any thread, and a `replace` during an exchange wins: its result is
// dropped, and a caller pinned to the old generation gets none.
//
// `persist` runs under the object's lock and must not call `token`, `expired`,
// `confirm` or `replace`; `exchange` and `fixed` run without it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "DropboxCore/DropboxAPI.hpp"

namespace orlen {

class Clock;

// One sign-in state: work begun under a ticket counts only while the ticket is
// still the current one.
struct DropboxTicket {
    std::string owner;
    std::int64_t generation = 0;
    bool operator==(const DropboxTicket&) const = default;
};

// The owner the rclone back end files its listing and folders under; an
// account's owner always begins with "dbx-", so the two never meet.
struct DropboxOwner {
    static constexpr std::string_view rclone = "rclone";
};

class DropboxCredentials : public std::enable_shared_from_this<DropboxCredentials> {
public:
    struct AccessToken {
        std::string token;
        double expires = 0;  // seconds since 1970 UTC
    };
    // A fresh access token for the refresh token; none when none was had.
    using Exchange = std::function<std::optional<AccessToken>(const std::string& refreshToken)>;
    // Stores the owner record, or removes it (none).
    using Persist = std::function<void(const std::optional<std::string>& record)>;
    // A token source from outside that replaces the refresh-token machinery.
    using Fixed = std::function<std::optional<std::string>()>;

    static constexpr double reuseMargin = 120;
    static constexpr std::string_view ownerPrefix = "dbx-";
    static constexpr std::string_view ownerDomain = "orlen.dropbox.owner.v1";
    static constexpr std::string_view fingerprintDomain = "orlen.dropbox.credential.v1";

    // `persistedOwner` is the record stored last time: trusted when it names
    // a "dbx-" owner and the fingerprint of `refreshToken` (never with `fixed`).
    static std::shared_ptr<DropboxCredentials> make(std::optional<std::string> refreshToken,
                                                    std::optional<std::string> persistedOwner, Exchange exchange,
                                                    Persist persist, Fixed fixed, std::shared_ptr<const Clock> clock);

    std::int64_t generation() const;
    std::optional<std::string> owner() const;
    std::optional<DropboxTicket> ticket() const;
    bool hasRefreshToken() const;

    // A new sign-in (refresh token and the access token that came with it), a
    // re-check (the stored refresh token, no access token) or a sign-out
    // (none, none): the generation moves on and the owner is forgotten.
    void replace(std::optional<std::string> refreshToken, std::optional<AccessToken> access);
    // An access token for a caller pinned to generation `pin` (none: the
    // current sign-in), as of `now`.
    std::optional<std::string> token(std::optional<std::int64_t> pin, double now);
    // Forgets `rejected` when it is the cached token.
    void expired(const std::string& rejected, std::optional<std::int64_t> pin);
    // Binds `owner` read under `generation`: the ticket, or none when the
    // sign-in changed meanwhile or the refresh token turned out to belong to
    // another account than the bound one (then the generation moves on).
    std::optional<DropboxTicket> confirm(const std::string& owner, std::int64_t generation);
    // A client that draws its tokens from here, pinned or following the
    // current sign-in; it holds this object.
    DropboxAPI api(std::optional<std::int64_t> pinnedTo, DropboxSession session);

    // "dbx-" and the first 32 hexadecimal digits of SHA-256 of the domain, a
    // zero byte and the account id; none for an empty id.
    static std::optional<std::string> owner(std::string_view accountID);
    // The first 16 hexadecimal digits of SHA-256 of the fingerprint's domain, a
    // zero byte and the refresh token.
    static std::string fingerprint(std::string_view refreshToken);
    // "<owner> <fingerprint>".
    static std::string record(std::string_view owner, std::string_view refreshToken);
    // The owner a stored record names for `refreshToken`, when it may be trusted.
    static std::optional<std::string> trustedOwner(std::string_view record, std::string_view refreshToken);

    DropboxCredentials(const DropboxCredentials&) = delete;
    DropboxCredentials& operator=(const DropboxCredentials&) = delete;

private:
    struct Made {};

public:
    DropboxCredentials(Made, std::optional<std::string> refreshToken, std::optional<std::string> persistedOwner,
                       Exchange exchange, Persist persist, Fixed fixed, std::shared_ptr<const Clock> clock);

private:
    // Sets the view readers see; `lock_` held.
    void publish(std::int64_t generation, std::optional<std::string> owner);

    const Exchange exchange_;
    const Persist persist_;
    const Fixed fixed_;
    const std::shared_ptr<const Clock> clock_;

    // Guards the sign-in and the exchange in flight.
    mutable std::mutex lock_;
    std::condition_variable exchanged_;
    std::optional<std::string> refreshToken_;
    std::optional<AccessToken> cache_;
    std::int64_t generation_ = 0;
    std::optional<std::string> owner_;
    bool exchanging_ = false;
    std::uint64_t exchangesDone_ = 0;
    bool lastExchangeFailed_ = false;

    // A copy of the generation and owner for readers, never held across a call.
    mutable std::mutex viewLock_;
    std::int64_t viewGeneration_ = 0;
    std::optional<std::string> viewOwner_;
};

}  // namespace orlen
