// The key rules of the TMDB client, which need no client: the names of the
// key sources, the masked form, the key file, and the one-request key test.
#include <fstream>
#include <sstream>

#include "I18n/Graphemes.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MediaMetadata/ProviderRetry.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "Platform/Environment.hpp"
#include "Platform/HttpClient.hpp"

namespace orlen {

std::optional<std::string> TMDB::trimmedKey(std::string_view raw) {
    // The bytes must be valid UTF-8 before the trim reads them as characters. " abc\n" gives
    // "abc"; blank text gives none.
    if (!unicode::isValidUTF8(raw)) return std::nullopt;
    std::string_view trimmed = unicode::trimWhiteSpace(raw);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::string_view TMDB::rawValue(KeySource source) {
    switch (source) {
        case KeySource::environment: return "environment";
        case KeySource::keychain: return "keychain";
        case KeySource::file: return "file";
    }
    return "file";
}

// The inverse of rawValue by exact match, so "File" gives none. A new source must join this list,
// or its raw value will not read back.
std::optional<TMDB::KeySource> TMDB::keySource(std::string_view raw) {
    for (KeySource s : {KeySource::environment, KeySource::keychain, KeySource::file})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

std::string TMDB::humanDescription(KeySource source) {
    switch (source) {
        case KeySource::environment: return "from the TMDB_API_KEY environment variable";
        case KeySource::keychain: return "stored in your keyring";
        case KeySource::file: return "from a tmdb-key.txt file";
    }
    return {};
}

std::optional<std::string> TMDB::keyFromDisk() {
    // Binary mode hands the bytes to trimmedKey unchanged, which drops a final line break. A file
    // that is missing, unreadable or blank gives none.
    std::ifstream in(Environment::dataHome() / "Orlen" / "tmdb-key.txt", std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return trimmedKey(text.str());
}

std::string TMDB::masked(std::string_view key) {
    std::string out;
    // The number of bullets is fixed, so the masked form does not tell how long the key is.
    for (int i = 0; i < 8; ++i) out += "\u2022";
    std::size_t count = unicode::graphemeCount(key);
    if (count < 4) return out;
    // The cut is counted in graphemes but made in bytes: for a key of 32 graphemes the head is the
    // first 28, and its byte size is where the last four begin, so no character is split.
    std::string_view head = unicode::graphemePrefix(key, count - 4);
    out += key.substr(head.size());
    return out;
}

ProviderKeyState TMDB::keyState(const std::string& key, HttpClient& session, double timeout,
                                const Endpoints& endpoints) {
    HttpClient::Request request;
    request.url = endpoints.apiRoot() + "configuration?" + HttpClient::query({{"api_key", key}});
    request.totalLimit = timeout + 2.0;
    HttpClient::Response response = session.get(request);
    // A 404 is settled here as a bad key; every other status is left to ProviderRetry.
    if (response.status == 404) return ProviderKeyState::invalid;
    return ProviderRetry::state(response.status, std::nullopt, false);
}

TMDB::KeyCheck TMDB::checkOf(ProviderKeyState state) {
    if (state == ProviderKeyState::works) return KeyCheck::works;
    if (state == ProviderKeyState::invalid) return KeyCheck::rejected;
    // Every state but works and invalid lands here, so a key is called rejected only when the test
    // found it invalid.
    return KeyCheck::unreachable;
}

// Tests a key handed in by the caller, whatever key is installed, with a client that lives for
// this one request.
TMDB::KeyCheck TMDB::validate(const std::string& key, double timeout, const Endpoints& endpoints) {
    HttpClient session;
    return checkOf(keyState(key, session, timeout, endpoints));
}

}  // namespace orlen
