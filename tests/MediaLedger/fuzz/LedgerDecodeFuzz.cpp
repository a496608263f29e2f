// libFuzzer target: ledger documents and account envelopes from arbitrary bytes.
// Anything may be refused, but nothing may crash, and whatever is accepted must
// hold the ledger's invariants: canonical bytes read back to the same bytes, and
// a ledger's own document always passes its check after merging and compacting.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "MediaLedger/JsonCursor.hpp"
#include "MediaLedger/JsonTextWriter.hpp"
#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/LedgerEnvelope.hpp"
#include "MediaLedger/LedgerError.hpp"

using namespace orlen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::optional<LedgerDocument> doc;
    try {
        doc = LedgerDocument::decode(input);
    } catch (const JsonDecodingError&) {
    } catch (const LedgerError&) {
    }
    if (doc) {
        // From here on nothing may throw: an exception ends the run as a crash.
        const std::string bytes = doc->canonicalJSON();
        if (LedgerDocument::decode(bytes).canonicalJSON() != bytes) __builtin_trap();
        Ledger ledger("fuzz-mac");
        ledger.merge(*doc);
        if (ledger.merge(*doc) != 0) __builtin_trap();
        ledger.document().validate();
        (void)ledger.materialize().canonicalJSON();
        ledger.compact(3);
        ledger.document().validate();
        Ledger built("fuzz-mac", *doc);
        try {
            (void)built.nextOp(LedgerOpKind::follow, 1, {.show = 1});
        } catch (const LedgerError& e) {
            // Only a clock with no counter left may refuse minting.
            if (e.kind() != LedgerError::Kind::corrupt) __builtin_trap();
        }
    }
    try {
        auto decoded = LedgerEnvelope::decode(input);
        if (auto* envelope = std::get_if<LedgerEnvelope>(&decoded)) {
            auto again = LedgerEnvelope::decode(envelope->encode());
            if (!(again == decoded)) __builtin_trap();
        }
    } catch (const LedgerError&) {
    }
    return 0;
}
