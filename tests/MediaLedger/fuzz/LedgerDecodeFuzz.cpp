// libFuzzer target: ledger documents and account envelopes from arbitrary bytes.
// Anything may be refused, but nothing may crash, and whatever is accepted must
// hold the ledger's invariants: canonical bytes read back to the same bytes, and
// a ledger's own document always passes its check after merging and compacting,
// and its film queue reads without a refusal. The same bytes, taken as the title
// line, link and date text of a viewing-activity row, parse without a crash.
#include <algorithm>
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
#include "MediaLedger/NetflixActivity.hpp"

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
        const QueueState queue = ledger.queue();
        if (!std::is_sorted(queue.diagnostics.begin(), queue.diagnostics.end())) __builtin_trap();
        for (const auto& [tv, progress] : queue.progress) {
            if (!(ledger.showProgress(tv) == progress)) __builtin_trap();
            std::vector<EpisodeKey> known(progress.ticks.size());
            std::transform(progress.ticks.begin(), progress.ticks.end(), known.begin(), [](const auto& t) { return t.first; });
            if (auto furthest = progress.furthestSeen(known); furthest && !progress.isSeen(*furthest)) __builtin_trap();
            (void)progress.earlierUnseen(known);
        }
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
    {
        std::string_view parts[3];
        std::string_view rest = input;
        for (int i = 0; i < 3; ++i) {
            std::size_t cut = i < 2 ? rest.find('\n') : std::string_view::npos;
            parts[i] = rest.substr(0, cut);
            rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        }
        if (auto entry = NetflixActivity::parse(parts[0], parts[1], parts[2])) {
            if (entry->title.empty()) __builtin_trap();
            if (entry->day && entry->day->size() < 10) __builtin_trap();
        }
    }
    return 0;
}
