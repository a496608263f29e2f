/*
 * Builds a JSON text that pairs fixed inputs with what the control protocol's codec, link reader,
 * signer, verifier and HTTP reader make of them, and checks a stored copy of that text. Each
 * section function returns an array, and vectorsText joins the arrays into one document.
 * checkVectors makes that document afresh, compares it byte for byte with the file, recomputes the
 * stored signatures with OpenSSL and then has checkLabels compare the label file in the same
 * folder. The key, device, ids, nonces and clock are constants, so two runs of the same code write
 * the same bytes; a value that varied between runs would break the comparison.
 */
#include "KitVectors.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "ControlNetwork/InMemoryPairingStore.hpp"
#include "Core/Hex.hpp"
#include "Core/Json.hpp"
#include "MediaControl/ControlBytes.hpp"
#include "MediaControl/ControlCodec.hpp"
#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlHTTP.hpp"
#include "MediaControl/ControlProtocolLabels.hpp"
#include "MediaControl/ControlSignature.hpp"
#include "MediaControl/PairingLink.hpp"
#include "MediaControl/RequestVerifier.hpp"

namespace orlen::kit {
namespace {

using Json = nlohmann::json;

// Dereferenced while statics are initialised, before a bad literal could be reported, so it must
// stay valid hex. Its 64 digits give 32 bytes.
const Bytes vectorKey = *Hex::decode("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
constexpr const char* vectorDevice = "8C1A2B3D-vectors";
// A run of members without braces; request() adds the braces and the comma. Inputs that need
// another id or version are written out whole instead.
constexpr const char* vectorId = "\"id\":\"3F2504E0-4F89-41D3-9A0C-0305E82C3301\",\"v\":1";

// A request body with the fixed id around `members`.
std::string request(const std::string& members) { return "{" + std::string(vectorId) + "," + members + "}"; }

// Decodes a body and encodes the result again, so the vector shows the form the codec itself
// writes, not just that the body was taken. A refusal is an outcome too, kept as its wire code and
// HTTP status. An exception other than ControlError passes through and ends the making of the
// vectors.
Json decodeOutcome(const std::string& body) {
    try {
        ControlRequest decoded = ControlCodec::decodeRequest(body);
        return {{"bytes", ControlCodec::encode(decoded).value_or("")}};
    } catch (const ControlError& e) {
        return {{"error", e.wireCode()}, {"status", e.httpStatus()}};
    }
}

// Inputs are kept as raw text beside their outcome because spellings such as 5.0 and "+5" are the
// point of some cases. The array follows the order of this list, so adding, moving or editing an
// entry changes the text and the stored file has to be written again.
Json commands() {
    const std::vector<std::string> inputs = {
        request(R"("cmd":"seek","by":-10)"),
        request(R"("cmd":"openChannel","channel":"netflix")"),
        request(R"("cmd":"text","text":"Dune")"),
        request(R"("cmd":"television","on":true)"),
        request(R"("cmd":"nav","text":"up")"),
        request(R"("cmd":"openSurface","text":"home")"),
        request(R"("cmd":"pointer","dx":3,"dy":-4)"),
        request(R"("cmd":"click","text":"left")"),
        request(R"("cmd":"scroll","dx":0,"dy":12)"),
        request(R"("cmd":"siriRemote","action":"pair","op":"9b2f7a10-1c2d-4e5f-8a9b-0c1d2e3f4a5b")"),
        request(R"("cmd":"device","target":"sonos-9f2c41d0","action":"volume","by":-3)"),
        request(R"("cmd":"playPause")"),
        request(R"("cmd":"state")"),
        request(R"("cmd":"sidebar")"),
        // Edges: version, numbers, case, unknown words.
        R"({"cmd":"state","id":"3f2504e0-4f89-41d3-9a0c-0305e82c3301","v":null})",
        request(R"("cmd":"seek","by":5.0)"),
        request(R"("cmd":"seek","by":"+5")"),
        request(R"("cmd":"nav","text":"Up")"),
        request(R"("cmd":"device","target":"tv","action":"power")"),
        request(R"("cmd":"fly")"),
        R"({"cmd":"state","id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","v":2})",
    };
    Json out = Json::array();
    for (const auto& input : inputs) out.push_back({{"input", input}, {"outcome", decodeOutcome(input)}});
    return out;
}

Json states() {
    const std::vector<std::string> inputs = {
        R"({"channel":"netflix","note":"seek","paused":false,"t":12.5,"title":"Dune"})",
        R"({"note":"state","unknown":1})",
        R"({"paused":"no"})",
        "[]",
        "",
    };
    Json out = Json::array();
    for (const auto& input : inputs) {
        auto state = ControlCodec::decodeState(input);
        // A text that does not decode is written as null, which stays distinct from the empty
        // string written when a decoded state cannot be encoded.
        out.push_back({{"input", input}, {"decoded", state ? Json(ControlCodec::encode(*state).value_or("")) : Json()}});
    }
    return out;
}

Json links() {
    const std::vector<std::string> inputs = {
        "orlen://pair?u=https://192.168.1.20:52100&c=123456&n=Living%20Room",
        "  orlen://pair?u=https://192.168.1.20:52100&c=123456&n=Living%20Room \n",
        "ORLEN://PAIR?u=https://192.168.1.20:52100&c=123456",
        "orlen://pair?u=https://192.168.1.20:52100&c=123456&c=654321&n=Den",
        "orlen://pair?u=https://192.168.1.20:52100&c=%EF%BC%91%EF%BC%92%EF%BC%93%EF%BC%94%EF%BC%95%EF%BC%96",
        "orlen://pair?u=https://192.168.1.20:52100&c=123456&n=Den&f=" + std::string(64, 'a'),
        "orlen://pair?u=ftp://192.168.1.20&c=123456",
        "orlen://pair?c=123456",
    };
    Json out = Json::array();
    for (const auto& input : inputs) {
        auto link = PairingLink::fromString(input);
        // Starts as null and stays so when the link is refused; only a link that was read fills in
        // the fields.
        Json read;
        if (link)
            read = {{"u", link->controlURL()}, {"c", link->code()}, {"n", link->macName()}, {"f", link->fingerprint()},
                    {"url", link->url()}};
        out.push_back({{"input", input}, {"read", read}});
    }
    return out;
}

// Each vector carries the key, the string that was signed and the signature, so oracleSignature
// can recompute the last from the first two without calling ControlSignature. The inputs cover an
// empty body, a negative time and a path whose query is not in alphabetical order.
Json signatures() {
    struct Input {
        std::string method, path;
        std::int64_t ts;
        std::string nonce, body;
    };
    const std::vector<Input> inputs = {
        {"GET", "/control/v1/state", 1'700'000'000, "AAAAAAAAAAAAAAAAAAAAAA", ""},
        {"POST", "/control/v1", 1'700'000'001, "Q29uZm9ybWFuY2Utbm9uY2U", request(R"("cmd":"state")")},
        {"POST", "/control/v1?b=2&a=1", -5, "bm9uY2U", "{}"},
    };
    Json out = Json::array();
    for (const auto& in : inputs)
        out.push_back({{"key", Hex::encode(vectorKey)},
                       {"method", in.method},
                       {"path", in.path},
                       {"ts", in.ts},
                       {"nonce", in.nonce},
                       {"body", in.body},
                       {"signing", ControlSignature::signingString(in.method, in.path, in.ts, in.nonce, in.body)},
                       {"sig", ControlSignature::sign(vectorKey, in.method, in.path, in.ts, in.nonce, in.body)}});
    return out;
}

Json verifier() {
    const double now = 1'700'000'000;
    // Filled by position, so the order of the fields matters: the padded signature case spells out
    // 0, false and 100 only to reach sigSuffix.
    struct Input {
        std::string name;
        std::map<std::string, std::string> headers;  // replacing the signed ones
        std::string body;
        // Seconds added to now before signing, so the shifted time is itself correctly signed; -31
        // signs 1,699,999,969.
        std::int64_t tsShift = 0;
        // Sends the identical request, nonce included, a second time to the same verifier.
        bool twice = false;
        double startedAgo = 100;  // when the verifier was made
        std::string sigSuffix{};  // written after the right signature
    };
    const std::string state = request(R"("cmd":"state")");
    const std::vector<Input> inputs = {
        {"accepted", {}, state},
        {"skew 30 s", {}, state, -30},
        {"skew 31 s", {}, state, -31},
        {"ahead 31 s", {}, state, 31},
        // Made 10 s ago, the verifier takes nothing signed before 11 s ago.
        {"signed at the start", {}, state, -11, false, 10},
        {"signed before the start", {}, state, -12, false, 10},
        {"timestamp +", {{"x-orlen-ts", "+1700000000"}}, state},
        {"timestamp 1e3", {{"x-orlen-ts", "1e3"}}, state},
        {"31-byte signature", {{"x-orlen-sig", ControlBytes::base64URLEncoded(Bytes(31, 1))}}, state},
        {"padded signature", {}, state, 0, false, 100, "="},
        {"replay", {}, state, 0, true},
        {"origin", {{"origin", "https://example.invalid"}}, state},
        {"4097 bytes", {}, std::string(4097, ' ')},
        {"unknown device", {{"x-orlen-device", "00000000-nobody"}}, state},
    };
    Json out = Json::array();
    for (const auto& in : inputs) {
        // Every case signs with the same nonce, so each gets a store and a verifier of its own.
        // With a shared verifier, the nonce of one case could turn the next into a replay.
        auto store = std::make_shared<InMemoryPairingStore>();
        store->save(Pairing{vectorDevice, "Vectors", Pairing::keyHashOf(vectorKey), 0}, vectorKey);
        // The verifier reads this variable by reference. It is built while the clock stands in the
        // past, and the clock then moves to now before any request. With startedAgo 10 it is built
        // at 1,699,999,990, and the two start cases are signed at 1,699,999,989 and 1,699,999,988,
        // either side of the limit.
        double clock = now - in.startedAgo;
        RequestVerifier verifying(store, ControlLimits::timestampWindow, ControlLimits::replayWindow,
                                  [&clock] { return clock; });
        clock = now;
        const std::string method = "POST", path = "/control/v1";
        const std::int64_t ts = static_cast<std::int64_t>(now) + in.tsShift;
        const std::string nonce = "dmVjdG9yLW5vbmNl";
        RequestVerifier::Headers headers = {
            {"x-orlen-device", vectorDevice},
            {"x-orlen-ts", std::to_string(ts)},
            {"x-orlen-nonce", nonce},
            {"x-orlen-sig", ControlSignature::sign(vectorKey, method, path, ts, nonce, in.body) + in.sigSuffix}};
        // Done after signing, so the signature still covers the original values: the "timestamp +"
        // case sends a plus sign before the very number that was signed. An existing name is
        // replaced, while a new one such as origin is added.
        for (const auto& [name, value] : in.headers) headers[name] = value;
        Json outcome;
        // The last round's outcome is the one kept, so the replay case records the answer to its
        // second request.
        for (int round = 0; round < (in.twice ? 2 : 1); ++round) {
            try {
                verifying.verify(method, path, headers, in.body);
                outcome = "accepted";
            } catch (const ControlError& e) {
                outcome = {{"error", e.wireCode()}, {"status", e.httpStatus()}};
            }
        }
        out.push_back({{"case", in.name}, {"outcome", outcome}});
    }
    return out;
}

// What the server's HTTP reader makes of a buffer.
Json framingOutcome(std::string_view buffer) {
    ControlHTTP::Outcome outcome = ControlHTTP::read(buffer);
    // An answer is looked for before a request, and a buffer that yields neither is one the reader
    // cannot settle yet.
    if (outcome.answer) return {{"status", outcome.answer->status}, {"body", outcome.answer->body}};
    if (outcome.request)
        return {{"method", outcome.request->method},
                {"target", outcome.request->target},
                {"body", outcome.request->body}};
    return "needs more";
}

Json framing() {
    // A head of exactly `size` bytes without its blank line.
    auto openHead = [](std::size_t size) {
        // The fixed start is 39 bytes long, so a size of 8192 adds 8153 letters. The size must be
        // at least 39, or the unsigned subtraction wraps round to a huge count.
        std::string head = "GET /control/v1/state HTTP/1.1\r\nX-Pad: ";
        head.append(size - head.size(), 'a');
        return head;
    };
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"8192-byte head, no blank line yet", openHead(8192)},
        {"8193-byte head, no blank line", openHead(8193)},
        {"negative Content-Length", "POST /control/v1 HTTP/1.1\r\nContent-Length: -1\r\n\r\n"},
        {"two requests pipelined",
         "POST /control/v1 HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}GET /control/v1/state HTTP/1.1\r\n\r\n"},
        {"empty first line", "\r\nGET /control/v1/state HTTP/1.1\r\n\r\n"},
        {"lower-case method", "get /control/v1/state?x=1 HTTP/1.1\r\n\r\n"},
        {"declared body over 1 MiB", "POST /control/v1 HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n"},
        {"Transfer-Encoding", "POST /control/v1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"},
    };
    Json out = Json::array();
    for (const auto& [name, input] : inputs) out.push_back({{"case", name}, {"outcome", framingOutcome(input)}});
    return out;
}

// base64url without padding of HMAC-SHA256, by OpenSSL alone.
std::string oracleSignature(const Json& v) {
    // Key and signing string come from the vector, not from this program's constants, so the
    // result speaks for what the file holds.
    auto key = Hex::decode(v["key"].get<std::string>());
    const std::string signing = v["signing"].get<std::string>();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key->data(), static_cast<int>(key->size()),
         reinterpret_cast<const unsigned char*>(signing.data()), signing.size(), mac, &length);
    // EVP_EncodeBlock writes four characters for each started group of three bytes and then a NUL,
    // which needs the extra place. For the 32-byte MAC that is 45 places and a return value of 44,
    // as the NUL is not counted; the resize drops it, and removing the one "=" leaves 43
    // characters.
    std::string text(4 * ((length + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), mac, static_cast<int>(length));
    text.resize(static_cast<std::size_t>(written));
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

}  // namespace

std::string vectorsText() {
    // The JSON object sorts its keys, so the order here does not reach the text: framing comes out
    // before links. The final newline belongs to the compared bytes.
    Json all = {{"commands", commands()},
                {"states", states()},
                {"links", links()},
                {"signatures", signatures()},
                {"framing", framing()},
                {"verifier", verifier()}};
    return all.dump(2) + "\n";
}

int checkLabels(const std::filesystem::path& file) {
    namespace L = ControlProtocolLabels;
    const std::map<std::string, std::string_view> ours = {
        {"accountCodeLabel", L::accountCodeLabel},       {"keyDerivationInfo", L::keyDerivationInfo},
        {"proofLabel", L::proofLabel},                   {"relayMacProofLabel", L::relayMacProofLabel},
        {"relayReplyAADLabel", L::relayReplyAADLabel},   {"relayRequestAADLabel", L::relayRequestAADLabel},
        {"relayRoomLabel", L::relayRoomLabel},           {"relaySealLabel", L::relaySealLabel},
        {"relayReplyTag", L::relayReplyTag},             {"relayRequestTag", L::relayRequestTag},
    };
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text gives a discarded value, which is not an object, so a
    // missing file, broken JSON and a top-level array all end in the message below.
    auto value = Json::parse(text.str(), nullptr, false);
    if (!in || !value.is_object()) {
        std::cerr << "cannot read " << file << "\n";
        return 1;
    }
    int failures = 0;
    std::size_t listed = 0;
    for (const char* group : {"labels", "tags"}) {
        // An absent group reads as empty and shows up in the count below. The copy has a name
        // because items() refers to it throughout the loop and value() returns a temporary.
        const Json entries = value.value(group, Json::object());
        for (const auto& [name, written] : entries.items()) {
            ++listed;
            auto it = ours.find(name);
            // The type is tested before get, which throws on a value that is not a string.
            if (it == ours.end() || !written.is_string() || written.get<std::string>() != it->second) {
                std::cerr << file << ": " << name << " is not this protocol's\n";
                ++failures;
            }
        }
    }
    // The loop sees only names that are in the file, so one left out would go unnoticed there:
    // nine correct entries pass it and fail here against ten.
    if (listed != ours.size()) {
        std::cerr << file << " lists " << listed << " of " << ours.size() << " labels and tags\n";
        ++failures;
    }
    return failures ? 1 : 0;
}

// Returns 0 when everything holds and 1 otherwise. A difference in the text does not stop the
// check, so the stored signatures and the labels are still examined and reported; a file that
// cannot be read or has no signatures ends it early.
int checkVectors(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    if (!in) {
        std::cerr << "cannot read " << file << "\n";
        return 1;
    }
    int failures = 0;
    const std::string made = vectorsText();
    if (stored.str() != made) {
        // Counts the bytes the two texts share at the start. If one merely continues the other,
        // this is the shorter length: an empty file differs at byte 0.
        std::size_t at = 0;
        while (at < made.size() && at < stored.str().size() && made[at] == stored.str()[at]) ++at;
        std::cerr << "the vectors differ from " << file << " at byte " << at << "\n";
        ++failures;
    }
    // The stored text is parsed, not the fresh one, so its signatures are tested even when the two
    // differ. contains is false for anything but an object, so an array is turned away here as
    // well.
    auto value = Json::parse(stored.str(), nullptr, false);
    if (value.is_discarded() || !value.contains("signatures")) {
        std::cerr << file << " holds no signatures\n";
        return 1;
    }
    for (const auto& v : value["signatures"]) {
        if (oracleSignature(v) != v["sig"].get<std::string>()) {
            std::cerr << "signature of " << v["signing"].dump() << " is not HMAC-SHA256\n";
            ++failures;
        }
    }
    // labels.json must lie beside the vectors file; if it is missing, that counts as one more
    // failure.
    failures += checkLabels(file.parent_path() / "labels.json");
    std::cout << (failures ? "vectors: FAILED" : "vectors: every vector holds") << std::endl;
    return failures ? 1 : 0;
}

}  // namespace orlen::kit
