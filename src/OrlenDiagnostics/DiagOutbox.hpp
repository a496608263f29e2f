#pragma once
// The spool between the hub, which builds reports, and the transport, which
// uploads them: the folder "outbox" in the diagnostics folder (0700). An item
// named N is its body "N.json" (the report's bytes exactly as they will be
// uploaded) and its metadata "N.meta" ({"attempts","createdAt","reason"} and,
// once a support code came back that the code file could not keep, "code").
// Both are written whole through DiagFiles (0600 temporary files), the body
// first, so a listing never shows an item with a missing or partial body.
//
// The outbox refuses a report that does not validate, is larger than 64 KiB
// or that the scrubber flags, keeps at most five items (the oldest without a
// held code go first), and deletes stray and half-written files whenever it
// lists itself. It holds no lock and nothing in memory: callers keep their
// calls in sequence.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrlenDiagnostics/DiagScrubber.hpp"
#include "OrlenDiagnostics/DiagnosticsBundle.hpp"

namespace orlen {

class DiagOutbox {
public:
    static constexpr std::int64_t maxFiles = 5;
    static constexpr std::int64_t maxBytes = 65'536;
    static constexpr std::int64_t maxAttempts = 3;
    static constexpr const char* folderName = "outbox";

    struct Meta {
        std::int64_t attempts = 0;
        double createdAt = 0;  // seconds since 1970
        DiagReason reason;
        std::optional<std::string> code;

        bool operator==(const Meta&) const = default;
    };

    struct Item {
        std::string name;
        std::filesystem::path bodyURL;
        Meta meta;

        bool operator==(const Item&) const = default;
    };

    struct EnqueueError {
        enum class Kind { schema, blocked, tooLarge, write, badName };
        Kind kind = Kind::write;
        std::string schema;                  // schema: the validation's sentence
        std::vector<DiagScrubber::Hit> hits;  // blocked
        std::int64_t size = 0;               // tooLarge: the body's length

        bool operator==(const EnqueueError&) const = default;
    };

    DiagOutbox(std::filesystem::path dir, DiagSabotage sabotage);

    const std::filesystem::path& dir() const { return dir_; }

    // "unclean-" or "request-" and 1 to 48 ASCII letters, digits or "-".
    static bool validName(std::string_view name);

    // Spools `bundle` as `name`. With `ifAbsent`, an item of that name already
    // spooled is returned unchanged and nothing is written; without, it is
    // replaced (attempts back to 0, no code).
    std::expected<Item, EnqueueError> enqueue(const DiagnosticsBundle& bundle, const std::string& name, double now,
                                              bool ifAbsent) const;
    // The valid items, oldest first (equal times by name); deletes leftovers.
    std::vector<Item> items() const;
    std::optional<Item> item(const std::string& name) const;
    void remove(const std::string& name) const;
    // The new attempt count; `write` when there is no such item or the
    // metadata could not be written.
    std::expected<std::int64_t, EnqueueError> bumpAttempt(const std::string& name) const;
    bool keepCode(const std::string& name, const std::string& code) const;

private:
    std::filesystem::path bodyPath(std::string_view name) const;
    std::filesystem::path metaPath(std::string_view name) const;
    // `durable`: flushed to the disk before it counts as written (a received
    // code or an attempt must survive a power cut; a new report's first
    // metadata need not, as its body does not).
    bool writeMeta(const std::string& name, const Meta& meta, bool durable = true) const;
    void evict() const;

    std::filesystem::path dir_;
    DiagSabotage sabotage_;
};

}  // namespace orlen
