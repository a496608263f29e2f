/*
 * Replaces a probe's reading with a forced one when a marker file asks for it, and passes the
 * probe's reading through otherwise. reading() takes the parsed marker from window(), which caches
 * it, then looks up the claim and hands both to QXSurvivalCore::forcedReading() for the result.
 * Both files are read through trustedBytes(), so the same limits apply to each.
 */
#include "PermissionKit/QXForcedWindowSwitch.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "PermissionKit/QXPermissionState.hpp"
#include "Platform/AppIdentity.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/PrivateFile.hpp"

namespace qx {

QXForcedWindowSwitch::QXForcedWindowSwitch(Services services)
    : s_(services),
      freshCopy_(std::find(s_.identity.arguments.begin(), s_.identity.arguments.end(), freshCopyFlag) !=
                 s_.identity.arguments.end()) {}

std::filesystem::path QXForcedWindowSwitch::markerPath() const { return s_.state.besideRecord(markerName); }

std::filesystem::path QXForcedWindowSwitch::claimPath() const { return s_.state.besideRecord(claimName); }

std::optional<std::string> QXForcedWindowSwitch::trustedBytes(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    return orlen::PrivateFile::readOwn(path, QXSurvivalCore::maxHookFileBytes).text;
}

std::optional<int> QXForcedWindowSwitch::parseClaim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    // std::from_chars accepts a minus but not a plus, so one plus is dropped by hand: "+12" gives
    // 12, while "++12" gives none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12 34" is refused and not read as 12.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Parsing into a wider type lets 4294967296 be recognised and refused here; the cast alone
    // would turn it into 0.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

const std::optional<QXSurvivalCore::ForcedWindow>& QXForcedWindowSwitch::window() {
    const double now = s_.clock.monotonic();
    // The outer optional is empty until the first read, the inner one when the marker gave nothing
    // usable. A clock reading earlier than the stored time also forces a new read, since a
    // negative age would otherwise keep the old parse alive.
    if (!cache_ || now - cache_->second > cacheSeconds || now < cache_->second)
        cache_.emplace(QXSurvivalCore::parseForcedWindow(trustedBytes(markerPath())), now);
    return cache_->first;
}

bool QXForcedWindowSwitch::reading(bool real, std::string_view id) {
    if (!s_.testMachine) return real;
    const auto& marker = window();
    if (!marker) return real;
    const auto claimFile = claimPath();
    std::optional<int> claimant;
    // Unlike the marker, the claim is not cached: another process may have written it since the
    // last call.
    if (auto text = trustedBytes(claimFile)) claimant = parseClaim(*text);
    if (!claimant && !freshCopy_ && (marker->window == "a" || marker->window == "b")) {
        // A failed write still leaves this process the claimant for this call.
        orlen::AtomicFile::replace(claimFile, std::to_string(s_.pid), {.mode = 0600, .durable = false});
        claimant = s_.pid;
    }
    return QXSurvivalCore::forcedReading(real, id, freshCopy_, s_.pid, claimant, s_.clock.wall(), marker,
                                         s_.testMachine, markerPath().string(), s_.identity.installPrefix.string());
}

}  // namespace qx
