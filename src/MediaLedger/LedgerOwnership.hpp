#pragma once
// Which ledger file in the support folder belongs to which account owner, the
// device id this machine writes under for that owner, and the plan for opening
// a ledger: the owner's file, a fresh one, the signed-out ledger handed to the
// first account, or a refusal.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

// What the ownership rules ask of the file system; tests can stand in for it.
class LedgerFileSystem {
public:
    virtual ~LedgerFileSystem() = default;
    virtual bool exists(const std::filesystem::path& path) const;
    // The entry names of a folder (one level), or nothing when it cannot be listed.
    virtual std::optional<std::vector<std::string>> list(const std::filesystem::path& folder) const;
    static const LedgerFileSystem& standard();
};

struct LedgerOwnership {
    static constexpr const char* kLocalFileName = "ledger.json";
    static constexpr const char* kAccountPrefix = "ledger-account-";

    struct Open {
        enum class Kind { own, fresh, adoptLocal, refused };
        Kind kind = Kind::refused;
        std::filesystem::path location;  // own, fresh: the file; adoptLocal: where it goes
        std::filesystem::path from;      // adoptLocal: the signed-out "ledger.json"

        static Open own(std::filesystem::path p) { return {Kind::own, std::move(p), {}}; }
        static Open fresh(std::filesystem::path p) { return {Kind::fresh, std::move(p), {}}; }
        static Open adoptLocal(std::filesystem::path from, std::filesystem::path to) {
            return {Kind::adoptLocal, std::move(to), std::move(from)};
        }
        static Open refused() { return {}; }
        bool operator==(const Open&) const = default;
    };

    static bool isValidOwner(std::string_view owner);
    static std::optional<std::string> fileName(std::optional<std::string_view> owner);
    static std::string deviceID(std::string_view base, std::optional<std::string_view> owner, bool accountLogExists);
    static std::string pendingKey(std::optional<std::string_view> owner);
    static bool mayCarry(std::optional<std::string_view> partitionOwner, std::string_view account);

    // True when some entry's name begins with "ledger-account-"; a folder that
    // cannot be listed counts as holding none.
    static bool anyAccountLog(const std::filesystem::path& folder,
                              const LedgerFileSystem& fileSystem = LedgerFileSystem::standard());
    // A folder that cannot be listed never leads to adoption: it may hold another
    // account's history.
    static Open plan(std::optional<std::string_view> owner, const std::filesystem::path& folder,
                     const LedgerFileSystem& fileSystem = LedgerFileSystem::standard());
};

}  // namespace orlen
