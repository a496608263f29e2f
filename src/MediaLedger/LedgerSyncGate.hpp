#pragma once
// Keeps the ledger's transfers with the account one at a time: a pull asked for
// while one runs is owed once it ends; a push asked for meanwhile is turned away.
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

struct LedgerSyncGate {
    enum class Kind { pull, push };
    static const char* toString(Kind kind) { return kind == Kind::pull ? "pull" : "push"; }
    static std::optional<Kind> kindFrom(std::string_view text);

    struct Running {
        Kind kind;
        std::string owner;
        bool operator==(const Running&) const = default;
    };

    std::optional<Running> running;
    bool pullAsked = false;

    // True when the caller may start the transfer.
    bool begin(Kind kind, std::string owner);
    // Called when the running transfer ends; the owner a pull is now owed for.
    std::optional<std::string> finish(std::optional<std::string> liveOwner);

    bool operator==(const LedgerSyncGate&) const = default;
};

}  // namespace orlen
