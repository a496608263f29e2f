// Signing and verification of control requests, with an injected clock, and
// the nonce record behind replay refusal.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlLog.hpp"
#include "MediaControl/ControlSignature.hpp"
#include "MediaControl/RequestSigner.hpp"
#include "MediaControl/RequestVerifier.hpp"
#include "Platform/Clock.hpp"

namespace orlen {
namespace {

using K = ControlError::Kind;
using Headers = RequestVerifier::Headers;

// Pairing store held in memory, so the tests can shape its contents freely. Pairings and keys sit
// in two maps under one mutex, which lets a device be paired and yet have no key. The lock matters
// in the concurrent test, where eight threads verify against the same store.
class MemoryStore final : public PairingStore {
public:
    std::optional<Pairing> pairing(const std::string& id) const override {
        std::lock_guard g(lock_);
        auto it = pairings_.find(id);
        if (it == pairings_.end()) return std::nullopt;
        return it->second;
    }
    std::optional<Bytes> key(const std::string& id) const override {
        std::lock_guard g(lock_);
        auto it = keys_.find(id);
        if (it == keys_.end()) return std::nullopt;
        return it->second;
    }
    void save(const Pairing& p, const Bytes& k) override {
        std::lock_guard g(lock_);
        pairings_[p.deviceId] = p;
        keys_[p.deviceId] = k;
    }
    // Erasing an id that is absent from either map does nothing, so removing an unknown or
    // half-forgotten device is harmless.
    void remove(const std::string& id) override {
        std::lock_guard g(lock_);
        pairings_.erase(id);
        keys_.erase(id);
    }
    // Copies the pairings out under the lock; the order is by device id, because std::map iterates
    // in key order.
    std::vector<Pairing> all() const override {
        std::lock_guard g(lock_);
        std::vector<Pairing> out;
        for (const auto& [id, p] : pairings_) out.push_back(p);
        return out;
    }
    // Leaves the pairing in place without its key, a state that save and remove cannot produce
    // since each touches both maps.
    void forgetKeyOnly(const std::string& id) { keys_.erase(id); }

private:
    mutable std::mutex lock_;
    std::map<std::string, Pairing> pairings_;
    std::map<std::string, Bytes> keys_;
};

// A whole number of seconds, so casting the clock to an integer loses nothing and the expected
// skews come out exact.
constexpr double kStart = 1'700'000'000.0;
const std::string kBody = R"({"cmd":"state","id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","v":1})";

class RequestVerifierTest : public ::testing::Test {
protected:
    // Builds two usable phones with different keys and one paired device whose key is gone. The
    // "keyless" entry has to be saved before its key can be dropped. The verifier is made while
    // the clock still reads kStart, which fixes the earliest timestamp it will accept.
    void SetUp() override {
        key = Bytes(32, 0x42);
        otherKey = Bytes(32, 0x17);
        store->save({"phone-1", "Anna's phone", Pairing::keyHashOf(key), kStart - 100}, key);
        store->save({"phone-2", "Ben's phone", Pairing::keyHashOf(otherKey), kStart - 50}, otherKey);
        store->save({"keyless", "Old phone", Pairing::keyHashOf(key), kStart - 10}, key);
        store->forgetKeyOnly("keyless");
        // Timestamps may differ from the clock by 30 s and a nonce is remembered for 300 s. The
        // lambda reads the fixture's clock at each call, so clock.advance() takes effect on the
        // verifier that already exists.
        verifier = std::make_unique<RequestVerifier>(store, 30, 300, [this] { return clock.wall(); });
        // Captures log lines for lastLine(). The sink takes logLock because refusals in the
        // concurrent test can be logged from several threads at once.
        ControlLog::setSink([this](const std::string& line) {
            std::lock_guard g(logLock);
            lines.push_back(line);
        });
    }
    // The installed sink captures this fixture, so it must be replaced before the fixture is
    // destroyed; otherwise the next log line would write through a dangling pointer.
    void TearDown() override { ControlLog::setSink({}); }

    // The headers a phone sends, names lower-cased as the server hands them on.
    Headers signedHeaders(const std::string& method, const std::string& path, const std::string& body,
                          std::int64_t ts, const std::string& nonce, const std::string& device = "phone-1",
                          const Bytes* signingKey = nullptr) {
        // The signer's own clock is a dummy, since the timestamp is passed to headers()
        // explicitly. Passing signingKey makes a request that names one device but is signed with
        // another key.
        RequestSigner signer(device, signingKey ? *signingKey : key, [] { return 0.0; });
        Headers out;
        for (const auto& [name, value] : signer.headers(method, path, body, ts, nonce)) {
            std::string lower = name;
            // std::tolower is undefined for negative values other than EOF, so the char goes
            // through unsigned char first.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out[lower] = value;
        }
        return out;
    }

    std::int64_t nowTs() const { return static_cast<std::int64_t>(clock.wall()); }

    // Turns the verifier's exception into a value: the error when the request is refused, nullopt
    // when it is accepted. An accepted call still has its side effect, because it records the
    // nonce. Exceptions of other types pass through and fail the test.
    std::optional<ControlError> refusal(const std::string& method, const std::string& path, const Headers& h,
                                        const std::string& body) {
        try {
            verifier->verify(method, path, h, body);
        } catch (const ControlError& e) {
            return e;
        }
        return std::nullopt;
    }

    // Returns a copy made under the lock, or an empty string before the first line has been
    // logged.
    std::string lastLine() {
        std::lock_guard g(logLock);
        return lines.empty() ? "" : lines.back();
    }

    // Declared before the verifier and so destroyed after it, which keeps the clock alive for as
    // long as the verifier's lambda can refer to it.
    ManualClock clock{kStart};
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::unique_ptr<RequestVerifier> verifier;
    // key belongs to phone-1 and otherKey to phone-2; signing as phone-1 with otherKey is how the
    // tests forge a request.
    Bytes key, otherKey;
    std::mutex logLock;
    std::vector<std::string> lines;
};

// Table of refusals, each checked for its error and its exact log line. Where a row has more than
// one fault, the expected line shows which check runs first. The rows share one verifier and a
// clock that stands still.
TEST_F(RequestVerifierTest, RefusalsComeInOrderWithTheirLogLines) {
    // Moves well past the start so that the row signed 31 s behind, at kStart + 69, is refused for
    // its skew and not for predating the verifier.
    clock.advance(100);
    const std::int64_t ts = nowTs();
    // A request that would be accepted as it stands; rows built from it then spoil one part.
    auto good = [&](const std::string& nonce) { return signedHeaders("POST", "/control/v1", kBody, ts, nonce); };
    // One byte more than the 4096 that are allowed.
    std::string big(4097, 'x');

    struct Case {
        const char* what;
        Headers headers;
        std::string body;
        ControlError error;
        std::string reason;  // the log line after "refused POST /control/v1"
    };
    std::vector<Case> cases;
    {
        Headers h = good("n1");
        // An empty value is enough: the presence of the header counts, not its content.
        h["origin"] = "";
        h["x-orlen-sig"] = "garbage";  // the origin is refused before anything else
        cases.push_back({"origin first", h, kBody, ControlError::of(K::browserOrigin), ": browser origin"});
    }
    {
        Headers h = good("n2");
        // Added under a capitalised name although the other names are lower-case, so the verifier
        // has to match this name without regard to case.
        h["Referer"] = "https://evil.example/";
        cases.push_back({"referer in any case", h, kBody, ControlError::of(K::browserOrigin), ": browser origin"});
    }
    // The signature was made for kBody, not for these bytes, so reporting the size shows that the
    // limit is checked before the signature.
    cases.push_back({"4097-byte body", good("n3"), big, ControlError::bodyTooLarge(4097), ": body 4097 > 4096"});
    // Drops each of the four signature headers in turn. The error is the same for all, and "n4"
    // can be reused because a refused request leaves no nonce behind.
    for (const char* missing : {"x-orlen-device", "x-orlen-ts", "x-orlen-nonce", "x-orlen-sig"}) {
        Headers h = good("n4");
        h.erase(missing);
        cases.push_back({missing, h, kBody, ControlError::of(K::missingSignatureHeaders), ": missing signature headers"});
    }
    // A time that cannot be read counts as a missing header, not as a stale one. The two long
    // numbers lie one step outside the signed 64-bit range, whose ends are 9223372036854775807 and
    // -9223372036854775808.
    for (const char* oddTime : {"", "+", "-", "1700000100.0", "1.7e9", " 1700000100", "1700000100 ", "0x10",
                                "9223372036854775808", "-9223372036854775809", "++5", "+-5"}) {
        Headers h = good("n5");
        h["x-orlen-ts"] = oddTime;
        cases.push_back({"odd time", h, kBody, ControlError::of(K::missingSignatureHeaders), ": missing signature headers"});
    }
    // Signed with phone-1's key under an unpaired name; the device is looked up before any
    // signature is compared.
    cases.push_back({"unknown device", signedHeaders("POST", "/control/v1", kBody, ts, "n6", "ghost"), kBody,
                     ControlError::of(K::unknownDevice), ": unknown device ghost"});
    // The pairing exists but its key does not, and the answer is the same as for a device that was
    // never paired.
    cases.push_back({"paired without key", signedHeaders("POST", "/control/v1", kBody, ts, "n6", "keyless"), kBody,
                     ControlError::of(K::unknownDevice), ": unknown device keyless"});
    // Correctly signed, so the time is its single fault: 31 s is one more than the window allows.
    cases.push_back({"31 s ahead", signedHeaders("POST", "/control/v1", kBody, ts + 31, "n7"), kBody,
                     ControlError::of(K::staleTimestamp), ": stale timestamp, skew 31s"});
    cases.push_back({"31 s behind", signedHeaders("POST", "/control/v1", kBody, ts - 31, "n7"), kBody,
                     ControlError::of(K::staleTimestamp), ": stale timestamp, skew 31s"});
    // The distance from the minimum to the clock exceeds 64 bits, so the printed skew saturates at
    // 2^63 - 1. In the row after it, 2^63 - 1 becomes 2^63 as a double; less 1700000100 that is
    // 9223372035154775708, and since doubles of this size lie 1024 apart it is rounded to
    // 9223372035154776064.
    cases.push_back({"the 64-bit minimum", signedHeaders("POST", "/control/v1", kBody, std::numeric_limits<std::int64_t>::min(), "n7"),
                     kBody, ControlError::of(K::staleTimestamp), ": stale timestamp, skew 9223372036854775807s"});
    // 2^63 - 1 less the clock, in double precision.
    cases.push_back({"the 64-bit maximum", signedHeaders("POST", "/control/v1", kBody, std::numeric_limits<std::int64_t>::max(), "n7"),
                     kBody, ControlError::of(K::staleTimestamp), ": stale timestamp, skew 9223372035154776064s"});
    {
        Headers h = good("n8");
        // The space and the "!" belong to neither base64 alphabet. The error kind equals that of a
        // wrong signature, and the log line tells the two apart.
        h["x-orlen-sig"] = "not base64!";
        cases.push_back({"unreadable signature", h, kBody, ControlError::of(K::badSignature), ": unreadable signature"});
    }
    // The log identifies the signed input by the first 8 hex digits of its SHA-256. The truncated
    // signature and the wrong key share this line, because both rows use the same time, nonce and
    // body.
    std::string input = SHA256Digest::of(ControlSignature::signingString("POST", "/control/v1", ts, "n9", kBody)).hexString().substr(0, 8);
    std::string badLine = ": bad signature from phone-1 (this computer holds key " + Pairing::keyHashOf(key).substr(0, 8) +
                          "; input " + input + "; body " + std::to_string(kBody.size()) + " B)";
    {
        Headers h = good("n9");
        auto sig = ControlBytes::fromBase64URL(h["x-orlen-sig"]);
        // Still decodable, but 31 bytes instead of 32, so it counts as a wrong signature and not
        // as an unreadable one.
        sig->pop_back();
        h["x-orlen-sig"] = ControlBytes::base64URLEncoded(*sig);
        cases.push_back({"31-byte signature", h, kBody, ControlError::of(K::badSignature), badLine});
    }
    cases.push_back({"another key", signedHeaders("POST", "/control/v1", kBody, ts, "n9", "phone-1", &otherKey), kBody,
                     ControlError::of(K::badSignature), badLine});
    {
        // The logged digest and size describe the body that was received, so one added space
        // changes the digest and raises the count by one.
        Headers h = good("n9");
        cases.push_back({"another body", h, kBody + " ", ControlError::of(K::badSignature),
                         ": bad signature from phone-1 (this computer holds key " + Pairing::keyHashOf(key).substr(0, 8) + "; input " +
                             SHA256Digest::of(ControlSignature::signingString("POST", "/control/v1", ts, "n9", kBody + " ")).hexString().substr(0, 8) +
                             "; body " + std::to_string(kBody.size() + 1) + " B)"});
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = refusal("POST", "/control/v1", c.headers, c.body);
        // Fatal on purpose: the next line dereferences the optional, which is empty when the
        // request was accepted.
        ASSERT_TRUE(e) << "accepted";
        EXPECT_EQ(*e, c.error) << e->description();
        EXPECT_EQ(lastLine(), "refused POST /control/v1" + c.reason);
    }
    // None of those refusals recorded a nonce.
    EXPECT_EQ(verifier->nonces().count("phone-1"), 0u);
}

// Covers both lower limits on a timestamp, the verifier's start and the 30 s window, and shows
// that each limit itself still passes.
TEST_F(RequestVerifierTest, ClockWindowAndStartEdges) {
    // One second before the clock's reading at construction, so start - 1 is accepted further down
    // while start - 2 is refused.
    EXPECT_EQ(verifier->notBefore(), kStart - 1);
    const std::int64_t start = static_cast<std::int64_t>(kStart);
    // Right after the start: the start's whole second minus 2 lies in the
    // window but before the start.
    auto early = refusal("POST", "/control/v1", signedHeaders("POST", "/control/v1", kBody, start - 2, "e1"), kBody);
    ASSERT_TRUE(early);
    // The error is the same as for too great a skew, so the log line alone tells the two causes
    // apart.
    EXPECT_EQ(*early, ControlError::of(K::staleTimestamp));
    EXPECT_EQ(lastLine(), "refused POST /control/v1: signed before this computer's remote started");
    EXPECT_EQ(verifier->verify("POST", "/control/v1", signedHeaders("POST", "/control/v1", kBody, start - 1, "e2"), kBody).deviceId,
              "phone-1");

    // Without this step the request signed 30 s back would fall before the start and be refused
    // for that reason.
    clock.advance(100);
    const std::int64_t ts = nowTs();
    // Both ends of the window are inclusive. The skew goes into the nonce, giving "w-30" and
    // "w30", so the second request is not taken for a replay.
    for (std::int64_t skew : {-30, 30}) {
        Headers h = signedHeaders("POST", "/control/v1", kBody, ts + skew, "w" + std::to_string(skew));
        EXPECT_EQ(verifier->verify("POST", "/control/v1", h, kBody).deviceId, "phone-1") << skew;
    }
    // A leading "+" reads as the same time.
    Headers plus = signedHeaders("POST", "/control/v1", kBody, ts, "p1");
    // Changed after signing, and the signature still holds, so it covers the parsed number and not
    // the header's text.
    plus["x-orlen-ts"] = "+" + plus["x-orlen-ts"];
    EXPECT_NO_THROW(verifier->verify("POST", "/control/v1", plus, kBody));
}

TEST_F(RequestVerifierTest, AcceptedFormsOfMethodSignatureAndBody) {
    clock.advance(10);
    const std::int64_t ts = nowTs();
    // Standard base64 with padding verifies like base64url.
    Headers padded = signedHeaders("POST", "/control/v1", kBody, ts, "a1");
    auto raw = ControlBytes::fromBase64URL(padded["x-orlen-sig"]);
    // 32 bytes take 43 characters in base64url without padding and 44 here, the last being "=".
    // The assertion below makes sure the padded form is really what gets tested.
    padded["x-orlen-sig"] = ControlBytes::base64Encoded(*raw);
    ASSERT_EQ(padded["x-orlen-sig"].back(), '=');
    EXPECT_EQ(verifier->verify("POST", "/control/v1", padded, kBody).deviceName, "Anna's phone");

    // A lower-case method signs and verifies as "POST" but is logged as received.
    Headers lower = signedHeaders("post", "/control/v1", kBody, ts, "a2");
    EXPECT_NO_THROW(verifier->verify("post", "/control/v1", lower, kBody));
    // The same headers a second time, so the nonce stored by the accepted call forces a refusal
    // whose log line shows the method's spelling.
    EXPECT_TRUE(refusal("post", "/control/v1", lower, kBody));
    EXPECT_EQ(lastLine(), "refused post /control/v1: replayed nonce");

    // Exactly 4096 bytes pass; an empty body is signed as the empty input.
    std::string full(4096, 'b');
    EXPECT_NO_THROW(verifier->verify("POST", "/control/v1", signedHeaders("POST", "/control/v1", full, ts, "a3"), full));
    EXPECT_NO_THROW(verifier->verify("GET", "/control/v1/state", signedHeaders("GET", "/control/v1/state", "", ts, "a4"), ""));

    // The signature covers the request target with its query.
    Headers query = signedHeaders("GET", "/control/v1/state?verbose=1", "", ts, "a5");
    // The path lacks the query that was signed. Because this refusal does not use up nonce "a5",
    // the same headers can be accepted with the full target below.
    auto stripped = refusal("GET", "/control/v1/state", query, "");
    ASSERT_TRUE(stripped);
    EXPECT_EQ(*stripped, ControlError::of(K::badSignature));
    EXPECT_NO_THROW(verifier->verify("GET", "/control/v1/state?verbose=1", query, ""));
}

// Follows one nonce through a forgery, the genuine request, its replay, another device and finally
// its expiry.
TEST_F(RequestVerifierTest, NoncesAreRecordedOnlyForProvenRequests) {
    clock.advance(10);
    const std::int64_t ts = nowTs();
    // Names phone-1 but carries phone-2's key. If this refusal stored "once", the genuine request
    // that follows would be turned away as a replay.
    Headers forged = signedHeaders("POST", "/control/v1", kBody, ts, "once", "phone-1", &otherKey);
    ASSERT_TRUE(refusal("POST", "/control/v1", forged, kBody));
    Headers genuine = signedHeaders("POST", "/control/v1", kBody, ts, "once");
    EXPECT_NO_THROW(verifier->verify("POST", "/control/v1", genuine, kBody));
    auto replay = refusal("POST", "/control/v1", genuine, kBody);
    ASSERT_TRUE(replay);
    EXPECT_EQ(*replay, ControlError::of(K::replayedNonce));
    EXPECT_EQ(replay->httpStatus(), 409);
    EXPECT_EQ(lastLine(), "refused POST /control/v1: replayed nonce");

    // The same nonce from another phone is its own.
    EXPECT_NO_THROW(verifier->verify("POST", "/control/v1",
                                     signedHeaders("POST", "/control/v1", kBody, ts, "once", "phone-2", &otherKey), kBody));

    // More than 300 s later a fresh request may reuse it.
    clock.advance(301);
    // Signed anew with the current time, because the earlier timestamp is now 301 s old and would
    // be refused as stale before its nonce was looked at.
    EXPECT_NO_THROW(verifier->verify("POST", "/control/v1", signedHeaders("POST", "/control/v1", kBody, nowTs(), "once"), kBody));
}

// Eight threads send the same request 50 times each, 400 calls in all, so one admission leaves 399
// replays. This holds only if looking up a nonce and storing it are one step; otherwise two
// threads could both find it absent.
TEST_F(RequestVerifierTest, ConcurrentCopiesOfOneRequestAreAdmittedOnce) {
    clock.advance(10);
    Headers h = signedHeaders("POST", "/control/v1", kBody, nowTs(), "race");
    std::atomic<int> admitted{0}, replayed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 50; ++j) {
                try {
                    verifier->verify("POST", "/control/v1", h, kBody);
                    ++admitted;
                } catch (const ControlError& e) {
                    // Other kinds of refusal are not counted, so they would show up as a total
                    // below 400.
                    if (e.kind() == K::replayedNonce) ++replayed;
                }
            }
        });
    // The threads write to locals captured by reference, so they must end before the counters are
    // read and the locals go out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(admitted.load(), 1);
    EXPECT_EQ(replayed.load(), 399);
}

TEST_F(RequestVerifierTest, ADecoyRuleReplacesOnlyTheSignatureComparison) {
    clock.advance(10);
    // A deliberately wrong rule, built here and nowhere else: it accepts any
    // signature and says so in the log.
    std::atomic<int> asked{0};
    // Shares the store and the clock with the real verifier but has its own nonce record. The
    // extra argument takes the place of the signature comparison.
    RequestVerifier decoy(store, 30, 300, [this] { return clock.wall(); },
                          [&asked](ByteView, ByteView, std::string_view) {
                              ++asked;
                              ControlLog::note("SABOTAGE: signature check skipped");
                              return true;
                          });
    const std::int64_t ts = nowTs();
    Headers forged = signedHeaders("POST", "/control/v1", kBody, ts, "s1", "phone-1", &otherKey);

    // The real verifier refuses the forgery with the bad-signature line...
    auto refused = refusal("POST", "/control/v1", forged, kBody);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, ControlError::of(K::badSignature));
    std::string input = SHA256Digest::of(ControlSignature::signingString("POST", "/control/v1", ts, "s1", kBody)).hexString().substr(0, 8);
    EXPECT_EQ(lastLine(), "refused POST /control/v1: bad signature from phone-1 (this computer holds key " +
                              Pairing::keyHashOf(key).substr(0, 8) + "; input " + input + "; body " +
                              std::to_string(kBody.size()) + " B)");

    // ...while the decoy admits it, with its own line.
    EXPECT_EQ(decoy.verify("POST", "/control/v1", forged, kBody).deviceId, "phone-1");
    // The line written inside the rule is still the last one, so accepting a request adds no log
    // line after it.
    EXPECT_EQ(lastLine(), "SABOTAGE: signature check skipped");
    EXPECT_EQ(asked.load(), 1);

    // Every other check still runs, before and after the rule.
    auto unknown = [&] {
        // Written out here because refusal() is tied to the fixture's own verifier.
        try {
            decoy.verify("POST", "/control/v1", signedHeaders("POST", "/control/v1", kBody, ts, "s2", "ghost"), kBody);
        } catch (const ControlError& e) {
            // Both returns name the optional type, since a lambda's deduced return type has to be
            // the same at each return.
            return std::optional<ControlError>(e);
        }
        return std::optional<ControlError>();
    }();
    ASSERT_TRUE(unknown);
    EXPECT_EQ(*unknown, ControlError::of(K::unknownDevice));
    EXPECT_EQ(lastLine(), "refused POST /control/v1: unknown device ghost");
    EXPECT_THROW(decoy.verify("POST", "/control/v1", forged, kBody), ControlError);
    EXPECT_EQ(lastLine(), "refused POST /control/v1: replayed nonce");
    // The count went from 1 to 2 through the replay alone: the unknown device was refused before
    // the rule ran, and the nonce is checked after it.
    EXPECT_EQ(asked.load(), 2);

    // The decoy changed nothing about the real verifier, which still refuses.
    ASSERT_TRUE(refusal("POST", "/control/v1", signedHeaders("POST", "/control/v1", kBody, ts, "s3", "phone-1", &otherKey), kBody));
    // The decoy has admitted "s1" for phone-1 by now, yet the real verifier's record for that
    // phone is still empty.
    EXPECT_EQ(verifier->nonces().count("phone-1"), 0u);
}

TEST_F(RequestVerifierTest, ValuesFromTheNetworkCannotSplitALogLine) {
    clock.advance(10);
    // The line break in the device id would otherwise start a second line that looks like a
    // genuine refusal. The method and path below carry control characters too, and the log must
    // show them as a backslash and a letter.
    Headers h = signedHeaders("POST", "/control/v1", kBody, nowTs(), "x", "ghost\nrefused GET /: forged");
    ASSERT_TRUE(refusal("POST\r", "/control/v1\n", h, kBody));
    EXPECT_EQ(lastLine(), "refused POST\\r /control/v1\\n: unknown device ghost\\nrefused GET /: forged");
}

TEST(RequestSigner, DefaultsAreTheClockAndAFreshNonce) {
    RequestSigner signer("phone-1", Bytes(32, 1), [] { return 1'700'000'123.9; });
    auto a = signer.headers("POST", "/control/v1", "{}");
    auto b = signer.headers("POST", "/control/v1", "{}");
    // Checked before the lookups by name, because the bracket operator of a standard map inserts a
    // name it does not find.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a["X-Orlen-Device"], "phone-1");
    EXPECT_EQ(a["X-Orlen-Ts"], "1700000123");
    EXPECT_EQ(a["X-Orlen-Nonce"].size(), 22u);
    // A 32-byte signature is 256 bits, which takes 43 base64url characters of 6 bits each without
    // padding.
    EXPECT_EQ(a["X-Orlen-Sig"].size(), 43u);
    EXPECT_NE(a["X-Orlen-Nonce"], b["X-Orlen-Nonce"]);
    // Recomputed from the time and nonce that were sent, so the headers and the signed text must
    // agree.
    EXPECT_EQ(a["X-Orlen-Sig"], ControlSignature::sign(Bytes(32, 1), "POST", "/control/v1", 1700000123, a["X-Orlen-Nonce"], "{}"));
    EXPECT_EQ(signer.deviceId(), "phone-1");
}

// Truncation is toward zero, so -12.9 gives -12 and not -13. Values out of range and NaN need
// their own results, because converting them to an integer directly is undefined in C++.
TEST(RequestSigner, WholeSecondsTruncateAndSaturate) {
    EXPECT_EQ(wholeSeconds(12.9), 12);
    EXPECT_EQ(wholeSeconds(-12.9), -12);
    EXPECT_EQ(wholeSeconds(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(wholeSeconds(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(wholeSeconds(std::nan("")), 0);
}

TEST(RequestVerifierTimestamp, ReadsSignedDecimalIntegersOnly) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0}, {"+5", 5}, {"-5", -5}, {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {"1.0", std::nullopt},
        {"1e3", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt}, {"--1", std::nullopt},
    };
    // The minimum is a case of its own: its digits without the sign exceed the largest positive
    // value, so reading the digits first and negating afterwards would overflow.
    for (const auto& [text, value] : cases) EXPECT_EQ(RequestVerifier::parseTimestamp(text), value) << text;
}

// A cache with a 300 s window, room for 4096 nonces per device and a protected age of 60 s. The
// nonces arrive from 0 s to 40.95 s and fill it exactly.
TEST(NonceCache, FullRecordDropsOnlyNoncesTooOldToComeBack) {
    NonceCache cache(300, 4096, 60);
    for (int i = 0; i < 4096; ++i) ASSERT_TRUE(cache.admit("d", "n" + std::to_string(i), i * 0.01));
    EXPECT_EQ(cache.count("d"), 4096u);
    // 100 s on every nonce is older than twice the clock window: the oldest go.
    EXPECT_TRUE(cache.admit("d", "fresh", 100));
    // 4096 - 1024 + 1: a quarter of the record went, n0 to n1023, and the fresh nonce came in.
    EXPECT_EQ(cache.count("d"), 3073u);
    EXPECT_TRUE(cache.admit("d", "n0", 100));        // a dropped oldest one is new again
    EXPECT_FALSE(cache.admit("d", "n4095", 100));    // a kept newest one is still a replay
    EXPECT_FALSE(cache.admit("d", "fresh", 100));
}

TEST(NonceCache, YoungNoncesAreNeverForgottenAndAFullRecordRefuses) {
    NonceCache cache(300, 4096, 60);
    for (int i = 0; i < 4096; ++i) ASSERT_TRUE(cache.admit("d", "n" + std::to_string(i), 1000 + i * 0.01));
    // A 60 Hz sender: every remembered nonce is younger than 60 s.
    EXPECT_FALSE(cache.admit("d", "new", 1041));
    EXPECT_EQ(cache.count("d"), 4096u);
    EXPECT_FALSE(cache.admit("d", "n0", 1041));      // still remembered, still a replay
    EXPECT_TRUE(cache.admit("other", "new", 1041));  // other devices are unaffected
    // Once the oldest are more than 60 s old there is room again, and only
    // those old ones are dropped.
    EXPECT_TRUE(cache.admit("d", "new", 1060.5));
    // Entered at 1001 s, n100 is 59.5 s old and still protected, while n0 to n49 are past 60 s.
    // Dropping a full quarter regardless of age would have lost it.
    EXPECT_FALSE(cache.admit("d", "n100", 1060.5));
}

// The refused attempt at 299.9 s must not renew the entry's time, or the nonce would be 0.1 s old
// at 300 s and be refused again. The final count shows that the entry was replaced, not doubled.
TEST(NonceCache, ANonceExactlyAWindowOldIsForgotten) {
    NonceCache cache(300, 4096, 60);
    EXPECT_TRUE(cache.admit("d", "a", 0));
    EXPECT_FALSE(cache.admit("d", "a", 299.9));
    EXPECT_TRUE(cache.admit("d", "a", 300));
    EXPECT_EQ(cache.count("d"), 1u);
}

}  // namespace
}  // namespace orlen
