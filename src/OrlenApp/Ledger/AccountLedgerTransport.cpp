#include "OrlenApp/Ledger/AccountLedgerTransport.hpp"

#include <cmath>
#include <random>

#include "Core/Base64.hpp"
#include "MediaLedger/LedgerEnvelope.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/AppSyncClient.hpp"
#include "OrlenAccount/SyncError.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

struct AccountLedgerTransport::Exchange {
    MacLedger& store;
    std::weak_ptr<const bool> storeLife;
    SignInBinding::Current start;
    Completion completion;
    int attempt = 1;
    bool done = false;

    void finish(Outcome outcome) {
        if (done) return;
        done = true;
        if (!storeLife.expired()) completion(std::move(outcome));
    }
};

namespace {

// What a read of the document gave: the decoded envelope (or legacy bare
// sign-ins), none for an empty account, and the version to write against.
struct DocumentRead {
    std::optional<LedgerEnvelope::Decoded> decoded;
    std::int64_t version = 0;
};

std::expected<DocumentRead, std::string> decodeRead(
    const std::expected<AppSyncClient::ReadResult, AppSyncClient::Failure>& read) {
    if (!read) return std::unexpected(read.error().description());
    if (!read->exists) return DocumentRead{std::nullopt, read->version};
    try {
        return DocumentRead{LedgerEnvelope::decode(read->payload), read->version};
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

const LedgerDocument* ledgerOf(const std::optional<LedgerEnvelope::Decoded>& decoded) {
    if (!decoded) return nullptr;
    const auto* envelope = std::get_if<LedgerEnvelope>(&*decoded);
    return envelope && envelope->ledger ? &*envelope->ledger : nullptr;
}

}  // namespace

AccountLedgerTransport::AccountLedgerTransport(Options options) : options_(std::move(options)) {}

AccountLedgerTransport::~AccountLedgerTransport() { *alive_ = false; }

double AccountLedgerTransport::backoff(int attempt) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const int power = attempt - 1;
    const double base = power >= 64 || power < 0 ? 0.0 : 0.5 * std::ldexp(1.0, power);
    return base + std::uniform_real_distribution<double>(0.0, 0.3)(rng);
}

std::optional<SignInBinding::Current> AccountLedgerTransport::start(const std::string& owner,
                                                                   const Completion& completion) const {
    if (!options_.account.token()) {
        completion(std::unexpected(SyncError::notSignedIn().description()));
        return std::nullopt;
    }
    auto current = SignInBinding::current(options_.account);
    if (!current) {
        completion(std::unexpected(SyncError::noSyncToken().description()));
        return std::nullopt;
    }
    if (current->binding.account != owner) {
        completion(std::unexpected(SyncError::accountChanged().description()));
        return std::nullopt;
    }
    return current;
}

void AccountLedgerTransport::pullLedger(MacLedger& store, const std::string& owner, Completion completion) {
    auto current = start(owner, completion);
    if (!current) return;
    auto exchange = std::make_shared<Exchange>(Exchange{store, store.life(), *current, std::move(completion)});
    AppSyncClient client(options_.account.hub(), documentName, options_.http);
    std::weak_ptr<bool> life = alive_;
    worker_.post([this, life, exchange, client] {
        auto read = client.read(exchange->start.bearer);
        MainQueue::post([this, life, exchange, read = std::move(read)] {
            if (life.expired() || exchange->storeLife.expired()) return;
            auto now = SignInBinding::current(options_.account);
            if (!now || now->binding != exchange->start.binding)
                return exchange->finish(std::unexpected(SyncError::accountChanged().description()));
            auto document = decodeRead(read);
            if (!document) return exchange->finish(std::unexpected(document.error()));
            const LedgerDocument* ledger = ledgerOf(document->decoded);
            if (!ledger) return exchange->finish(0);
            try {
                exchange->finish(exchange->store.mergeFromAccount(*ledger, exchange->start.binding.account));
            } catch (const std::exception& e) {
                exchange->finish(std::unexpected(std::string(e.what())));
            }
        });
    });
}

void AccountLedgerTransport::pushLedger(MacLedger& store, const std::string& owner, Completion completion) {
    auto current = start(owner, completion);
    if (!current) return;
    pushAttempt(std::make_shared<Exchange>(Exchange{store, store.life(), *current, std::move(completion)}));
}

void AccountLedgerTransport::pushAttempt(std::shared_ptr<Exchange> exchange) {
    AppSyncClient client(options_.account.hub(), documentName, options_.http);
    std::weak_ptr<bool> life = alive_;
    worker_.post([this, life, exchange, client] {
        auto read = client.read(exchange->start.bearer);
        MainQueue::post([this, life, exchange, client, read = std::move(read)] {
            if (life.expired() || exchange->storeLife.expired()) return;
            const std::string& account = exchange->start.binding.account;
            auto now = SignInBinding::current(options_.account);
            if (!now || now->binding != exchange->start.binding)
                return exchange->finish(std::unexpected(SyncError::accountChanged().description()));
            auto document = decodeRead(read);
            if (!document) return exchange->finish(std::unexpected(document.error()));

            // The sign-ins half goes back as it came: a legacy bare bundle as
            // its base64 text, an envelope's text unchanged.
            std::optional<std::string> signins;
            if (document->decoded) {
                if (const auto* raw = std::get_if<LedgerEnvelope::RawSignins>(&*document->decoded))
                    signins = Base64::encode(asBytes(raw->blob));
                else
                    signins = std::get<LedgerEnvelope>(*document->decoded).signins;
            }
            MacLedger& store = exchange->store;
            try {
                if (const LedgerDocument* ledger = ledgerOf(document->decoded)) store.mergeFromAccount(*ledger, account);
            } catch (const std::exception& e) {
                return exchange->finish(std::unexpected(std::string(e.what())));
            }
            store.ensureOwner();
            if (store.owner() != account)
                return exchange->finish(std::unexpected(SyncError::accountChanged().description()));
            LedgerDocument ledger = store.ledger().document();
            std::string payload;
            try {
                payload = LedgerEnvelope(signins, ledger).encode();
            } catch (const std::exception&) {
                return exchange->finish(std::unexpected(SyncError::empty().description()));
            }
            nlohmann::json meta = {{"format", LedgerEnvelope::kFormat},
                                   {"ops", static_cast<std::int64_t>(ledger.ops.size())},
                                   {"device", store.deviceId()}};
            const std::int64_t version = document->version;
            worker_.post([this, life, exchange, client, payload = std::move(payload), meta, version] {
                auto written = client.write(exchange->start.bearer, payload, meta, version);
                MainQueue::post([this, life, exchange, written = std::move(written)] {
                    if (life.expired() || exchange->storeLife.expired()) return;
                    if (!written) return exchange->finish(std::unexpected(written.error().description()));
                    if (written->conflict) {
                        if (exchange->attempt >= maxAttempts)
                            return exchange->finish(std::unexpected(SyncError::conflict().description()));
                        double wait = options_.pause(exchange->attempt);
                        ++exchange->attempt;
                        options_.time->after(wait, [this, life, exchange] {
                            if (life.expired() || exchange->storeLife.expired()) return;
                            pushAttempt(exchange);
                        });
                        return;
                    }
                    MacLedger& store = exchange->store;
                    store.ensureOwner();
                    if (store.owner() == exchange->start.binding.account)
                        return exchange->finish(static_cast<std::int64_t>(store.ledger().document().ops.size()));
                    exchange->finish(0);
                });
            });
        });
    });
}

}  // namespace orlen
