/*
 * Sends this computer's sign-ins to the account's document and fetches them back. `push` collects
 * jars and runs `SignInSync::push` with `readStep` and `writeStep` as its network steps; `pull`
 * reads the document and hands the sealed bundle to `ChannelSignIns::importBundle`. Network calls,
 * sealing and opening run on `worker_`, while the account, ledger and provenance are used on the
 * main thread. The binding is taken at the start and compared again after the slow steps, so data
 * read for one account is not merged after a switch to another. Main-thread continuations stop
 * when `life` has expired.
 */
#include "ChannelSignIns/CloudSignIns.hpp"

#include <cmath>

#include "ChannelKeys/SignInSeal.hpp"
#include "ChannelSignIns/ChannelSignIns.hpp"
#include "Core/Base64.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenAccount/AppSyncClient.hpp"
#include "OrlenAccount/SyncError.hpp"
#include "OrlenApp/Ledger/AccountEnvelopeDocument.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/Clock.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"
#include "SignInSync/SignInProvenance.hpp"

namespace orlen {

using Document = AccountEnvelopeDocument;

namespace {

// Results here carry `std::exception_ptr`, so a `SyncError` travels in the same form as an
// exception caught from another call.
std::exception_ptr error(SyncError e) { return std::make_exception_ptr(std::move(e)); }

bool isAccount(const SignInSealing::Sealing& sealing) {
    return std::holds_alternative<SignInSealing::Account>(sealing);
}

}  // namespace

// One send: its binding and bearer, what it seals with, and the two things
// the steps keep for the end (the last export result and the last error).
struct CloudSignIns::Send {
    // Fixed when the send starts. Requests use this bearer throughout, and later checks compare
    // the account's present binding with this one.
    SignInBinding::Current start;
    SignInSealing::Sealing sealing;
    LockedCopy locked;
    std::function<void(PushResult)> completion;
    // Set only after the server has taken a write, so an attempt that ended in a conflict leaves
    // no result behind.
    std::optional<SignInSealing::ExportResult> lastExport;
    // The sync steps pass on only a sentence as the reason. The exception itself is kept here, so
    // the caller gets the real error.
    std::exception_ptr lastError;
};

CloudSignIns::CloudSignIns(Options options) : options_(std::move(options)) {}

CloudSignIns::~CloudSignIns() { *alive_ = false; }

std::optional<SignInBinding::Current> CloudSignIns::currentBinding() const {
    return SignInBinding::current(options_.account);
}

// False also when there is no binding at all, as after signing out.
bool CloudSignIns::stillBound(const SignInBinding& binding) const {
    auto now = currentBinding();
    return now && now->binding == binding;
}

// Gives the bytes left for the sealed sign-ins beside a ledger of the given size. An empty ledger
// leaves 1960000 / 1.334 / 1.334, which is 1101398 after truncation, and one of 100000 bytes
// leaves 1026435. From 1469266 bytes on the room is negative and the answer is 0; that test must
// come before the cast, as converting a negative number to an unsigned type is undefined.
std::size_t CloudSignIns::budget(std::int64_t ledgerBytes) {
    const double room = (1'960'000.0 / 1.334 - static_cast<double>(ledgerBytes)) / 1.334;
    return room <= 0 ? 0 : static_cast<std::size_t>(std::trunc(room));
}

// Sorts the account's copy into absent, unreadable or held. A document without sign-ins is absent
// but still carries its version for the write that follows. The seal's format decides how it is
// opened: an account-held one opens by itself, and a code-locked one only when this send seals
// with a passphrase that fits.
CloudSignIns::Read CloudSignIns::heldJars(const std::optional<LedgerEnvelope::Decoded>& decoded, std::int64_t version,
                                          const SignInSealing::Sealing& sealing, bool replacesLocked) {
    if (!decoded) return Read::absent(version);
    std::optional<std::string> text = Document::signinsOf(decoded);
    if (!text) return Read::absent(version);
    std::optional<Bytes> sealed = Base64::decode(*text);
    if (!sealed) return Read::unreadable(notBase64);

    std::optional<SignInBundle> bundle;
    if (SignInSeal::isAccountHeld(*sealed)) {
        bundle = SignInSeal::openAccountHeld(*sealed);
        if (!bundle) return Read::unreadable(accountHeldShut);
    } else if (!SignInSeal::isCodeLocked(*sealed)) {
        return Read::unreadable(unknownFormat);
    } else {
        if (const auto* code = std::get_if<SignInSealing::Passphrase>(&sealing)) {
            // A wrong code shows as an exception. It is treated like having no code, so both cases
            // reach the test below with no bundle.
            try {
                bundle = SignInSeal::openBundle(*sealed, code->text);
            } catch (const std::exception&) {
                bundle.reset();
            }
        }
        // Replacing an unopened copy needs both the caller's choice and an account sealing. With a
        // passphrase sealing the flag passed is false even if `replacesLocked` is true.
        if (!bundle)
            return SignInSync::unopenedLockedCopy<SignInBundle::Jar>(version, replacesLocked && isAccount(sealing));
    }
    Jars jars = std::move(bundle->channels);
    // Jars without a host of their own take the bundle's, so their origin is still known once they
    // are merged with jars from elsewhere.
    for (SignInBundle::Jar& jar : jars)
        if (!jar.host) jar.host = bundle->fromHost;
    return Read::held(std::move(jars), version);
}

// Checks the token and then the binding, so being signed out and lacking a sync token give
// different errors. After that the stores are collected, jars with no session are set aside, and
// the rest go through the read, merge and write steps.
void CloudSignIns::push(SignInSealing::Sealing sealing, LockedCopy locked, std::function<void(PushResult)> completion) {
    if (!options_.account.token()) return completion(std::unexpected(error(SyncError::notSignedIn())));
    auto start = currentBinding();
    if (!start) return completion(std::unexpected(error(SyncError::noSyncToken())));
    // The steps outlive this call and run on two threads in turn, so they share one `Send` through
    // a shared pointer.
    auto send = std::make_shared<Send>(Send{*start, std::move(sealing), locked, std::move(completion), {}, {}});
    std::weak_ptr<bool> life = alive_;
    options_.signIns.collect(SiteArchive::Kind::account, [this, life, send](std::optional<Jars> jars) {
        if (life.expired()) return;
        if (!jars) return send->completion(std::unexpected(error(SyncError::unreadable(jarSilent))));
        options_.ledger.ensureOwner();
        const double now = options_.clock->wall();
        Jars mine;
        std::vector<std::string> signedOut;
        // Splits the jars by whether they hold a session now. The move happens only in the first
        // branch, so `jar.id` is still whole in the second. Channels without a session are
        // reported to the provenance and are not among the jars offered.
        for (SignInBundle::Jar& jar : *jars) {
            if (jar.session(now)) mine.push_back(std::move(jar));
            else signedOut.push_back(jar.id);
        }
        if (!signedOut.empty()) options_.provenance.noteSignedOut(signedOut);

        const SignInBinding binding = send->start.binding;
        // The policy's view of this class: it knows nothing of accounts, network or clock and
        // reaches them through these functions.
        SignInSync::Steps<SignInBundle::Jar, SignInBinding> steps{
            .current = [this]() -> std::optional<SignInBinding> {
                auto c = currentBinding();
                return c ? std::optional(c->binding) : std::nullopt;
            },
            .read = [this, send](const SignInBinding&, std::function<void(Read)> next) { readStep(send, std::move(next)); },
            .write =
                [this, send](const SignInBinding&, const Jars& merged, std::int64_t version,
                             std::function<void(SignInSync::Write)> next) { writeStep(send, merged, version, std::move(next)); },
            .id = [](const SignInBundle::Jar& jar) { return jar.id; },
            .session = [clock = options_.clock](const SignInBundle::Jar& jar) { return jar.session(clock->wall()); },
            .travels = [this, account = binding.account](const SignInBundle::Jar& jar) {
                return options_.provenance.travels(jar.id, account);
            },
            .pause =
                [this, life](int attempt, std::function<void()> next) {
                    // The wait grows or shrinks as `options_.pause` decides for the attempt. The
                    // timer may fire after this object has gone, and the attempt is then dropped.
                    options_.time->after(options_.pause(attempt), [life, next = std::move(next)] {
                        if (!life.expired()) next();
                    });
                },
        };
        SignInSync::push<SignInBundle::Jar, SignInBinding>(
            mine, binding, std::move(steps), [send](SignInSync::Outcome outcome, Jars) {
                using Kind = SignInSync::Outcome::Kind;
                switch (outcome.kind) {
                case Kind::sent:
                    return send->completion(send->lastExport.value_or(SignInSealing::ExportResult{}));
                case Kind::conflictsExhausted: return send->completion(std::unexpected(error(SyncError::conflict())));
                case Kind::readFailed:
                case Kind::writeFailed:
                    // The kept exception comes first. The reason text is wrapped in an error only
                    // when no step left one.
                    return send->completion(std::unexpected(
                        send->lastError ? send->lastError : error(SyncError::unreadable(outcome.reason))));
                case Kind::accountChanged:
                    return send->completion(std::unexpected(error(SyncError::accountChanged())));
                }
            });
    });
}

// Hops worker, main, worker, main: the request and its decoding, then the binding check and the
// ledger merge, then opening the seal, then the answer. The ledger is merged before the sign-ins
// are looked at, so it is taken over even if the sealed copy turns out unreadable.
void CloudSignIns::readStep(std::shared_ptr<Send> send, std::function<void(Read)> next) {
    AppSyncClient client(options_.account.hub(), Document::name, options_.http);
    std::weak_ptr<bool> life = alive_;
    worker_.post([this, life, send, client, next = std::move(next)]() mutable {
        auto read = Document::decode(client.read(send->start.bearer));
        MainQueue::post([this, life, send, read = std::move(read), next = std::move(next)]() mutable {
            if (life.expired()) return;
            if (!read) {
                send->lastError = read.error();
                return next(Read::unreadable(Document::sentence(read.error())));
            }
            // The policy's own check ends the send; nothing is merged for another account.
            if (!stillBound(send->start.binding)) return next(Read::absent(0));
            if (const LedgerDocument* ledger = Document::ledgerOf(read->decoded)) {
                try {
                    options_.ledger.mergeFromAccount(*ledger, send->start.binding.account);
                } catch (...) {
                    // A failed merge ends the read as unreadable, so the send does not go on to
                    // write over a ledger it could not take in.
                    send->lastError = std::current_exception();
                    return next(Read::unreadable(Document::sentence(send->lastError)));
                }
            }
            const bool replaces = send->locked == LockedCopy::replace;
            worker_.post([this, life, send, read = std::move(*read), replaces, next = std::move(next)]() mutable {
                Read held = heldJars(read.decoded, read.version, send->sealing, replaces);
                MainQueue::post([life, send, held = std::move(held), next = std::move(next)]() mutable {
                    if (life.expired()) return;
                    if (held.kind == Read::Kind::unreadable) {
                        // The error that names another code is given only when the caller asked
                        // for a report and seals with the account. In the other cases the same
                        // reason goes into a plain unreadable error.
                        send->lastError = held.reason == SignInSync::lockedByAnotherCode &&
                                                  send->locked == LockedCopy::report && isAccount(send->sealing)
                                              ? error(SyncError::lockedByAnotherCode())
                                              : error(SyncError::unreadable(held.reason));
                    }
                    next(std::move(held));
                });
            });
        });
    });
}

void CloudSignIns::writeStep(std::shared_ptr<Send> send, const Jars& jars, std::int64_t version,
                             std::function<void(SignInSync::Write)> next) {
    // The store's part here; the budget (the ledger's encoded size), the seal
    // and the envelope's encoding on the worker.
    auto taken = Document::snapshot(options_.ledger, send->start.binding.account);
    if (!taken) {
        send->lastError = taken.error();
        return next(SignInSync::Write::failed(Document::sentence(taken.error())));
    }
    const double now = options_.clock->wall();
    AppSyncClient client(options_.account.hub(), Document::name, options_.http);
    std::weak_ptr<bool> life = alive_;
    worker_.post([this, life, send, client, jars, version, now, taken = std::move(*taken),
                  next = std::move(next)]() mutable {
        std::expected<std::pair<Document::Write, SignInSealing::ExportResult>, std::exception_ptr> prepared;
        try {
            // The ledger is measured first because the sign-ins get only what it leaves; `seal`
            // takes that room as its limit. Its `channels` go into the envelope, and the whole
            // result is kept for the caller.
            const std::size_t room = budget(MacLedger::envelopeBytes(taken.ledger));
            auto [bytes, result] = SignInSealing::seal(jars, send->sealing, room, options_.host, now);
            auto write = Document::encode(taken, Base64::encode(bytes), result.channels);
            if (write) prepared = std::pair{std::move(*write), std::move(result)};
            else prepared = std::unexpected(write.error());
        } catch (...) {
            prepared = std::unexpected(std::current_exception());
        }
        MainQueue::post([this, life, send, client, version, prepared = std::move(prepared),
                         next = std::move(next)]() mutable {
            if (life.expired()) return;
            // Sealing and encoding failures arrive here in one form, whether thrown or returned.
            if (!prepared) {
                send->lastError = prepared.error();
                return next(SignInSync::Write::failed(Document::sentence(prepared.error())));
            }
            // The ledger's owner is the binding's account still, or nothing goes.
            options_.ledger.ensureOwner();
            // Sealing took time on the worker, and the owner may have changed meanwhile. The
            // snapshot belongs to the starting account, so the test comes just before the upload.
            if (options_.ledger.owner() != send->start.binding.account) {
                send->lastError = error(SyncError::accountChanged());
                return next(SignInSync::Write::failed(Document::sentence(send->lastError)));
            }
            worker_.post([this, life, send, client, prepared = std::move(*prepared), version,
                          next = std::move(next)]() mutable {
                auto& [write, result] = prepared;
                // The version goes with the write so that the server can tell whether the document
                // has changed since. That answer is a conflict and not a failure, and it leaves
                // `lastError` untouched.
                auto written = client.write(send->start.bearer, write.payload, write.meta, version);
                MainQueue::post([life, send, written = std::move(written), result, next = std::move(next)] {
                    if (life.expired()) return;
                    if (!written) {
                        send->lastError = Document::failure(written.error());
                        return next(SignInSync::Write::failed(Document::sentence(send->lastError)));
                    }
                    if (written->conflict) return next(SignInSync::Write::conflict());
                    send->lastExport = result;
                    next(SignInSync::Write::written());
                });
            });
        });
    });
}

// Reads the document on the worker, merges its ledger on the main thread, then imports its
// sign-ins. The ledger is merged before a code is asked for, so cancelling the question leaves
// that merge in place.
void CloudSignIns::pull(Passphrase passphrase, std::function<void(PullResult)> completion) {
    if (!options_.account.token()) return completion(std::unexpected(error(SyncError::notSignedIn())));
    auto start = currentBinding();
    if (!start) return completion(std::unexpected(error(SyncError::noSyncToken())));
    AppSyncClient client(options_.account.hub(), Document::name, options_.http);
    std::weak_ptr<bool> life = alive_;
    worker_.post([this, life, client, start = *start, passphrase = std::move(passphrase),
                  completion = std::move(completion)]() mutable {
        auto read = Document::decode(client.read(start.bearer));
        MainQueue::post([this, life, start, read = std::move(read), passphrase = std::move(passphrase),
                         completion = std::move(completion)]() mutable {
            if (life.expired()) return;
            // Comes before the read's own error, so a change of account during the request is
            // reported as such even if the request failed too.
            if (!stillBound(start.binding)) return completion(std::unexpected(error(SyncError::accountChanged())));
            if (!read) return completion(std::unexpected(read.error()));
            if (!read->decoded) return completion(std::unexpected(error(SyncError::empty())));
            if (const LedgerDocument* ledger = Document::ledgerOf(read->decoded)) {
                try {
                    options_.ledger.mergeFromAccount(*ledger, start.binding.account);
                } catch (...) {
                    return completion(std::unexpected(std::current_exception()));
                }
            }
            std::optional<std::string> text = Document::signinsOf(read->decoded);
            // A document without sign-ins and one whose text is not Base64 both end as empty.
            std::optional<Bytes> sealed = text ? Base64::decode(*text) : std::nullopt;
            if (!sealed) return completion(std::unexpected(error(SyncError::empty())));
            // Must be read before `sealed` is moved into the lambda below.
            const bool accountHeld = SignInSeal::isAccountHeld(*sealed);

            // Continues once the code is known, either at once or when the user answers. No value
            // means the user gave up. The question can stay open for a long time, so the object
            // and the binding are checked again before anything is changed.
            auto import = [this, life, start, sealed = std::move(*sealed),
                           completion = std::move(completion)](std::optional<std::string> code) mutable {
                if (life.expired()) return;
                if (!code) return completion(std::unexpected(error(SyncError::cancelled())));
                if (!stillBound(start.binding)) return completion(std::unexpected(error(SyncError::accountChanged())));
                options_.signIns.importBundle(
                    std::move(*code), std::move(sealed), start.binding.account,
                    [this, life, binding = start.binding] { return !life.expired() && stillBound(binding); },
                    [life, completion = std::move(completion)](ChannelSignIns::ImportResult result) {
                        if (!life.expired()) completion(std::move(result));
                    });
            };
            // An account-held bundle needs no code, so the question is skipped and the import
            // starts straight away.
            if (accountHeld) return import(std::string());
            passphrase(std::move(import));
        });
    });
}

}  // namespace orlen
