/*
 * Turns the answer of an app-sync read into a decoded envelope with its version, and the store's
 * ledger back into a payload with metadata for a write. Errors travel as exception_ptr inside
 * std::expected, and sentence() rethrows one to get its text. prepare() chains snapshot(), which
 * reads the store, and encode(), which works from that snapshot alone.
 */
#include "OrlenApp/Ledger/AccountEnvelopeDocument.hpp"

#include <stdexcept>

#include "Core/Base64.hpp"
#include "OrlenAccount/SyncError.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"

namespace orlen {

std::exception_ptr AccountEnvelopeDocument::failure(const AppSyncClient::Failure& failure) {
    if (failure.kind == AppSyncClient::Failure::Kind::http) return std::make_exception_ptr(SyncError::http(failure.status));
    return std::make_exception_ptr(std::runtime_error(failure.description()));
}

std::string AccountEnvelopeDocument::sentence(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "The account operation failed.";
    }
}

std::expected<AccountEnvelopeDocument::Read, std::exception_ptr> AccountEnvelopeDocument::decode(
    const std::expected<AppSyncClient::ReadResult, AppSyncClient::Failure>& read) {
    if (!read) return std::unexpected(failure(read.error()));
    // An absent document is a success, not an error: the version still goes back, so a first write
    // has something to be made against.
    if (!read->exists) return Read{std::nullopt, read->version};
    try {
        return Read{LedgerEnvelope::decode(read->payload), read->version};
    } catch (...) {
        return std::unexpected(std::current_exception());
    }
}

// The pointer leads into `decoded`, so it must not outlive it. A legacy bundle gives null, as does
// an envelope without a ledger.
const LedgerDocument* AccountEnvelopeDocument::ledgerOf(const std::optional<LedgerEnvelope::Decoded>& decoded) {
    if (!decoded) return nullptr;
    const auto* envelope = std::get_if<LedgerEnvelope>(&*decoded);
    return envelope && envelope->ledger ? &*envelope->ledger : nullptr;
}

std::optional<std::string> AccountEnvelopeDocument::signinsOf(const std::optional<LedgerEnvelope::Decoded>& decoded) {
    if (!decoded) return std::nullopt;
    // Raw bytes are turned into base64 here because the envelope carries its sign-ins as text.
    if (const auto* raw = std::get_if<LedgerEnvelope::RawSignins>(&*decoded)) return Base64::encode(asBytes(raw->blob));
    return std::get<LedgerEnvelope>(*decoded).signins;
}

std::expected<AccountEnvelopeDocument::Snapshot, std::exception_ptr> AccountEnvelopeDocument::snapshot(
    MacLedger& store, const std::string& owner) {
    store.ensureOwner();
    // The owner is compared after ensureOwner(), so a stale owner cannot let one account's ledger
    // go out under another.
    if (store.owner() != owner) return std::unexpected(std::make_exception_ptr(SyncError::accountChanged()));
    Snapshot taken{store.ledger().document(), {}};
    // "ops" is counted on the copy just taken, so it agrees with the ledger that encode() writes
    // even if the store changes in between.
    taken.meta = {{"format", LedgerEnvelope::kFormat},
                  {"ops", static_cast<std::int64_t>(taken.ledger.ops.size())},
                  {"device", store.deviceId()}};
    return taken;
}

std::expected<AccountEnvelopeDocument::Write, std::exception_ptr> AccountEnvelopeDocument::encode(
    const Snapshot& snapshot, std::optional<std::string> signins, std::optional<int> channels) {
    Write write;
    try {
        write.payload = LedgerEnvelope(std::move(signins), snapshot.ledger).encode();
    } catch (const std::exception&) {
        return std::unexpected(std::make_exception_ptr(SyncError::empty()));
    }
    write.meta = snapshot.meta;
    // Without a count the key is left out altogether, rather than written as 0 or null.
    if (channels) write.meta["channels"] = *channels;
    return write;
}

std::expected<AccountEnvelopeDocument::Write, std::exception_ptr> AccountEnvelopeDocument::prepare(
    MacLedger& store, std::optional<std::string> signins, std::optional<int> channels, const std::string& owner) {
    auto taken = snapshot(store, owner);
    if (!taken) return std::unexpected(taken.error());
    return encode(*taken, std::move(signins), channels);
}

}  // namespace orlen
