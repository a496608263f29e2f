#pragma once
// The ledger's file and transport form: format tag, operations, clock and
// compaction marks; its check, its reading and its canonical bytes.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "MediaLedger/LedgerOp.hpp"

namespace orlen {

struct LedgerDocument {
    static constexpr const char* kFormat = "orlenledger2";

    std::string format = kFormat;
    std::vector<LedgerOp> ops;
    std::map<std::string, std::int64_t> clock;
    std::map<std::string, std::int64_t> compactedThrough;

    LedgerDocument() = default;
    LedgerDocument(std::vector<LedgerOp> ops, std::map<std::string, std::int64_t> clock,
                   std::map<std::string, std::int64_t> compactedThrough)
        : ops(std::move(ops)), clock(std::move(clock)), compactedThrough(std::move(compactedThrough)) {}

    // Throws LedgerError for the first rule that fails.
    void validate() const;
    // The parts of validate() before and after the ops' own checks (each op's
    // validate() and its id held once), for a caller that checks the ops
    // while it walks them anyway: the format, then the clock and the marks.
    void validateFormat() const;
    void validateCounters() const;
    // Reads JSON bytes (JsonDecodingError) and validates them (LedgerError).
    static LedgerDocument decode(std::string_view bytes);
    // Reads without validating.
    static LedgerDocument read(JsonCursor& cursor);

    // Compact, keys sorted, "/" unescaped, operations in ledger order (the
    // document itself is not changed). Throws JsonEncodingError.
    std::string canonicalJSON() const;
    std::string encode() const { return canonicalJSON(); }
    // The canonical bytes of this document's format and clocks with the
    // operations `each` hands to its callback instead of `ops`, which must come
    // in ledger order (a ledger writes itself without copying its operations).
    using OpSource = std::function<void(const std::function<void(const LedgerOp&)>&)>;
    std::string canonicalJSONWith(std::size_t count, const OpSource& each) const;
    // The structured form with the operations in the document's own order.
    void write(JsonTextWriter& writer, bool sortOps) const;

    bool operator==(const LedgerDocument&) const = default;
};

}  // namespace orlen
