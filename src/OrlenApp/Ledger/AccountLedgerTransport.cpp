/*
 * Carries the ledger between the store and the account's document. Both directions first check the
 * sign-in in start(), read the document on the worker, then return to the main loop, where the
 * sign-in is compared again before the store is touched. A pull ends with the merge; a push goes
 * on to encode the merged ledger and write it on the worker under the version it read. A conflict
 * sends the push back to a new read after a pause. One shared Exchange holds the state of a run
 * across these hops.
 */
#include "OrlenApp/Ledger/AccountLedgerTransport.hpp"

#include <cmath>
#include <random>

#include "OrlenApp/Ledger/AccountEnvelopeDocument.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/AppSyncClient.hpp"
#include "OrlenAccount/SyncError.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

// The state of one pull or push, kept alive by the queued lambdas that share it. `store` is a
// plain reference, so `storeLife` has to be checked on the main loop before it is used. `start` is
// the sign-in the run began with: its bearer serves every request, retries included, and its
// binding is what later sign-ins are compared with.
struct AccountLedgerTransport::Exchange {
    MacLedger& store;
    std::weak_ptr<const bool> storeLife;
    SignInBinding::Current start;
    Completion completion;
    int attempt = 1;
    bool done = false;

    void finish(Outcome outcome) {
        // The first outcome wins; a later call does nothing, so the completion runs at most once.
        if (done) return;
        done = true;
        if (!storeLife.expired()) completion(std::move(outcome));
    }
};

namespace {

using Document = AccountEnvelopeDocument;

}  // namespace

AccountLedgerTransport::AccountLedgerTransport(Options options) : options_(std::move(options)) {}

AccountLedgerTransport::~AccountLedgerTransport() { *alive_ = false; }

double AccountLedgerTransport::backoff(int attempt) {
    // One generator per thread, so callers on different threads share no state and need no lock.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    const int power = attempt - 1;
    // Attempt 1 gives 0.5 s and attempt 2 gives 1.0 s, before the random part. An attempt below 1
    // or above 64 has no base, which leaves the random part alone.
    const double base = power >= 64 || power < 0 ? 0.0 : 0.5 * std::ldexp(1.0, power);
    return base + std::uniform_real_distribution<double>(0.0, 0.3)(rng);
}

// On a refusal the completion has already run when this returns nullopt, so the caller just
// returns. On success it is untouched, and the caller may move it into the Exchange.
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
    AppSyncClient client(options_.account.hub(), Document::name, options_.http);
    // The weak pointer expires with the transport. Main-loop steps test it before they use `this`;
    // the worker's read needs just its own copy of the client and the exchange.
    std::weak_ptr<bool> life = alive_;
    worker_.post([this, life, exchange, client] {
        auto read = client.read(exchange->start.bearer);
        MainQueue::post([this, life, exchange, read = std::move(read)] {
            if (life.expired() || exchange->storeLife.expired()) return;
            auto now = SignInBinding::current(options_.account);
            // The user may have signed out or switched accounts during the read, and merging then
            // would put one account's ledger into another's store.
            if (!now || now->binding != exchange->start.binding) {
                Log::line("Orlen ledger: the pull's answer is set aside: it began for " +
                          exchange->start.binding.description() + " and came back to " +
                          (now ? now->binding.description() : std::string("no sign-in")));
                return exchange->finish(std::unexpected(SyncError::accountChanged().description()));
            }
            auto document = Document::decode(read);
            if (!document) return exchange->finish(std::unexpected(Document::sentence(document.error())));
            const LedgerDocument* ledger = Document::ledgerOf(document->decoded);
            // No document, a legacy bundle or an envelope without a ledger is a successful pull
            // that merged nothing.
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

// One round of read, merge and write. A retry repeats the whole round, because after a conflict
// both the version and the ledger read before are out of date.
void AccountLedgerTransport::pushAttempt(std::shared_ptr<Exchange> exchange) {
    AppSyncClient client(options_.account.hub(), Document::name, options_.http);
    std::weak_ptr<bool> life = alive_;
    worker_.post([this, life, exchange, client] {
        auto read = client.read(exchange->start.bearer);
        MainQueue::post([this, life, exchange, client, read = std::move(read)] {
            if (life.expired() || exchange->storeLife.expired()) return;
            const std::string& account = exchange->start.binding.account;
            auto now = SignInBinding::current(options_.account);
            if (!now || now->binding != exchange->start.binding)
                return exchange->finish(std::unexpected(SyncError::accountChanged().description()));
            auto document = Document::decode(read);
            if (!document) return exchange->finish(std::unexpected(Document::sentence(document.error())));

            MacLedger& store = exchange->store;
            try {
                // The merge comes before prepare(), so the payload holds the union; written the
                // other way round, it would drop operations that only the account had.
                if (const LedgerDocument* ledger = Document::ledgerOf(document->decoded))
                    store.mergeFromAccount(*ledger, account);
            } catch (const std::exception& e) {
                return exchange->finish(std::unexpected(std::string(e.what())));
            }
            // The sign-ins half goes back as it came.
            auto prepared = Document::prepare(store, Document::signinsOf(document->decoded), std::nullopt, account);
            if (!prepared) return exchange->finish(std::unexpected(Document::sentence(prepared.error())));
            // The write names the version this round read, so a change by another writer in the
            // meantime shows up as a conflict instead of being overwritten.
            const std::int64_t version = document->version;
            worker_.post([this, life, exchange, client, prepared = std::move(*prepared), version] {
                auto written = client.write(exchange->start.bearer, prepared.payload, prepared.meta, version);
                MainQueue::post([this, life, exchange, written = std::move(written)] {
                    if (life.expired() || exchange->storeLife.expired()) return;
                    if (!written) return exchange->finish(std::unexpected(Document::sentence(Document::failure(written.error()))));
                    if (written->conflict) {
                        // Conflicts on attempts 1 and 2 lead to another round; one on attempt 3
                        // ends the push with the conflict's sentence.
                        if (exchange->attempt >= maxAttempts)
                            return exchange->finish(std::unexpected(SyncError::conflict().description()));
                        // The pause is taken before the increment, so the first conflict waits for
                        // attempt 1: 0.5 to 0.8 s with the default backoff, then 1.0 to 1.3 s
                        // after the second.
                        double wait = options_.pause(exchange->attempt);
                        ++exchange->attempt;
                        options_.time->after(wait, [this, life, exchange] {
                            if (life.expired() || exchange->storeLife.expired()) return;
                            pushAttempt(exchange);
                        });
                        return;
                    }
                    MacLedger& store = exchange->store;
                    // The owner may have changed while the write was under way. The write still
                    // counts as a success, but the store's operations may now belong to another
                    // account, so the outcome is 0 instead of their count.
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
