/*
 * Maps an optional owner id to a file name, a device id and a pending key, and decides how a
 * ledger is to be opened. An absent owner stands for the signed-out ledger throughout. The plan
 * touches no file itself: it asks the file system what exists and returns a description for the
 * caller to act on.
 */
#include "MediaLedger/LedgerOwnership.hpp"

#include "I18n/Utf8.hpp"

namespace orlen {
namespace {

// Whether the folder holds an account's ledger file; nothing when the folder
// cannot be listed.
std::optional<bool> accountLogListing(const std::filesystem::path& folder, const LedgerFileSystem& fs) {
    auto names = fs.list(folder);
    if (!names) return std::nullopt;
    for (const auto& name : *names)
        if (name.starts_with(LedgerOwnership::kAccountPrefix)) return true;
    return false;
}

}  // namespace

bool LedgerFileSystem::exists(const std::filesystem::path& path) const {
    std::error_code ec;
    // With an error code passed in, a query that fails returns false instead of throwing, so such
    // a path reads as absent.
    return std::filesystem::exists(path, ec);
}

std::optional<std::vector<std::string>> LedgerFileSystem::list(const std::filesystem::path& folder) const {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    for (; it != end; it.increment(ec)) {
        if (ec) return std::nullopt;
        names.push_back(it->path().filename().string());
    }
    // A failed increment turns the iterator into the end one and leaves the loop, so the error has
    // to be looked at once more here; otherwise a partial list would pass as complete.
    if (ec) return std::nullopt;
    return names;
}

const LedgerFileSystem& LedgerFileSystem::standard() {
    static const LedgerFileSystem shared;
    return shared;
}

bool LedgerOwnership::isValidOwner(std::string_view owner) {
    // Digits and lower-case a to f keep separators and dots out of the file name built from the
    // owner. "0123abcd" passes, "0123ABCD" does not.
    if (owner.size() < 8 || owner.size() > 64) return false;
    for (char c : owner)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::optional<std::string> LedgerOwnership::fileName(std::optional<std::string_view> owner) {
    if (!owner) return std::string(kLocalFileName);
    if (!isValidOwner(*owner)) return std::nullopt;
    return std::string(kAccountPrefix) + std::string(*owner) + ".json";
}

std::string LedgerOwnership::deviceID(std::string_view base, std::optional<std::string_view> owner,
                                      bool accountLogExists) {
    if (owner) {
        // The first six characters (not bytes) of the owner.
        auto bytes = reinterpret_cast<const unsigned char*>(owner->data());
        std::size_t i = 0, characters = 0;
        while (i < owner->size() && characters < 6) {
            std::size_t len = unicode::sequenceLength(bytes + i, owner->size() - i);
            // A length of 0 still moves on one byte, so the loop ends on malformed text too. Base
            // "mac" with owner "0123456789ab" gives "mac-012345".
            i += len == 0 ? 1 : len;
            ++characters;
        }
        return std::string(base) + "-" + std::string(owner->substr(0, i));
    }
    if (accountLogExists) return std::string(base) + "-local";
    return std::string(base);
}

std::string LedgerOwnership::pendingKey(std::optional<std::string_view> owner) {
    return owner ? std::string(*owner) : std::string("local");
}

bool LedgerOwnership::mayCarry(std::optional<std::string_view> partitionOwner, std::string_view account) {
    return partitionOwner && *partitionOwner == account;
}

bool LedgerOwnership::anyAccountLog(const std::filesystem::path& folder, const LedgerFileSystem& fs) {
    return accountLogListing(folder, fs).value_or(false);
}

LedgerOwnership::Open LedgerOwnership::plan(std::optional<std::string_view> owner,
                                            const std::filesystem::path& folder, const LedgerFileSystem& fs) {
    if (owner && !isValidOwner(*owner)) return Open::refused();
    // The dereference relies on the check above: fileName yields nothing for an invalid owner
    // alone.
    std::filesystem::path target = folder / *fileName(owner);
    if (fs.exists(target)) return Open::own(target);
    if (owner) {
        std::filesystem::path local = folder / kLocalFileName;
        // Compared with a present false, so a failed listing falls through to a fresh file.
        // anyAccountLog would fold that failure into false and cannot be used here.
        if (fs.exists(local) && accountLogListing(folder, fs) == std::optional<bool>(false))
            return Open::adoptLocal(local, target);
    }
    return Open::fresh(target);
}

}  // namespace orlen
