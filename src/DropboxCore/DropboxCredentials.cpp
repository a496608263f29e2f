/*
 * Serves access tokens for one sign-in to many threads and cuts off work begun under an earlier
 * one. The state proper sits behind `lock_`; `publish` copies generation and owner behind
 * `viewLock_`, so readers of those two never wait for `persist_`. Work can take the generation,
 * draw tokens pinned to it and hand the account's owner to `confirm`, which binds it only if that
 * generation still stands. `replace` and a mismatch in `confirm` raise the number, which turns
 * away whatever was pinned to the old one.
 */
#include "DropboxCore/DropboxCredentials.hpp"

#include <stdexcept>
#include <vector>

#include "Core/Sha256.hpp"
#include "Platform/Clock.hpp"

namespace orlen {

namespace {

// The first `digits` hexadecimal digits of SHA-256 of `domain`, a zero byte and `text`.
std::string domainDigest(std::string_view domain, std::string_view text, std::size_t digits) {
    std::string input;
    input.reserve(domain.size() + 1 + text.size());
    input.append(domain);
    // The zero byte marks where the domain ends: without it "ab" with "c" and "a" with "bc" would
    // hash the same bytes.
    input.push_back('\0');
    input.append(text);
    return Sha256::hex(input).substr(0, digits);
}

}  // namespace

std::shared_ptr<DropboxCredentials> DropboxCredentials::make(std::optional<std::string> refreshToken,
                                                             std::optional<std::string> persistedOwner,
                                                             Exchange exchange, Persist persist, Fixed fixed,
                                                             std::shared_ptr<const Clock> clock) {
    return std::make_shared<DropboxCredentials>(Made{}, std::move(refreshToken), std::move(persistedOwner),
                                                std::move(exchange), std::move(persist), std::move(fixed),
                                                std::move(clock));
}

DropboxCredentials::DropboxCredentials(Made, std::optional<std::string> refreshToken,
                                       std::optional<std::string> persistedOwner, Exchange exchange, Persist persist,
                                       Fixed fixed, std::shared_ptr<const Clock> clock)
    : exchange_(std::move(exchange)),
      persist_(std::move(persist)),
      fixed_(std::move(fixed)),
      clock_(std::move(clock)),
      refreshToken_(std::move(refreshToken)) {
    if (!exchange_ || !persist_ || !clock_)
        throw std::invalid_argument("Dropbox credentials need an exchange, a persist function and a clock");
    if (!fixed_ && refreshToken_ && persistedOwner) owner_ = trustedOwner(*persistedOwner, *refreshToken_);
    viewOwner_ = owner_;
}

void DropboxCredentials::publish(std::int64_t generation, std::optional<std::string> owner) {
    // Taken while `lock_` is held, so the order is `lock_` first, then `viewLock_`; the other way
    // round could deadlock.
    std::lock_guard g(viewLock_);
    viewGeneration_ = generation;
    viewOwner_ = std::move(owner);
}

std::int64_t DropboxCredentials::generation() const {
    std::lock_guard g(viewLock_);
    return viewGeneration_;
}

std::optional<std::string> DropboxCredentials::owner() const {
    std::lock_guard g(viewLock_);
    return viewOwner_;
}

std::optional<DropboxTicket> DropboxCredentials::ticket() const {
    // Owner and generation are read under one lock; two separate calls could straddle a `replace`
    // and pair an old owner with a new generation.
    std::lock_guard g(viewLock_);
    if (!viewOwner_) return std::nullopt;
    return DropboxTicket{*viewOwner_, viewGeneration_};
}

bool DropboxCredentials::hasRefreshToken() const {
    std::lock_guard g(lock_);
    return refreshToken_.has_value();
}

void DropboxCredentials::replace(std::optional<std::string> refreshToken, std::optional<AccessToken> access) {
    std::lock_guard g(lock_);
    refreshToken_ = std::move(refreshToken);
    cache_ = std::move(access);
    // An exchange in flight is not waited for: it finds the new number when it lands and drops its
    // result.
    ++generation_;
    owner_.reset();
    publish(generation_, owner_);
    if (!fixed_) persist_(std::nullopt);
}

std::optional<std::string> DropboxCredentials::token(std::optional<std::int64_t> pin, double now) {
    std::unique_lock l(lock_);
    while (true) {
        // Checked on each turn, since the generation may have moved while this caller waited or
        // exchanged.
        if (pin && *pin != generation_) return std::nullopt;
        if (fixed_) {
            l.unlock();
            return fixed_();
        }
        // The comparison is strict: at `now` 1000 a token ending at 1121 is reused, one ending at
        // 1120 is not.
        if (cache_ && cache_->expires > now + reuseMargin) return cache_->token;
        if (!refreshToken_) return std::nullopt;
        if (exchanging_) {
            // Another caller's exchange serves this one too.
            const std::uint64_t seen = exchangesDone_;
            // Waits for the count, not for `exchanging_`: another flight may have begun before
            // this thread wakes, and the flag would be true again.
            exchanged_.wait(l, [&] { return exchangesDone_ != seen; });
            // A failure is shared with the waiters instead of each of them trying again in turn.
            if (lastExchangeFailed_) return std::nullopt;
            continue;
        }
        exchanging_ = true;
        const std::int64_t flightGeneration = generation_;
        const std::string refresh = *refreshToken_;
        std::optional<AccessToken> got;
        bool threw = true;
        // Whatever the exchange does, the flight ends and its waiters wake.
        struct Landing {
            DropboxCredentials& self;
            std::unique_lock<std::mutex>& lock;
            const std::optional<AccessToken>& got;
            const bool& threw;
            std::int64_t flightGeneration;
            ~Landing() {
                if (!lock.owns_lock()) lock.lock();
                self.exchanging_ = false;
                ++self.exchangesDone_;
                const bool current = self.generation_ == flightGeneration;
                // A flight overtaken by a `replace` is no failure, so its waiters loop and try the
                // new sign-in.
                self.lastExchangeFailed_ = current && (threw || !got);
                // A replace during the exchange wins: its result is not kept.
                if (current && got) self.cache_ = *got;
                self.exchanged_.notify_all();
            }
        };
        {
            Landing landing{*this, l, got, threw, flightGeneration};
            l.unlock();
            got = exchange_(refresh);
            threw = false;
        }
        // With pin 3 and a `replace` to 4 during the flight, the next turn returns none; an
        // unpinned caller starts over with the new sign-in.
        if (generation_ != flightGeneration) continue;
        if (!got) return std::nullopt;
        return got->token;
    }
}

void DropboxCredentials::expired(const std::string& rejected, std::optional<std::int64_t> pin) {
    std::lock_guard g(lock_);
    if (pin && *pin != generation_) return;
    // A late rejection of an older token must not discard the newer one already cached.
    if (cache_ && cache_->token == rejected) cache_.reset();
}

std::optional<DropboxTicket> DropboxCredentials::confirm(const std::string& owner, std::int64_t generation) {
    std::lock_guard g(lock_);
    if (generation != generation_) return std::nullopt;
    if (!owner_ || *owner_ == owner) {
        owner_ = owner;
        publish(generation_, owner_);
        if (!fixed_ && refreshToken_) persist_(record(owner, *refreshToken_));
        return DropboxTicket{owner, generation_};
    }
    // The refresh token belongs to another account than the one bound: all
    // work of the old generation is cut off.
    ++generation_;
    // The refresh token and the cached access token stay. Bound to A at 5, `confirm(B, 5)` moves
    // to 6 with no owner, and a later `confirm(B, 6)` binds B.
    owner_.reset();
    publish(generation_, owner_);
    if (!fixed_) persist_(std::nullopt);
    return std::nullopt;
}

DropboxAPI DropboxCredentials::api(std::optional<std::int64_t> pinnedTo, DropboxSession session) {
    auto self = shared_from_this();
    // `self` keeps the credentials alive as long as the client holds these functions, and the
    // clock is read anew for each token request.
    return DropboxAPI([self, pinnedTo] { return self->token(pinnedTo, self->clock_->wall()); }, std::move(session),
                      DropboxAPI::defaultTimeout,
                      [self, pinnedTo](const std::string& rejected) { self->expired(rejected, pinnedTo); });
}

std::optional<std::string> DropboxCredentials::owner(std::string_view accountID) {
    if (accountID.empty()) return std::nullopt;
    return std::string(ownerPrefix) + domainDigest(ownerDomain, accountID, 32);
}

std::string DropboxCredentials::fingerprint(std::string_view refreshToken) {
    return domainDigest(fingerprintDomain, refreshToken, 16);
}

std::string DropboxCredentials::record(std::string_view owner, std::string_view refreshToken) {
    return std::string(owner) + " " + fingerprint(refreshToken);
}

std::optional<std::string> DropboxCredentials::trustedOwner(std::string_view record, std::string_view refreshToken) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    while (at < record.size()) {
        auto space = record.find(' ', at);
        auto end = space == std::string_view::npos ? record.size() : space;
        if (end > at) pieces.push_back(record.substr(at, end - at));
        at = end + 1;
    }
    // A record written for an earlier refresh token fails on the fingerprint, and one naming
    // "rclone" fails on the prefix.
    if (pieces.size() != 2 || pieces[1] != fingerprint(refreshToken) || !pieces[0].starts_with(ownerPrefix))
        return std::nullopt;
    return std::string(pieces[0]);
}

}  // namespace orlen
