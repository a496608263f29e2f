#pragma once
// The account's app-sync document "orlen-player" as its two writers use it
// (the ledger transport and the sign-ins' cloud sync): a read decoded into
// the envelope (or a legacy bare sign-ins bundle) with its version, and the
// payload and metadata of a write that always carries the current ledger.
// The exchanges themselves are the caller's, on its own worker.
#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "MediaLedger/LedgerEnvelope.hpp"
#include "OrlenAccount/AppSyncClient.hpp"

namespace orlen {

class MacLedger;

struct AccountEnvelopeDocument {
    static constexpr const char* name = "orlen-player";

    // The decoded document (none for an account that holds none) and the
    // version to write against.
    struct Read {
        std::optional<LedgerEnvelope::Decoded> decoded;
        std::int64_t version = 0;
    };
    // A client failure as SyncError::http or the client's own sentence; a
    // payload that does not decode as the decoder's error.
    static std::expected<Read, std::exception_ptr> decode(
        const std::expected<AppSyncClient::ReadResult, AppSyncClient::Failure>& read);
    static std::exception_ptr failure(const AppSyncClient::Failure& failure);
    // The sentence of an error of these operations.
    static std::string sentence(const std::exception_ptr& error);

    // The envelope's ledger document, when it has one.
    static const LedgerDocument* ledgerOf(const std::optional<LedgerEnvelope::Decoded>& decoded);
    // The sign-ins half as base64 text: a legacy bundle's bytes encoded, an
    // envelope's text unchanged; none when there is none.
    static std::optional<std::string> signinsOf(const std::optional<LedgerEnvelope::Decoded>& decoded);

    struct Write {
        std::string payload;
        nlohmann::json meta;  // "format", "ops", "device", and "channels" when given
    };
    // Main loop. The envelope of `signins` beside the store's current ledger,
    // once the store's owner is re-derived and still `owner`:
    // SyncError::accountChanged when it is not, SyncError::empty when the
    // envelope does not encode.
    static std::expected<Write, std::exception_ptr> prepare(MacLedger& store, std::optional<std::string> signins,
                                                            std::optional<int> channels, const std::string& owner);

    // The same in two halves, so the encoding can leave the main loop: the
    // store's part (main loop), then the envelope's encoding (any thread).
    struct Snapshot {
        LedgerDocument ledger;
        nlohmann::json meta;  // without "channels"
    };
    static std::expected<Snapshot, std::exception_ptr> snapshot(MacLedger& store, const std::string& owner);
    static std::expected<Write, std::exception_ptr> encode(const Snapshot& snapshot, std::optional<std::string> signins,
                                                           std::optional<int> channels);
};

}  // namespace orlen
