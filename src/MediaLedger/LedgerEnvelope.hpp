#pragma once
// The account's one blob: the sealed channel sign-ins (as text, never looked
// into) and the ledger document, or an older bare version-1 sign-in bundle.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "MediaLedger/LedgerDocument.hpp"

namespace orlen {

struct LedgerEnvelope {
    static constexpr const char* kFormat = "orlenenv1";
    // "ORLENSIGNINS1" and a line feed: the first 14 bytes of a version-1 bundle.
    static constexpr std::string_view kSealedMagic{"ORLENSIGNINS1\n", 14};

    std::string format = kFormat;
    std::optional<std::string> signins;
    std::optional<LedgerDocument> ledger;

    LedgerEnvelope() = default;
    LedgerEnvelope(std::optional<std::string> signins, std::optional<LedgerDocument> ledger)
        : signins(std::move(signins)), ledger(std::move(ledger)) {}

    // The blob read: an envelope, or a bare sign-in bundle byte for byte.
    struct RawSignins {
        std::string blob;
        bool operator==(const RawSignins&) const = default;
    };
    using Decoded = std::variant<LedgerEnvelope, RawSignins>;

    // Compact, keys sorted, "/" written as "\/"; the embedded operations in the
    // document's own order. Throws JsonEncodingError.
    std::string encode() const;
    // Throws LedgerError.
    static Decoded decode(std::string_view blob);

    bool operator==(const LedgerEnvelope&) const = default;
};

}  // namespace orlen
