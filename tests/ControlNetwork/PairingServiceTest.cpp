// The pairing service: windows, codes, lock-out, pending exchanges and
// account mode, on a clock the test moves.
#include <gtest/gtest.h>

#include <mutex>

#include "ControlNetwork/InMemoryPairingStore.hpp"
#include "ControlNetwork/PairingService.hpp"
#include "MediaControl/AccountPairingCode.hpp"
#include "MediaControl/ControlError.hpp"
#include "MediaControl/ControlKeyDerivation.hpp"
#include "MediaControl/ControlLog.hpp"
#include "support/WallNow.hpp"

namespace orlen {
namespace {

using K = ControlError::Kind;

class FailingStore final : public PairingStore {
public:
    std::optional<Pairing> pairing(const std::string&) const override { return std::nullopt; }
    std::optional<Bytes> key(const std::string&) const override { return std::nullopt; }
    void save(const Pairing&, const Bytes&) override { throw std::runtime_error("disk full"); }
    void remove(const std::string&) override {}
    std::vector<Pairing> all() const override { return {}; }
};

// A phone's half of one exchange.
struct Phone {
    std::string deviceId;
    Bytes clientNonce = ControlBytes::random(16);

    PairStartRequest startRequest() const {
        return {ControlBytes::base64URLEncoded(clientNonce), deviceId, deviceId + " phone"};
    }
    PairConfirmRequest confirmFor(const PairStartResponse& started, const std::string& code,
                                  std::optional<std::string> mode = std::nullopt) const {
        Bytes serverNonce = *ControlBytes::fromBase64URL(started.serverNonce);
        Bytes key = ControlKeyDerivation::derive(code, clientNonce, serverNonce);
        return {deviceId, started.serverNonce,
                ControlBytes::base64URLEncoded(ControlKeyDerivation::confirmProof(key, serverNonce)), std::move(mode)};
    }
};

class PairingServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ControlLog::setSink([this](const std::string& line) {
            std::lock_guard held(linesLock);
            lines.push_back(line);
        });
    }
    void TearDown() override { ControlLog::setSink({}); }

    ControlError::Kind refusal(const PairConfirmRequest& request) {
        try {
            service.confirm(request);
        } catch (const ControlError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "confirm was accepted";
        return K::notFound;
    }
    std::string lastLine() {
        std::lock_guard held(linesLock);
        return lines.empty() ? "" : lines.back();
    }

    double clock = 1'800'000'000;
    std::shared_ptr<InMemoryPairingStore> store = std::make_shared<InMemoryPairingStore>();
    PairingService service{store, "Living Room", [] { return std::optional<std::string>("ab12"); }, 60,
                           [this] { return clock; }};
    std::mutex linesLock;
    std::vector<std::string> lines;
};

TEST_F(PairingServiceTest, CodeModePairsOnePhonePerCode) {
    PairingCode code = service.beginPairing();
    EXPECT_EQ(code.digits.size(), 6u);
    Phone phone{"phone-1"};
    PairStartResponse started = service.start(phone.startRequest());
    EXPECT_EQ(started.serverNonce.size(), 22u);
    EXPECT_EQ(started.certFingerprint, "ab12");
    EXPECT_EQ(started.macName, "Living Room");

    PairConfirmResponse done = service.confirm(phone.confirmFor(started, code.digits));
    EXPECT_TRUE(done.paired);
    auto saved = store->pairing("phone-1");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->deviceName, "phone-1 phone");
    EXPECT_EQ(saved->createdAt, clock);
    EXPECT_EQ(saved->keyHash, Pairing::keyHashOf(*store->key("phone-1")));
    EXPECT_EQ(lastLine(), "paired device=phone-1 keyHash=" + saved->keyHash.substr(0, 12));
    EXPECT_FALSE(service.currentCode());

    // The exchange is consumed; a second phone's code-mode confirm finds the window closed.
    EXPECT_EQ(refusal(phone.confirmFor(started, code.digits)), K::pairingUnknownSession);
    EXPECT_EQ(lastLine(), "pair confirm refused: unknown or consumed exchange");
    Phone second{"phone-2"};
    auto secondStarted = service.start(second.startRequest());
    EXPECT_EQ(refusal(second.confirmFor(secondStarted, code.digits)), K::pairingLocked);
    EXPECT_EQ(lastLine(), "pair confirm refused: pairing closed or locked");
}

TEST_F(PairingServiceTest, ThreeWrongProofsLockUntilTheNextWindow) {
    PairingCode code = service.beginPairing();
    std::string wrong = code.digits == "000000" ? "000001" : "000000";
    Phone phone{"phone-1"};
    auto started = service.start(phone.startRequest());
    EXPECT_EQ(refusal(phone.confirmFor(started, wrong)), K::pairingRefused);
    EXPECT_EQ(lastLine(), "pair confirm refused: bad proof (1 of 3)");
    EXPECT_EQ(refusal(phone.confirmFor(started, wrong)), K::pairingRefused);
    // Two wrong, then right: paired, and the count starts again.
    EXPECT_TRUE(service.confirm(phone.confirmFor(started, code.digits)).paired);

    code = service.beginPairing();
    started = service.start(phone.startRequest());
    EXPECT_EQ(refusal(phone.confirmFor(started, wrong)), K::pairingRefused);
    EXPECT_EQ(refusal(phone.confirmFor(started, wrong)), K::pairingRefused);
    EXPECT_EQ(refusal(phone.confirmFor(started, wrong)), K::pairingLocked);
    EXPECT_EQ(lastLine(), "pair confirm refused: bad proof (3 of 3)");
    EXPECT_TRUE(service.isLocked());
    EXPECT_EQ(service.pendingCount(), 0u);
    started = service.start(phone.startRequest());
    EXPECT_EQ(refusal(phone.confirmFor(started, code.digits)), K::pairingLocked);

    // Account mode works while locked and leaves the lock.
    Bytes secret = toBytes("household secret");
    service.setAccountCodes([&] { return std::vector<std::string>{AccountPairingCode::code(secret)}; });
    EXPECT_TRUE(service.confirm(phone.confirmFor(started, AccountPairingCode::code(secret), "account")).paired);
    EXPECT_TRUE(service.isLocked());

    code = service.beginPairing();
    EXPECT_FALSE(service.isLocked());
    started = service.start(phone.startRequest());
    EXPECT_TRUE(service.confirm(phone.confirmFor(started, code.digits)).paired);
}

TEST_F(PairingServiceTest, ExpiredCodeIsNotAWrongTry) {
    PairingCode code = service.beginPairing();
    Phone phone{"phone-1"};
    auto started = service.start(phone.startRequest());
    clock += 60;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(refusal(phone.confirmFor(started, code.digits)), K::pairingRefused);
    EXPECT_EQ(lastLine(), "pair confirm refused: no live code");
    EXPECT_FALSE(service.isLocked());
}

TEST_F(PairingServiceTest, PendingExchangesAreBoundedAndExpire) {
    PairingCode code = service.beginPairing();
    Phone oldest{"phone-0"};
    auto first = service.start(oldest.startRequest());
    std::vector<std::pair<Phone, PairStartResponse>> later;
    for (int i = 1; i < 32; ++i) {
        clock += 0.5;
        Phone p{"phone-" + std::to_string(i)};
        later.emplace_back(p, service.start(p.startRequest()));
    }
    EXPECT_EQ(service.pendingCount(), 32u);
    clock += 0.5;
    Phone extra{"phone-32"};
    service.start(extra.startRequest());  // the 33rd
    EXPECT_EQ(service.pendingCount(), 32u);
    EXPECT_EQ(refusal(oldest.confirmFor(first, code.digits)), K::pairingUnknownSession);

    // Exchanges 120 s old or older go with the next start, not before it.
    clock += 120;
    Bytes secret = toBytes("household secret");
    service.setAccountCodes([&] { return std::vector<std::string>{AccountPairingCode::code(secret)}; });
    EXPECT_TRUE(
        service.confirm(later[0].first.confirmFor(later[0].second, AccountPairingCode::code(secret), "account")).paired);
    service.start(extra.startRequest());
    EXPECT_EQ(service.pendingCount(), 1u);
}

TEST_F(PairingServiceTest, AnotherDeviceCannotTakeAnExchange) {
    PairingCode code = service.beginPairing();
    Phone phone{"phone-1"};
    auto started = service.start(phone.startRequest());
    Phone thief{"phone-x", phone.clientNonce};
    EXPECT_EQ(refusal(thief.confirmFor(started, code.digits)), K::pairingUnknownSession);
    EXPECT_TRUE(service.confirm(phone.confirmFor(started, code.digits)).paired);
}

TEST_F(PairingServiceTest, AccountModeNeedsNoWindowAndIsExact) {
    Bytes secret = toBytes("household secret");
    std::string accountCode = AccountPairingCode::code(secret);
    Phone phone{"phone-1"};
    auto started = service.start(phone.startRequest());  // no window open
    // No provider yet, then a wrong code: refused, nothing counted.
    EXPECT_EQ(refusal(phone.confirmFor(started, accountCode, "account")), K::pairingRefused);
    service.setAccountCodes([] { return std::vector<std::string>{std::string(64, 'f')}; });
    EXPECT_EQ(refusal(phone.confirmFor(started, accountCode, "account")), K::pairingRefused);
    EXPECT_EQ(lastLine(), "pair confirm refused: account proof did not match");
    // "Account" is code mode, refused as the window is closed.
    service.setAccountCodes([&] { return std::vector<std::string>{"x", accountCode}; });
    EXPECT_EQ(refusal(phone.confirmFor(started, accountCode, "Account")), K::pairingLocked);
    EXPECT_TRUE(service.confirm(phone.confirmFor(started, accountCode, "account")).paired);
    EXPECT_EQ(lastLine().rfind("paired by Marivone account device=phone-1 keyHash=", 0), 0u);
}

TEST_F(PairingServiceTest, MalformedMessages) {
    struct Case {
        PairStartRequest request;
        std::string detail;
    };
    std::string nonce8 = ControlBytes::base64URLEncoded(Bytes(8, 1));
    std::string nonce7 = ControlBytes::base64URLEncoded(Bytes(7, 1));
    const Case cases[] = {
        {{nonce7, "d", "n"}, "clientNonce"},
        {{"abcde", "d", "n"}, "clientNonce"},  // 5 characters never decode
        {{nonce8, "", "n"}, "device"},
        {{nonce8, "d", std::string(129, 'n')}, "device"},
    };
    for (const auto& c : cases) {
        try {
            service.start(c.request);
            ADD_FAILURE() << c.detail;
        } catch (const ControlError& e) {
            EXPECT_EQ(e, ControlError::malformedRequest(c.detail));
        }
    }
    EXPECT_NO_THROW(service.start({nonce8, "d", std::string(128, 'n')}));
    try {
        service.confirm({"d", "x", "not base64!", std::nullopt});
        ADD_FAILURE();
    } catch (const ControlError& e) {
        EXPECT_EQ(e, ControlError::malformedRequest("proof"));
    }
}

TEST(PairingServiceSave, FailedSaveConsumesTheExchange) {
    auto failing = std::make_shared<FailingStore>();
    PairingService service(failing, "Mac", {}, 60, test::wallNow());
    PairingCode code = service.beginPairing();
    Phone phone{"phone-1"};
    auto started = service.start(phone.startRequest());
    EXPECT_FALSE(started.certFingerprint);
    EXPECT_THROW(service.confirm(phone.confirmFor(started, code.digits)), std::runtime_error);
    try {
        service.confirm(phone.confirmFor(started, code.digits));
        ADD_FAILURE();
    } catch (const ControlError& e) {
        EXPECT_EQ(e.kind(), K::pairingUnknownSession);
    }
}

}  // namespace
}  // namespace orlen
