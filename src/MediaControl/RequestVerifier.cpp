/*
 * Decides whether a signed control request is accepted, and from which pairing. Each check relies
 * on those before it: the headers name the device, the device gives the key, the key is used to
 * test the signature, and only then is the nonce recorded. A refusal is logged and thrown in one
 * place, so code after a check can count on what it established. Verifying changes no member but
 * the nonce record.
 */
#include "MediaControl/RequestVerifier.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlLog.hpp"
#include "MediaControl/ControlSignature.hpp"
#include "MediaControl/RequestSigner.hpp"

namespace orlen {
namespace {

// Folds ASCII letters only, so the result doesn't depend on the locale; other bytes must match
// exactly.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The lower-case name is tried first; the scan then takes the first match in map order, in which
// capitals sort before small letters. The pointer refers into `headers` and lives no longer than
// that map.
const std::string* header(const RequestVerifier::Headers& headers, std::string_view lowerName) {
    auto exact = headers.find(std::string(lowerName));
    if (exact != headers.end()) return &exact->second;
    for (const auto& [name, value] : headers)
        if (sameName(name, lowerName)) return &value;
    return nullptr;
}

[[noreturn]] void refuse(std::string_view method, std::string_view path, const std::string& reason, ControlError error) {
    std::string line = "refused ";
    line += method;
    line += ' ';
    line += path;
    line += reason;
    ControlLog::note(line);
    throw error;
}

}  // namespace

std::optional<std::int64_t> RequestVerifier::parseTimestamp(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // A second sign fails here, so "+-5" is refused.
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    // Read the magnitude unsigned so the most negative value parses too.
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        if (magnitude > maxPositive) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive + 1) return std::nullopt;
    // "-9223372036854775808" has magnitude 2^63, one above maxPositive. Unsigned subtraction from
    // zero wraps without overflow, and the cast gives the signed minimum.
    return static_cast<std::int64_t>(std::uint64_t{0} - magnitude);
}

bool RequestVerifier::isValidHmacSha256Signature(ByteView signature, ByteView key, std::string_view signing) {
    return ControlBytes::isValidHmacSha256(signature, key, asBytes(signing));
}

// A timestamp is accepted from `window` before it to `window` after it, hence the 2 * window for
// nonces: with a window of 30, a request signed at 1000 passes from 970 to 1030. `nonces_` is
// built before `window_`, so it takes the parameter, not the member.
RequestVerifier::RequestVerifier(std::shared_ptr<const PairingStore> store, double window, double replayWindow, Now now,
                                 SignatureRule signatureRule)
    : store_(std::move(store)),
      nonces_(replayWindow, static_cast<std::size_t>(ControlLimits::maxNoncesPerDevice), 2 * window),
      window_(window),
      now_(std::move(now)),
      signatureRule_(std::move(signatureRule)) {
    if (!now_) throw std::invalid_argument("RequestVerifier: no clock was given");
    if (!signatureRule_) signatureRule_ = &RequestVerifier::isValidHmacSha256Signature;
    // Timestamps are whole seconds, so the floor keeps requests signed within the starting second:
    // a start at 1000.7 gives 999, which admits 999 and refuses 998.
    notBefore_ = std::floor(now_()) - 1;
}

Pairing RequestVerifier::verify(std::string_view method, std::string_view path, const Headers& headers,
                                std::string_view body) {
    using K = ControlError::Kind;
    if (header(headers, "origin") || header(headers, "referer"))
        refuse(method, path, ": browser origin", ControlError::of(K::browserOrigin));

    auto size = static_cast<std::int64_t>(body.size());
    if (size > ControlLimits::maxBodyBytes)
        refuse(method, path, ": body " + std::to_string(size) + " > " + std::to_string(ControlLimits::maxBodyBytes),
               ControlError::bodyTooLarge(size));

    const std::string* device = header(headers, "x-orlen-device");
    const std::string* tsText = header(headers, "x-orlen-ts");
    const std::string* nonce = header(headers, "x-orlen-nonce");
    const std::string* sigText = header(headers, "x-orlen-sig");
    std::optional<std::int64_t> ts = tsText ? parseTimestamp(*tsText) : std::nullopt;
    if (!device || !nonce || !sigText || !ts)
        refuse(method, path, ": missing signature headers", ControlError::of(K::missingSignatureHeaders));

    std::optional<Pairing> pairing = store_->pairing(*device);
    std::optional<Bytes> key = pairing ? store_->key(*device) : std::nullopt;
    if (!pairing || !key) refuse(method, path, ": unknown device " + *device, ControlError::of(K::unknownDevice));

    // In floating point the difference cannot overflow, whatever the timestamp.
    double skew = std::fabs(now_() - static_cast<double>(*ts));
    // Written as a negation so that a NaN skew is refused too.
    if (!(skew <= window_))
        refuse(method, path, ": stale timestamp, skew " + std::to_string(wholeSeconds(skew)) + "s",
               ControlError::of(K::staleTimestamp));
    if (static_cast<double>(*ts) < notBefore_)
        refuse(method, path, ": signed before this computer's remote started", ControlError::of(K::staleTimestamp));

    std::optional<Bytes> signature = ControlBytes::fromBase64URL(*sigText);
    if (!signature) refuse(method, path, ": unreadable signature", ControlError::of(K::badSignature));

    std::string signing = ControlSignature::signingString(method, path, *ts, *nonce, body);
    if (!signatureRule_(*signature, *key, signing)) {
        // The log line carries digest prefixes rather than the key or the signed text, enough to
        // compare both sides when a signature differs.
        std::string input = SHA256Digest::of(signing).hexString().substr(0, 8);
        refuse(method, path,
               ": bad signature from " + *device + " (this computer holds key " + pairing->keyHash.substr(0, 8) +
                   "; input " + input + "; body " + std::to_string(size) + " B)",
               ControlError::of(K::badSignature));
    }

    // Must come last: admitting the nonce earlier would let a forged request use it up, and the
    // genuine one would then be refused as a replay.
    if (!nonces_.admit(*device, *nonce, now_()))
        refuse(method, path, ": replayed nonce", ControlError::of(K::replayedNonce));
    return *pairing;
}

}  // namespace orlen
