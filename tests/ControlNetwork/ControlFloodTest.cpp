// A paired client is answered while hostile connections from 50 and from 4
// loopback addresses come and go: idle TCP, TLS done but no request, and
// heads trickled a byte at a time; a phone pairs during each such flood, and
// the flood leaves a few dozen log lines, not one per connection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "ControlNetwork/ControlClient.hpp"
#include "MediaControl/ControlLog.hpp"
#include "Platform/Clock.hpp"
#include "LoopbackFlood.hpp"
#include "ServerFixture.hpp"
#include "support/TestEnv.hpp"
#include "support/WallNow.hpp"
#include "support/LoopWaits.hpp"

namespace orlen {
namespace {

using test::LoopbackFlood;
using test::ServerRig;

// The control log while a flood goes on: every line counted but the paired
// phone's own request and command lines (one per signed request, as ever),
// with the make-room lines ("closed <peer> to make room for <peer>" and their
// summaries) and any that closed a connection of the paired phone's address.
class FloodLines {
public:
    explicit FloodLines(std::string keptAddress) : shared_(std::make_shared<Shared>()) {
        ControlLog::setSink([shared = shared_, kept = keptAddress](const std::string& line) {
            const bool own = line.starts_with("accepted ") ||
                             (line.starts_with("request ") && line.find(" from " + kept + ":") != std::string::npos);
            std::lock_guard held(shared->lock);
            if (!own) {
                ++shared->lines;
                if (shared->sample.size() < 120) shared->sample.push_back(line);
            }
            if (line.find(" to make room") == std::string::npos) return;
            ++shared->count;
            if ((line.starts_with("closed " + kept + ":") || line.find(" with signed requests to make room") != std::string::npos) &&
                shared->wrong.size() < 5)
                shared->wrong.push_back(line);
        });
    }
    ~FloodLines() { ControlLog::setSink({}); }
    int count() const {
        std::lock_guard held(shared_->lock);
        return shared_->count;
    }
    int lines() const {
        std::lock_guard held(shared_->lock);
        return shared_->lines;
    }
    std::vector<std::string> sample() const {
        std::lock_guard held(shared_->lock);
        return shared_->sample;
    }
    std::vector<std::string> wrong() const {
        std::lock_guard held(shared_->lock);
        return shared_->wrong;
    }

private:
    struct Shared {
        mutable std::mutex lock;
        int count = 0;
        int lines = 0;
        std::vector<std::string> sample;
        std::vector<std::string> wrong;
    };
    std::shared_ptr<Shared> shared_;
};

struct Probes {
    int answered = 0;
    std::vector<std::string> failures;
};

// `count` signed state reads at the phone's pace, one every 200 ms, each on
// a connection of its own, while the main loop turns for the handler.
Probes probe(ControlClient& client, int count) {
    return test::whileLooping([&] {
        Probes out;
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_until(next);  // the probes' pace, not a wait for the server
            next += std::chrono::milliseconds(200);
            try {
                client.state();
                ++out.answered;
            } catch (const std::exception& e) {
                out.failures.push_back("probe " + std::to_string(i) + ": " + e.what());
            }
        }
        return out;
    });
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// A phone with no history pairs (account mode, trying again when a
// connection fails) within five seconds; false when it does not.
bool pairsWithinFiveSeconds(ServerRig& rig, const std::string& deviceId, std::string& why) {
    rig.pairing->setAccountCodes([] { return std::vector<std::string>{"135790"}; });
    ControlClient phone(rig.base(), deviceId, "New Phone", std::nullopt, std::nullopt, nullptr, test::wallNow());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto paired = std::async(std::launch::async, [&] {
        for (;;) {
            try {
                return phone.pair("135790", "account").paired;
            } catch (const std::exception& e) {
                if (std::chrono::steady_clock::now() >= until) {
                    why = e.what();
                    return false;
                }
            }
        }
    });
    if (!MainQueue::runUntil([&] { return paired.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5)) {
        why = "not paired within 5 s";
        paired.wait();  // gives up at its own 5 s and the attempt in flight
        return false;
    }
    return paired.get();
}

// While `slots` from `addresses` loopback addresses reconnect as soon as the
// server closes them: a phone with no history pairs within five seconds,
// then a paired phone sends 50 probes, about 10 s, all answered; the flood
// writes fewer than 100 log lines in all.
void pairedPhoneKeepsItsAnswers(LoopbackFlood::Slots slots, int addresses,
                                ControlServer::Options options = {0, true}) {
    ServerRig rig(true, options);
    Bytes key(32, 7);
    rig.store->save(Pairing{"phone", "Phone", Pairing::keyHashOf(key), 0}, key);
    ControlClient client(rig.base(), "phone", "Phone", key, rig.server->certFingerprint(), nullptr, test::wallNow());

    FloodLines lines("127.0.0.1");
    const int total = slots.idleTCP + slots.idleTLS + slots.trickle;
    LoopbackFlood flood(rig.server->port(), slots, addresses, 1 << 30);
    // In full swing before the first probe: every slot opened, and again.
    ASSERT_TRUE(MainQueue::runUntil([&] { return flood.opened() >= 2 * total; }, test::loopWaitCeiling)) << flood.opened();
    std::string why;
    EXPECT_TRUE(pairsWithinFiveSeconds(rig, "new-phone", why)) << why;
    Probes run = probe(client, 50);
    EXPECT_EQ(run.answered, 50) << joined(run.failures);
    EXPECT_EQ(lines.wrong(), std::vector<std::string>{}) << "the paired phone's connections were closed";
    EXPECT_GT(lines.count(), 0) << "the flood never filled the table";
    EXPECT_LT(lines.lines(), 100) << joined(lines.sample());
}

TEST(ControlFloodOfIdleConnections, APairedPhoneIsAnsweredWithFiftyAttackingAddresses) {
    pairedPhoneKeepsItsAnswers({.idleTCP = 300}, 50);
}

TEST(ControlFloodOfIdleTLSConnections, APairedPhoneIsAnsweredWithFiftyAttackingAddresses) {
    pairedPhoneKeepsItsAnswers({.idleTLS = 300}, 50);
}

// As on a machine with one core: no loops beside the server thread, which
// runs every connection itself, the attackers' among them.
TEST(ControlFloodOfIdleTLSConnections, APairedPhoneIsAnsweredWhenTheServerThreadTakesTheHandshakes) {
    ControlServer::Options options(0, true);
    options.connectionThreads = 0;
    pairedPhoneKeepsItsAnswers({.idleTLS = 300}, 50, options);
}

TEST(ControlFloodOfTricklers, APairedPhoneIsAnsweredWithFiftyAttackingAddresses) {
    pairedPhoneKeepsItsAnswers({.trickle = 300}, 50);
}

TEST(ControlFloodOfIdleConnections, APairedPhoneIsAnsweredWithFourAttackingAddresses) {
    pairedPhoneKeepsItsAnswers({.idleTCP = 100}, 4);
}

TEST(ControlFloodOfIdleTLSConnections, APairedPhoneIsAnsweredWithFourAttackingAddresses) {
    pairedPhoneKeepsItsAnswers({.idleTLS = 100}, 4);
}

TEST(ControlFloodOfTricklers, APairedPhoneIsAnsweredWithFourAttackingAddresses) {
    pairedPhoneKeepsItsAnswers({.trickle = 100}, 4);
}

TEST(ControlFloodFromFourAddresses, APairedPhoneIsAnsweredWhileEveryKindComesAndGoes) {
    pairedPhoneKeepsItsAnswers({100, 100, 100}, 4);
}

// A phone with no history pairs while every kind floods from 50 addresses:
// its connections go after the attackers' idle and trickling ones. Once
// paired it is served like any paired phone.
TEST(ControlFloodWhilePairing, APhoneWithNoHistoryPairsWithinFiveSeconds) {
    ServerRig rig;
    LoopbackFlood flood(rig.server->port(), {100, 100, 100}, 50, 1 << 30);
    ASSERT_TRUE(MainQueue::runUntil([&] { return flood.opened() >= 600; }, test::loopWaitCeiling)) << flood.opened();
    PairingCode code = rig.pairing->beginPairing();
    ControlClient phone(rig.base(), "new-phone", "New Phone", std::nullopt, std::nullopt, nullptr, test::wallNow());
    // A phone whose connection is dropped while it sends tries again, within
    // the same five seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto paired = std::async(std::launch::async, [&] {
        for (;;) {
            try {
                return phone.pair(code.digits);
            } catch (const std::exception&) {
                if (std::chrono::steady_clock::now() >= until) throw;
            }
        }
    });
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return paired.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 5))
        << "not paired within 5 s";
    EXPECT_TRUE(paired.get().paired);
    Probes run = probe(phone, 5);
    EXPECT_EQ(run.answered, 5) << joined(run.failures);
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

// The client signs once its connection is up, never before a connect that
// may wait: over TLS the handshake needs the server to have accepted, so by
// the time the clock is read the server has logged the connection. (Over
// plain TCP the kernel completes a connect before the server accepts it, so
// that order cannot be seen there.)
TEST(ControlClientSigning, TheClockIsReadAfterTheConnectionIsMade) {
    for (int round = 0; round < 3; ++round) {
        test::LogLines log;
        ServerRig rig(true);
        Bytes key(32, 9);
        rig.store->save(Pairing{"phone", "Phone", Pairing::keyHashOf(key), 0}, key);
        std::atomic<int> reads{0}, readsBeforeConnection{0};
        auto clock = Clock::system();
        ControlClient client(rig.base(), "phone", "Phone", key, rig.server->certFingerprint(), nullptr, [&] {
            ++reads;
            if (!log.hasStarting("connection from ")) ++readsBeforeConnection;
            return clock->wall();
        });
        EXPECT_EQ(test::whileLooping([&] { return client.state(); }).note, "state");
        EXPECT_GE(reads.load(), 1);
        EXPECT_EQ(readsBeforeConnection.load(), 0) << "signed before connecting";
    }
}

}  // namespace
}  // namespace orlen
