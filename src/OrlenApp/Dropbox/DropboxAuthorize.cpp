/*
 * Makes the values of one sign-in attempt and checks the link that comes back. The authorize page
 * is given the challenge and the state, while the verifier stays out of its address for the later
 * token exchange. Nothing is remembered here between calls, so the caller must keep the Attempt
 * until its callback arrives and pass the same state to acceptedCode.
 */
#include "Dropbox/DropboxAuthorize.hpp"

#include "ChannelKeys/UrlParts.hpp"
#include "Core/Base64.hpp"
#include "Core/Bytes.hpp"
#include "Core/Hex.hpp"
#include "Core/PercentEscape.hpp"
#include "Core/Sha256.hpp"
#include "Platform/HttpClient.hpp"

namespace orlen {

namespace {

// Gathers every differing bit before deciding, so the time taken does not tell where the first
// mismatch lies. Only a length mismatch returns early.
bool sameInConstantTime(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

}  // namespace

std::string DropboxAuthorize::randomURLSafe(std::size_t bytes) { return Base64::encodeURL(randomBytes(bytes)); }

std::string DropboxAuthorize::challenge(std::string_view verifier) {
    // Hashes the verifier's text as sent, not the random bytes behind it; the 32-byte digest
    // becomes 43 characters.
    auto digest = Sha256::of(verifier);
    return Base64::encodeURL(ByteView(digest.data(), digest.size()));
}

DropboxAuthorize::Attempt DropboxAuthorize::newAttempt() {
    Attempt attempt;
    // 64 bytes are 512 bits, at 6 bits a character 86 characters, within the 43 to 128 that PKCE
    // allows.
    attempt.verifier = randomURLSafe(64);
    attempt.challenge = challenge(attempt.verifier);
    attempt.state = randomURLSafe(24);
    return attempt;
}

std::string DropboxAuthorize::page(const ServiceBase& web, std::string_view appKey, const Attempt& attempt) {
    return web.origin() + "/oauth2/authorize?" +
           HttpClient::query({{"client_id", std::string(appKey)},
                              {"response_type", "code"},
                              {"code_challenge", attempt.challenge},
                              {"code_challenge_method", "S256"},
                              {"token_access_type", "offline"},
                              {"redirect_uri", std::string(redirectURI)},
                              {"state", attempt.state}});
}

std::optional<std::string> DropboxAuthorize::acceptedCode(std::string_view link, std::string_view state) {
    auto parts = UrlParts::parse(link);
    if (!parts || parts->scheme != callbackScheme || parts->host != callbackHost || !parts->query) return std::nullopt;
    std::optional<std::string> givenState, code;
    std::string_view query = *parts->query;
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        // Without a further "&" the rest becomes empty, which ends the loop after this last pair.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        auto eq = pair.find('=');
        auto name = percentUnescaped(pair.substr(0, eq));
        auto value = percentUnescaped(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        // A pair that cannot be unescaped is skipped without rejecting the link.
        if (!name || !value) continue;
        // The first of repeated names counts: "state=a&state=b" is judged by "a".
        if (*name == "state" && !givenState) givenState = *value;
        if (*name == "code" && !code) code = *value;
    }
    if (!givenState || !sameInConstantTime(*givenState, state) || !code || code->empty()) return std::nullopt;
    return code;
}

std::string DropboxAuthorize::formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        // Names go out unescaped, so callers must pass plain ones.
        out += name + "=" + percentEscaped(value, isAlphanumericByte);
    }
    return out;
}

}  // namespace orlen
